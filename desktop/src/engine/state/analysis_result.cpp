/*
 * Writes the outcome of an analysis to its audio track in two steps. prepare_track_for_result
 * decides whether the stored results stay and clears the outdated ones; apply_analysis_result then
 * writes source information, volume, trim, checksum and waveform. The ResultPlan carries the
 * decision from the first step to the second, so both need the same plan and request, in this
 * order. An analysis may run between them, so each step finds the track again by id and gives up
 * if its path is no longer the requested one.
 */
#include "engine/state/analysis_result.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/cue_timing.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/track_levels.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::engine::state {

std::optional<AudioTrackAt> audio_track_by_id(AppStore& store, const std::string& cue_id, const std::string& track_id,
                                              std::uint64_t cue_hint, std::uint64_t track_hint) {
    const auto c = cue_index_by_id(store, cue_id, cue_hint);
    if (!c) return std::nullopt;
    const auto& tracks = store.cues().peek()[*c].tracks;
    const auto t = track_index_by_id(tracks, track_id, track_hint);
    // Callers dereference audio() on the returned lens without a check and rely on this test of
    // the kind.
    if (!t || !tracks[*t].audio()) return std::nullopt;
    return AudioTrackAt{store.cue(*c).field(&Cue::tracks, cue_tracks_step).at(*t), *c};
}

bool stored_analysis_is_current(const AudioTrack& track) noexcept {
    if (!track.sourceinfo) return false;
    // A key decides alone: one without ", " makes the results outdated even when a tempo is
    // stored.
    if (track.sourceinfo->key) return track.sourceinfo->key->find(", ") != std::string::npos;
    return track.sourceinfo->bpm.has_value();
}

void normalize_track_volume(AudioTrack& track, const SourceInfo& info, double target_lufs) noexcept {
    // With a target of -14 LUFS and a loudness of -20 the wanted gain is 6 dB; a true peak of -3
    // dBTP leaves room for only 2 dB, so the volume becomes +2 dB.
    track.volume = capped_gain(gain_for_db(target_lufs - info.loudness), true_peak_ceiling(info.truepeakdb));
}

void trim_to_sound(AudioTrack& track) noexcept {
    if (!track.sourceinfo) return;
    // Zero means that no position was found, so the track's own start or end stays.
    if (!track.sourceinfo->soundstart.is_zero()) track.start = track.sourceinfo->soundstart;
    if (!track.sourceinfo->soundend.is_zero()) track.end = track.sourceinfo->soundend;
    // A track end of zero stands for the end of the source. If the source's length is unknown too,
    // the fades are left as they are.
    core::Duration end = track.end.is_zero() ? audio_source_length(track).value_or(core::Duration{}) : track.end;
    if (end.is_zero()) return;
    // Saturates at zero when the start lies past the end, which makes both fades zero. With start
    // 2 s and end 10 s the length is 8 s, and a fade-out of 12 s is cut to 8 s.
    core::Duration length = end.saturating_sub(track.start);
    track.fadein = std::min(track.fadein, length);
    track.fadeout = std::min(track.fadeout, length);
}

// The lens must refer to an audio track: audio() is dereferenced unchecked.
void reset_trim(const reactive::Lens<Track>& track) {
    track.update([](Track& t) { t.audio()->start = {}; });
    track.update([](Track& t) { t.audio()->end = {}; });
    track.update([](Track& t) { t.audio()->fadein = {}; });
    track.update([](Track& t) { t.audio()->fadeout = {}; });
}

