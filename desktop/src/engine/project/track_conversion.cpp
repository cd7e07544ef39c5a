#include "engine/project/track_conversion.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/project/stored_command.hpp"

namespace tolvane::engine::project {
namespace {

std::int32_t marker_id(std::uint32_t stored) noexcept { return std::bit_cast<std::int32_t>(stored); }

template <class Raw>
void common_part(Raw& raw, Track& track) {
    track.id = std::move(raw.id);
    track.name = std::move(raw.name);
    track.trigger = raw.trigger;
    track.delay = raw.delay;
    track.marker = marker_id(raw.marker);
    track.tags = std::move(raw.tags);
}

SourceInfo source_info_from_raw(SourceInfoRaw raw) {
    SourceInfo info;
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
    return info;
}

// Ascending by position, negative zero before positive zero.
bool position_before(const EnvelopePoint& a, const EnvelopePoint& b) noexcept {
    if (a.position != b.position) return a.position < b.position;
    return std::signbit(a.position) && !std::signbit(b.position);
}

// Stored values an audio track cannot hold: a volume that is not a finite level, envelope
// points that are not finite or out of order, source information with an unknown level.
void clean_audio_track(AudioTrack& audio) {
    if (!std::isfinite(audio.volume)) audio.volume = 1.0;
    else if (audio.volume <= 0.0) audio.volume = 0.0;
    std::erase_if(audio.envelope, [](const EnvelopePoint& p) { return !std::isfinite(p.position) || !std::isfinite(p.db); });
    // Saved envelopes are in order already: sorting those would only allocate a buffer.
    if (!std::is_sorted(audio.envelope.begin(), audio.envelope.end(), position_before))
        std::stable_sort(audio.envelope.begin(), audio.envelope.end(), position_before);
    if (audio.sourceinfo &&
        (std::isnan(audio.sourceinfo->loudness) || (audio.sourceinfo->truepeakdb && std::isnan(*audio.sourceinfo->truepeakdb))))
        audio.sourceinfo.reset();
}

void clean_click_track(ClickTrack& click) {
    if (!std::isfinite(click.bpm)) click.bpm = 120.0;
    if (!std::isfinite(click.volume)) click.volume = 0.5;
    else if (click.volume <= 0.0) click.volume = 0.0;
    if (!std::isfinite(click.pitch)) click.pitch = 0.0;
    if (!std::isfinite(click.accentpitch)) click.accentpitch = 0.0;
}

}  // namespace

void track_from_raw(AudioTrackRaw& raw, Track& track) {
    common_part(raw, track);
    if (raw.syncmarker != 0 && !raw.syncclick.empty()) track.trigger = Trigger::SyncToClick;
    auto& audio = track.kind.emplace<AudioTrack>();
    audio.path = std::move(raw.path);
    audio.relpath = std::move(raw.relpath);
    audio.checksum = raw.checksum;
    audio.output = std::move(raw.output);
    audio.outputname = std::move(raw.outputname);
    audio.volume = raw.volume;
    audio.start = raw.start;
    audio.end = raw.end;
    audio.fadein = raw.fadein;
    audio.fadeout = raw.fadeout;
    audio.fadeincurve = raw.fadeincurve;
    audio.fadeoutcurve = raw.fadeoutcurve;
    audio.syncmarker = marker_id(raw.syncmarker);
    audio.syncclick = std::move(raw.syncclick);
    audio.syncbeats = raw.syncbeats;
    audio.syncoffset = raw.syncoffset;
    audio.envelope = std::move(raw.envelope.point);
    audio.markers = std::move(raw.markers.marker);
    if (raw.sourceinfo) audio.sourceinfo = source_info_from_raw(std::move(*raw.sourceinfo));
    audio.eq = std::move(raw.eq);
    clean_audio_track(audio);
}

void track_from_raw(ControlTrackRaw& raw, Track& track) {
    common_part(raw, track);
    track.autoname = raw.autoname || track.name.empty() || track.name == default_control_track_name;
    auto& control = track.kind.emplace<ControlTrack>();
    control.device = std::move(raw.device);
    control.command = parse_control_command(raw.cmd_family, raw.cmd_type, raw.cmd_value, raw.cmd_value2,
                                            raw.cmd_duration);
}

void track_from_raw(GoTrackRaw& raw, Track& track) {
    common_part(raw, track);
    track.autoname = raw.autoname || track.name.empty() || track.name == default_go_track_name;
    auto& go = track.kind.emplace<GoTrack>();
    go.mode = raw.mode;
    go.target = std::move(raw.target);
    go.fadeoverride = raw.fadeoverride;
    go.fadecurve = raw.fadecurve;
    go.startoverride = raw.startoverride;
}

void track_from_raw(ClickTrackRaw& raw, Track& track) {
    common_part(raw, track);
    auto& click = track.kind.emplace<ClickTrack>();
    click.output = std::move(raw.output);
    click.outputname = std::move(raw.outputname);
    click.volume = raw.volume;
    click.bpm = raw.bpm;
    click.length = raw.length;
    click.beats = raw.beats;
    click.endmarker = marker_id(raw.endmarker);
    click.beatsperbar = raw.beatsperbar;
    click.preset = raw.preset;
    click.pitch = raw.pitch;
    click.accentpitch = raw.accentpitch;
    clean_click_track(click);
}

}  // namespace tolvane::engine::project
