#pragma once
// The desk's answer to what list rows, pads and track rows ask about live playback, read from the
// store (the open project, the live playback table and the settings). Every answer is a read
// through the store, so the asking component re-renders when what it read changes; nothing is
// written. UI thread only.
//
// A live cue's seek anchor is answered (by fill_anchor, and by the track queries for the tracks
// whose state at the sought position it holds) while its deadline lies ahead on the store's clock.
// The clock is not reactive: an asker notices the deadline pass when it re-renders for another
// reason, or when the anchor is cleared from the table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "row_playback/row_playback.hpp"

namespace tolvane::engine::state {

class EngineRowPlayback final : public shared_ui::RowPlayback {
public:
    // `skip_track_previews`: a cue that plays a single track on its own does not count for
    // `is_active` (the edit cue window's handle).
    explicit EngineRowPlayback(AppStore& store, bool skip_track_previews = false)
        : store_(&store), skip_track_previews_(skip_track_previews) {}

    bool is_active(const std::string& id) const override;
    core::Duration live_length(const std::string& cue_id) const override;
    core::Duration elapsed(const std::string& cue_id) const override;
    core::Duration remaining(const std::string& cue_id) const override;
    shared_ui::FillAnchor fill_anchor(const std::string& cue_id) const override;
    bool is_track_playing(const std::string& track_id) const override;
    bool is_track_done(const std::string& track_id) const override;
    core::Duration track_wait(const std::string& track_id) const override;
    bool is_track_sounding(const std::string& track_id) const override;
    core::Duration track_elapsed(const std::string& track_id) const override;
    core::Duration track_remaining(const std::string& track_id) const override;
    shared_ui::FillAnchor track_fill_anchor(const std::string& track_id) const override;
    bool is_previewing(const std::string& id) const override;
    bool tag_condition_holds(const std::string& tag_id, bool required_active) const override;
    bool has_missing_reference(const std::string& track_id) const override;
    std::optional<core::Duration> click_span(const std::string& track_id) const override;
    bool command_unsendable(const std::string& track_id) const override;
    bool loop_stopped(const std::string& cue_id) const override;
    bool autoplay_enabled() const override;
    // The source's timecode at round((base + position) * rate) - round(offset * rate) frames,
    // formatted from the count alone (no clock needs to run).
    std::optional<std::string> timecode_text(const std::string& source_id, core::Duration base,
                                             core::Duration position, core::Duration offset) const override;

    // The frame count behind timecode_text.
    std::optional<std::int64_t> timecode_frames(const std::string& source_id, core::Duration base,
                                                core::Duration position, core::Duration offset) const;

private:
    AppStore* store_;
    bool skip_track_previews_;
};

// "TC {}" for the run source and "IN {}" for the trigger source at cue time `t`, in that order.
std::vector<std::string> cue_timecode_badges(const Cue& cue, core::Duration t, const shared_ui::RowPlayback& rows);

}  // namespace tolvane::engine::state