bool prepare_track_for_result(AppStore& store, const TrackAnalysisStart& request, ResultPlan& plan) {
    auto handle = audio_track_by_id(store, request.cue_id, request.track_id, request.cue_index, request.track_index);
    if (!handle) return false;
    const AudioTrack& audio = *handle->lens.peek().audio();
    if (audio.path != request.path) return false;
    plan.keep_existing = request.old_checksum == plan.new_checksum && stored_analysis_is_current(audio) && !request.force;
    // Nothing is missing, so the request ends without a write. With current results but no
    // waveform it goes on, and only the waveform, checksum and fingerprint are replaced.
    if (plan.keep_existing && audio.peaks) return false;
    // An old checksum of 0 counts as none: 0 to 7 is a first analysis, 5 to 7 is a changed file.
    bool file_changed = request.old_checksum != 0 && request.old_checksum != plan.new_checksum;
    // Read before the update, which may clear the envelope; the warning below depends on it.
    bool had_envelope = !audio.envelope.empty();
    handle->lens.update([&](Track& t) {
        AudioTrack& a = *t.audio();
        a.peaks.reset();
        if (!plan.keep_existing) {
            a.sourceinfo.reset();
            // The automation belonged to the old content. It survives a forced analysis of the
            // same content, and a new path whose file has the same checksum.
            if (file_changed) a.envelope.clear();
        }
    });
    if (!plan.keep_existing && file_changed && had_envelope) {
        const Cue& cue = store.cue(handle->cue).peek();
        push_notification(store, NotificationLevel::Warning,
                          "Volume automation of \"" + shared_ui::utility::shown_name(handle->lens.peek().name) +
                              "\" in cue \"" + shared_ui::utility::shown_name(cue.name) +
                              "\" was reset: the audio file changed");
    } else if (!plan.keep_existing && file_changed && !request.path_changed && !request.changed_on_disk) {
        // The show's analysis was of another content of the file (written over since the show was
        // saved): the operator learns why its length, level or waveform may change.
        const Cue& cue = store.cue(handle->cue).peek();
        // Sent only if no automation was lost, as that warning already names the change. A new
        // path is no surprise to report, and for changed_on_disk the caller of
        // analyse_changed_file tells the operator.
        push_notification(store, NotificationLevel::Warning,
                          changed_file_notice(handle->lens.peek(), cue, request.path));
    }
    return true;
}

void apply_analysis_result(AppStore& store, const TrackAnalysisStart& request, const ResultPlan& plan,
                           AnalysisResult result) {
    auto handle = audio_track_by_id(store, request.cue_id, request.track_id, request.cue_index, request.track_index);
    if (!handle || handle->lens.peek().audio()->path != request.path) return;
    if (!plan.keep_existing) {
        // Returns before the checksum is written, so the track keeps its old one and the next
        // request compares against that.
        if (!result.info) return;
        const auto& s = store.settings().peek();
        // The import settings count only for a track new to the show; an existing one is adjusted
        // only when the request itself asks for it.
        bool normalize = request.normalize || (!request.existing_track && s.normalize_loudness_on_import);
        bool trim = request.trim || (!request.existing_track && s.trim_silence_on_import);
        double target = s.target_loudness;
        std::optional<double> new_volume;
        std::optional<double> held_volume;
        handle->lens.update([&](Track& t) {
            AudioTrack& a = *t.audio();
            // A volume above the file's true-peak ceiling (one the show stored while its analysis
            // was missing, or a file that became louder) would clip it: held there, as the fader is.
            if (const double held = capped_gain(a.volume, true_peak_ceiling(result.info->truepeakdb));
                !plan.adjust && held != a.volume) {
                a.volume = held;
                held_volume = held;
            }
            apply_source_info(a, *result.info, plan.adjust);
            // Very quiet material keeps its volume: at -80 LUFS a target of -16 would ask for 64
            // dB of gain.
            if (normalize && result.info->loudness > -70.0) {
                normalize_track_volume(a, *result.info, target);
                new_volume = a.volume;
            }
            // Comes after apply_source_info: prepare_track_for_result cleared the source
            // information, and trim_to_sound does nothing without it.
            if (trim) trim_to_sound(a);
        });
        if (new_volume) held_volume.reset();  // normalised: a volume of its own, within the ceiling
        else new_volume = held_volume;
        // The live volume is set only if this result wrote a volume, either normalised or held at
        // the ceiling.
        if (new_volume && store.services().set_live_track_volume) {
            store.services().set_live_track_volume(request.track_id, *new_volume);
        }
        // Still set only when the volume was lowered to the ceiling and not normalised afterwards,
        // so a normalised track brings no warning.
        if (held_volume) {
            const Cue& cue = store.cue(handle->cue).peek();
            push_notification(store, NotificationLevel::Warning,
                              fmt::format("Volume of \"{}\" in cue \"{}\" was lowered to {:+.1f} dB: louder, its audio "
                                          "file would clip",
                                          shared_ui::utility::shown_name(handle->lens.peek().name),
                                          shared_ui::utility::shown_name(cue.name), level_db(*held_volume)));
        }
    }
    handle->lens.update([&](Track& t) {
        // Written for kept results too. This checksum becomes old_checksum in the track's next
        // request, where an equal sum lets current results stay.
        t.audio()->checksum = plan.new_checksum;
        t.audio()->peaks = std::move(result.peaks);
        t.audio()->analysed_as = plan.analysed_as;
    });
}

}  // namespace tolvane::engine::state
