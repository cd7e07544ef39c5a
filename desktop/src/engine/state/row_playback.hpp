#pragma once
// What the list rows, pads and track rows ask about the live state of a cue or a track, answered
// from the store (the open project and the live playback table). Every answer is a read through
// the store, so the asking component re-renders when what it read changes; nothing is written.
// UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

class RowPlayback {
public:
    // `skip_track_previews`: a cue that plays a single track on its own does not count as live.
    explicit RowPlayback(AppStore& store, bool skip_track_previews = false)
        : store_(&store), skip_track_previews_(skip_track_previews) {}

    bool cue_is_live(const std::string& cue_id) const;
    // (wall-clock start in ms since 1970, length in ms); (0, 0) when not live.
    std::pair<std::uint64_t, std::uint64_t> cue_progress_anchor(const std::string& cue_id) const;
    bool track_in_live_set(const std::string& track_id) const;
    bool track_tag_condition(const std::string& tag_id, bool required_active) const;
    bool track_marker_missing(const std::string& track_id) const;
    std::optional<core::Duration> click_stop_span(const std::string& track_id) const;
    bool track_command_unsendable(const std::string& track_id) const;
    bool cue_is_running(const std::string& cue_id) const;
    // The source's timecode at round((a + b) * rate) - round(c * rate) frames; none without source.
    std::optional<std::string> timecode_position_text(const std::string& source_id, core::Duration a,
                                                      core::Duration b, core::Duration c) const;
    // The frame count behind timecode_position_text.
    std::optional<std::int64_t> timecode_position_frames(const std::string& source_id, core::Duration a,
                                                         core::Duration b, core::Duration c) const;

private:
    AppStore* store_;
    bool skip_track_previews_;
};

// "TC {}" for the run source and "IN {}" for the trigger source at cue time `t`, in that order.
std::vector<std::string> cue_timecode_badges(const Cue& cue, core::Duration t, const RowPlayback& rows);

}  // namespace tolvane::engine::state
