/*
 * Builds what a track's row shows: `track_view` gives the times and their text, `track_indicators`
 * the strip, and `TrackRows::row_status` joins them with the preview flag through the shared
 * `playing_row_status`. A track is known here by its own id alone, without its cue, so the device
 * states are searched by track id. Tags, references and unsendable commands are answered by the
 * playback, file and route states by the context's store, and a running analysis by the record
 * itself.
 */
#include <algorithm>

#include "core/duration_text.hpp"
#include "engine/cue_timing.hpp"
#include "ui/components/rows/status_parts.hpp"

namespace tolvane::ui::components::rows {
namespace {

using namespace detail;

// What the device manager reported of the track. The rows of a track list know only the track:
// its entry is found by the track id (ids are unique across the show).
engine::playback::TrackFlags reported_flags(const engine::state::PlaybackDeviceStatus& status,
                                            const std::string& track_id) {
    // The map's key is the pair of cue id and track id. With the cue unknown the map cannot be
    // looked up by key, so its entries are walked and the second half compared.
    auto it = std::find_if(status.tracks.begin(), status.tracks.end(),
                           [&](const auto& entry) { return entry.first.second == track_id; });
    // No entry gives default flags, the same as a track with nothing to report.
    return it == status.tracks.end() ? engine::playback::TrackFlags{} : it->second;
}

// The triggers that start a track relative to a marker or a click. For others `track_indicators`
// does not ask about a missing reference.
bool starts_from_reference(const engine::Track& track) {
    return track.trigger == engine::Trigger::AtMarker || track.trigger == engine::Trigger::EndAtMarker ||
           track.trigger == engine::Trigger::SyncToClick;
}

std::vector<RowIndicator> track_indicators(const engine::Track& track, const RowPlayback& playback,
                                           const DeskRowsContext& context) {
    std::vector<RowIndicator> out;
    // A track without tags is unconditional and shows no tag indicator. With tags, every condition
    // must hold: two met out of three still gives the error.
    if (!track.tags.empty()) {
        const bool met = std::all_of(track.tags.begin(), track.tags.end(), [&](const engine::TrackTag& tag) {
            return playback.tag_condition_holds(tag.id, tag.requiresactive);
        });
        out.push_back(
            met ? indicator("icons/tags.svg", IndicatorSeverity::Info, "Tag conditions met")
                : indicator("icons/tags.svg", IndicatorSeverity::Error, "Track cannot play: tag conditions not met"));
    }
    if (starts_from_reference(track) && playback.has_missing_reference(track.id)) {
        out.push_back(indicator("icons/map-pin-x.svg", IndicatorSeverity::Error, "Marker not found"));
    }
    const auto* audio = track.audio();
    // Control and go tracks leave here, before the device states are read: they have no file or
    // output route to report on.
    if (!audio && !track.click()) {
        if (track.control() && playback.command_unsendable(track.id)) {
            out.push_back(
                indicator("icons/triangle-alert.svg", IndicatorSeverity::Error,
                          "Command cannot be sent: not in the device's preset, or the level is not a number"));
        }
        return out;
    }
    // The flags are returned by value, so they stay usable after the read of the store has ended.
    const auto flags = detail::with_device_status(
        context, [&](const engine::state::PlaybackDeviceStatus& status) { return reported_flags(status, track.id); });
    if (audio && flags.file_missing) {
        out.push_back(indicator("icons/file-x.svg", IndicatorSeverity::Error, "Audio file not found"));
    }
    if (flags.route_state == RouteState::ViaBackup) {
        // Any state other than `Direct` and `ViaBackup` counts as unavailable, so a state added to
        // the enum later would show as this error.
        out.push_back(indicator("icons/volume-x.svg", IndicatorSeverity::Warning,
                                "Output device unavailable, playing through backup"));
    } else if (flags.route_state != RouteState::Direct) {
        out.push_back(indicator("icons/volume-x.svg", IndicatorSeverity::Error, "Output device unavailable"));
    }
    if (audio && audio->analysis_count != 0) {
        out.push_back(indicator("icons/telescope.svg", IndicatorSeverity::Warning, "Analyzing audio file"));
    }
    return out;
}

}  // namespace

// Example: a playing track with a wait of 3 s and 10 s remaining is not active; its length is 3 s
// and its text starts with "+". Once the wait is zero it turns active, with length 10 s and a text
// starting with "-".
shared_ui::components::RowPlaybackView track_view(const engine::Track& track, const RowPlayback& playback) {
    shared_ui::components::RowPlaybackView view;
    view.done = playback.is_track_done(track.id);
    if (playback.is_track_playing(track.id)) {
        const core::Duration wait = playback.track_wait(track.id);
        const core::Duration remaining = playback.track_remaining(track.id);
        view.active = !view.done && wait.is_zero();
        // The fill and the live times are set only for an active track; a waiting or ended one
        // keeps the view's defaults.
        if (view.active) {
            view.fill = playback.track_fill_anchor(track.id);
            view.elapsed = playback.track_elapsed(track.id);
            view.remaining = remaining;
        }
        // A waiting track counts up to its start, a sounding one down to its end.
        if (!wait.is_zero()) {
            view.length = wait;
            view.length_text = "+" + core::format_hms(wait);
        } else {
            view.length = remaining;
            if (!remaining.is_zero()) view.length_text = "-" + core::format_hms(remaining);
        }
        return view;
    }
    // A click track that stops at a marker is as long as its cue's schedule lets it run.
    std::optional<core::Duration> span = track.click() ? playback.click_span(track.id) : std::nullopt;
    // The click span is asked for click tracks only. Without one, the track's own length stands
    // in.
    view.length = span.value_or(engine::track_length(track));
    view.length_text = core::format_hms(view.length);
    return view;
}

RowStatus TrackRows::row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                const RowPlayback& playback, bool preview_tracking, const Context& context) {
    return detail::playing_row_status(items, index, playback, preview_tracking, context, track_view, track_indicators);
}

const shared_ui::Asset* TrackRows::kind_icon(const Record& r) {
    // Indexed by the alternative that `kind` holds, so the order must follow `engine::TrackKind`.
    // The assert below catches an added or removed kind, but not a reordering.
    static constexpr std::string_view icons[] = {"icons/audio-lines.svg", "icons/binary.svg", "icons/chevrons-up.svg",
                                                 "icons/drum.svg"};
    static_assert(std::size(icons) == std::variant_size_v<engine::TrackKind>);
    return &shared_ui::asset(icons[r.kind.index()]);
}

}  // namespace tolvane::ui::components::rows
