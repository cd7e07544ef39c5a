#include "engine/project/track_conversion.hpp"

#include <algorithm>
#include <cmath>

#include "engine/project/stored_command.hpp"
#include "engine/track_levels.hpp"
#include "engine/value_limits.hpp"

namespace tolvane::engine::project {
namespace {

// A track whose name is empty or the default is named after its content.
void derive_autoname(Track& track, std::string_view default_name) {
    track.autoname = track.autoname || track.name.empty() || track.name == default_name;
}

// Fills `info`, a default one, from the stored record, whose texts it takes.
void fill_source_info(SourceInfo& info, SourceInfoRaw& raw) {
    info.loudness = raw.loudness;
    if (raw.truepeakdb) info.truepeakdb = raw.truepeakdb;
    else if (raw.truepeak > 0.0) info.truepeakdb = 20.0 * std::log10(raw.truepeak);
    info.channels = raw.channels;
    info.samplerate = raw.samplerate;
    info.bitdepth = raw.bitdepth;
    info.codec = std::move(raw.codec);
    info.filesize = raw.filesize;
    info.frames = raw.frames;
    info.soundstart = raw.soundstart;
    info.soundend = raw.soundend;
    if (raw.bpm && std::isfinite(*raw.bpm) && *raw.bpm > 0.0) info.bpm = raw.bpm;
    if (raw.key && !raw.key->empty()) info.key = std::move(raw.key);
}

// Ascending by position, negative zero before positive zero.
bool position_before(const EnvelopePoint& a, const EnvelopePoint& b) noexcept {
    if (a.position != b.position) return a.position < b.position;
    return std::signbit(a.position) && !std::signbit(b.position);
}

// `value` := `limited`; the kind's bit when that changed it (NaN always does).
template <class T>
LimitedValues limit(T& value, T limited, LimitedValue kind) noexcept {
    const bool changed = !(limited == value);
    value = limited;
    return changed ? limited_bit(kind) : LimitedValues{0};
}

LimitedValues limit_time(core::Duration& time) noexcept { return limit(time, limited_time(time), LimitedValue::Time); }

// Stored values an audio track cannot hold: a volume or time outside the engine's bounds, an end
// that is not after its start (the track would play nothing: it plays to the file's end), envelope
// points that are not finite or out of order, source information with an unknown level, a volume
// above the file's true-peak ceiling.
LimitedValues clean_audio_track(AudioTrack& audio) {
    LimitedValues limited = limit(audio.volume, limited_track_volume(audio.volume), LimitedValue::TrackVolume);
    for (core::Duration* time : {&audio.start, &audio.end, &audio.fadein, &audio.fadeout}) limited |= limit_time(*time);
    if (!audio.end.is_zero() && limited_end(audio.end, audio.start, {}) != audio.end)
        limited |= limit(audio.end, core::Duration{}, LimitedValue::TrackEnd);
    std::erase_if(audio.envelope, [](const EnvelopePoint& p) { return !std::isfinite(p.position) || !std::isfinite(p.db); });
    // Saved envelopes are in order already: sorting those would only allocate a buffer.
    if (!std::is_sorted(audio.envelope.begin(), audio.envelope.end(), position_before)) [[unlikely]]
        std::stable_sort(audio.envelope.begin(), audio.envelope.end(), position_before);
    if (audio.sourceinfo &&
        (std::isnan(audio.sourceinfo->loudness) || (audio.sourceinfo->truepeakdb && std::isnan(*audio.sourceinfo->truepeakdb))))
        audio.sourceinfo.reset();
    // The level controls stop where the file's measured true peak would pass -1 dBTP; a stored
    // volume above that would clip a quiet file as no control could: held there as the fader is.
    if (audio.sourceinfo) {
        const double ceiling = true_peak_ceiling(audio.sourceinfo->truepeakdb);
        limited |= limit(audio.volume, capped_gain(audio.volume, ceiling), LimitedValue::TrackVolume);
    }
    return limited;
}

LimitedValues clean_click_track(ClickTrack& click) {
    if (!std::isfinite(click.bpm)) click.bpm = 120.0;
    if (!std::isfinite(click.pitch)) click.pitch = 0.0;
    if (!std::isfinite(click.accentpitch)) click.accentpitch = 0.0;
    return limit(click.volume, limited_click_volume(click.volume), LimitedValue::TrackVolume) | limit_time(click.length);
}

}  // namespace

AudioTrack& start_audio_track(Track& track) {
    // A fresh track already holds a default audio kind: kept, not destroyed and built again.
    auto* const fresh = track.audio();
    auto& audio = fresh ? *fresh : track.kind.emplace<AudioTrack>();
    audio.fadeincurve = FadeCurve::EqualPower;
    audio.fadeoutcurve = FadeCurve::EqualPower;
    return audio;
}

ControlTrack& start_control_track(Track& track) { return track.kind.emplace<ControlTrack>(); }

GoTrack& start_go_track(Track& track) {
    auto& go = track.kind.emplace<GoTrack>();
    go.mode = GoAction::SelectCue;  // required in the file
    go.fadecurve = FadeCurve::EqualPower;
    return go;
}

ClickTrack& start_click_track(Track& track) {
    auto& click = track.kind.emplace<ClickTrack>();
    // volume, bpm and length are required in the file.
    click.volume = 0.0;
    click.bpm = 0.0;
    click.length = {};
    click.beatsperbar = 0;
    return click;
}

LimitedValues finish_audio_track(Track& track, AudioTrack& audio, std::optional<SourceInfoRaw>& sourceinfo) {
    if (audio.syncmarker != 0 && !audio.syncclick.empty()) track.trigger = Trigger::SyncToClick;
    if (sourceinfo) fill_source_info(audio.sourceinfo.emplace(), *sourceinfo);
    return clean_audio_track(audio) | limit_time(track.delay);
}

LimitedValues finish_control_track(Track& track, ControlTrack& control, const StoredCommandText& command) {
    derive_autoname(track, default_control_track_name);
    control.command = parse_control_command(command.cmd_family, command.cmd_type, command.cmd_value,
                                            command.cmd_value2, command.cmd_duration);
    return limit_time(track.delay);
}

LimitedValues finish_go_track(Track& track, GoTrack& go) {
    derive_autoname(track, default_go_track_name);
    return limit_time(track.delay) | limit_time(go.fadeoverride) | limit_time(go.startoverride);
}

LimitedValues finish_click_track(Track& track, ClickTrack& click) {
    return clean_click_track(click) | limit_time(track.delay);
}

LimitedValues limit_cue_values(Cue& cue) {
    return limit_time(cue.loopcrossfade) | limit_time(cue.trackcrossfade) |
           limit(cue.starttime, limited_time_of_day(cue.starttime), LimitedValue::TimeOfDay) |
           limit(cue.endtime, limited_time_of_day(cue.endtime), LimitedValue::TimeOfDay);
}

}  // namespace tolvane::engine::project
