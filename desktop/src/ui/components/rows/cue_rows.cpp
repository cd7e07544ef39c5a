/*
 * Builds what a cue's row and pad show of the cue: its playback view, its strip of indicators, its
 * waveform and its timecode labels. `row_status` hands `playback_view` and `cue_indicators` to the
 * shared `playing_row_status`, which finds the record in the list and calls both on it. Length and
 * waveform go through the same `tag_test`, so both count the same tracks for a given playback.
 * Nothing is stored between calls; each result is worked out afresh from the record, the playback
 * and, for device and clock states, the context's store.
 */
#include <algorithm>

#include "engine/cue_timing.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/status_parts.hpp"

namespace tolvane::ui::components::rows {
namespace {

using namespace detail;

// The returned test holds `playback` by reference, so it must not outlive that object. The callers
// below make it in the argument list of a single engine call.
engine::TagTest tag_test(const RowPlayback& playback) {
    return [&playback](const engine::TrackTag& tag) {
        return playback.tag_condition_holds(tag.id, tag.requiresactive);
    };
}

// The clock entry of an autostart cue. The switch being off outweighs everything; a finished
// cue has used its autoplay unless it is playing right now.
RowIndicator autoplay_indicator(const engine::Cue& cue, const RowPlayback& playback) {
    static constexpr std::string_view icon = "icons/clock.svg";
    const bool on = playback.autoplay_enabled();
    const bool live = playback.is_active(cue.id);
    if (!on) {
        return indicator(icon, IndicatorSeverity::Error,
                         "Autoplay is switched off in the top bar, this cue won't autostart");
    }
    // Tested before the rearm case, so a finished cue with `autorearm` set gets this warning and
    // not the "armed again" text. While the cue plays, both cases are passed over and the plain
    // "enabled" text shows.
    if (cue.finished && !live) {
        return indicator(icon, IndicatorSeverity::Warning, "Autoplay already used, reset the cue to arm it again");
    }
    // Example: a daily cue whose autoplay ran, which is not marked finished and is not playing
    // now, ends here. With `autorearm` off the same cue falls through to "Autoplay is enabled".
    if (cue.autorearm && cue.autoplay_ran && !live) {
        return indicator(icon, IndicatorSeverity::Info, "Autoplay ran, it is armed again after Until");
    }
    return indicator(icon, IndicatorSeverity::Info,
                     cue.autorearm ? "Autoplay is enabled, every day" : "Autoplay is enabled");
}

// The run source's clock refused this cue's start because another cue owns it; only while the
// cue plays (the clocks keep the refusal until the cue starts the clock itself). The clocks are
// not reactive: the refusal comes right after the play made the cue's live entry, and the memo
// sees it when the cue manager next writes the entry's shown times (within a second).
bool run_source_ignored(const engine::Cue& cue, const RowPlayback& playback, const DeskRowsContext& context) {
    // The store is tested before it is dereferenced: without one no refusal can be known, and the
    // row keeps the plain run source indicator.
    if (!playback.is_active(cue.id) || !context.store) return false;
    engine::state::TimecodeClocks* clocks = context.store->services().timecode;
    return clocks && clocks->start_ignored(cue.tcrunsource, cue.id);
}

// The order of the pushes is the order of the strip, listed in row_types.hpp; keep the two in
// step. The cases are independent unless joined by `else`, so a cue can show many indicators at
// once.
std::vector<RowIndicator> cue_indicators(const engine::Cue& cue, const RowPlayback& playback,
                                         const DeskRowsContext& context) {
    std::vector<RowIndicator> out;
    bool file_missing = false;
    RouteState route = RouteState::Direct;  // the worst of the audio and click tracks
    detail::with_device_status(context, [&](const engine::state::PlaybackDeviceStatus& status) {
        for (const engine::Track& track : cue.tracks) {
            // Only audio and click tracks are looked up among the reported device states; control
            // and go tracks affect neither flag.
            if (!track.audio() && !track.click()) continue;
            // The reported states are keyed by cue id and track id together. A track without an
            // entry counts as normal and leaves both results as they are.
            auto it = status.tracks.find({cue.id, track.id});
            if (it == status.tracks.end()) continue;
            file_missing = file_missing || (track.audio() && it->second.file_missing);
            // `std::max` compares the enumerators by value, so this relies on `RouteState` running
            // from best to worst. Example: one track on `ViaBackup` and another on `NoOutput` give
            // `NoOutput`, hence one error and no backup warning.
            route = std::max(route, it->second.route_state);
        }
    });
    // One indicator for the whole cue, however many of its tracks lack their file.
    if (file_missing) out.push_back(indicator("icons/file-x.svg", IndicatorSeverity::Error, "Audio file not found"));
    if (route == RouteState::NoOutput) {
        out.push_back(indicator("icons/volume-x.svg", IndicatorSeverity::Error, "Output device unavailable"));
    } else if (route == RouteState::ViaBackup) {
        out.push_back(indicator("icons/volume-x.svg", IndicatorSeverity::Warning,
                                "Output device unavailable, playing through backup"));
    }
    if (cue.analysis_count != 0) {
        out.push_back(indicator("icons/telescope.svg", IndicatorSeverity::Warning, "Analyzing audio file"));
    }
    // A zero duration means no crossfade, so nothing is shown for it.
    if (cue.trackcrossfade != core::Duration{}) {
        out.push_back(indicator("icons/move-diagonal.svg", IndicatorSeverity::Info, "Crossfade between tracks"));
    }
    if (cue.loop) {
        // `loop` stays set on the record after the operator stops the loop; only the playback
        // knows that this iteration is the last.
        out.push_back(playback.loop_stopped(cue.id)
                          ? indicator("icons/repeat.svg", IndicatorSeverity::Error,
                                      "Loop stopped, the cue ends after this iteration")
                          : indicator("icons/repeat.svg", IndicatorSeverity::Info, "Loop is on"));
    }
    if (cue.randomize) out.push_back(indicator("icons/shuffle.svg", IndicatorSeverity::Info, "Shuffle on play"));
    // Uses the same icon as `randomize` but is a separate setting: with both on, the strip shows
    // two shuffle icons that differ in their text.
    if (cue.shuffleafterplay) {
        out.push_back(indicator("icons/shuffle.svg", IndicatorSeverity::Info, "Played tracks move to the end on stop"));
    }
    if (cue.locked) out.push_back(indicator("icons/lock.svg", IndicatorSeverity::Info, "Cue is locked"));
    if (cue.pinned) out.push_back(indicator("icons/pin.svg", IndicatorSeverity::Info, "Pinned"));
    if (!engine::unresolved_track_ids(cue).empty()) {
        out.push_back(indicator("icons/map-pin-x.svg", IndicatorSeverity::Error, "Marker or click not found"));
    }
    // The playback is asked about control tracks only, and the first unsendable command settles
    // it.
    if (std::any_of(cue.tracks.begin(), cue.tracks.end(), [&](const engine::Track& track) {
            return track.control() && playback.command_unsendable(track.id);
        })) {
        out.push_back(
            indicator("icons/triangle-alert.svg", IndicatorSeverity::Error, "A control command cannot be sent"));
    }
    if (cue.autostart) out.push_back(autoplay_indicator(cue, playback));
    if (!cue.tctriggersource.empty()) {
        out.push_back(indicator("icons/timer.svg", IndicatorSeverity::Info, "Triggered by timecode"));
    }
    // Separate from the trigger source above: a cue with both sources shows two timer icons, the
    // trigger first.
    if (!cue.tcrunsource.empty()) {
        out.push_back(
            run_source_ignored(cue, playback, context)
                ? indicator("icons/timer.svg", IndicatorSeverity::Error, "Timecode run source ignored while playing")
                : indicator("icons/timer.svg", IndicatorSeverity::Info, "Runs with timecode"));
    }
    return out;
}

}  // namespace

// Returns a copy, which holds just the store pointer. Without a provider that pointer is null, and
// the functions taking the context treat this as "nothing reported".
DeskRowsContext use_desk_rows_context() {
    const DeskRowsContext* found = reactive::try_use_context<DeskRowsContext>();
    return found ? *found : DeskRowsContext{};
}

RowStatus CueRows::row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                              const RowPlayback& playback, bool preview_tracking, const Context& context) {
    return detail::playing_row_status(items, index, playback, preview_tracking, context, playback_view,
                                      cue_indicators);
}

shared_ui::components::RowPlaybackView CueRows::playback_view(const Record& r, const RowPlayback& playback) {
    // The total length is passed as a callable, so the shared view can leave it uncomputed when it
    // shows live times instead. The lambda refers to `r` and `playback` and is valid only during
    // this call.
    return shared_ui::components::playback_view(r.id, playback,
                                                [&] { return engine::cue_total_duration(r, tag_test(playback)); });
}

std::vector<float> CueRows::wave_overview(const Record& r, const RowPlayback& playback) {
    return engine::cue_waveform_overview(r, tag_test(playback));
}

std::vector<std::string> CueRows::timecode_labels(const Record& r, core::Duration position,
                                                  const RowPlayback& playback) {
    return engine::state::cue_timecode_badges(r, position, playback);
}

}  // namespace tolvane::ui::components::rows
