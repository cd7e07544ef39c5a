#pragma once
// Live playback for the remote's rows and pads, read from the snapshot store: a cue plays while its
// snapshot entry says so, and its progress runs from `started_at_epoch_ms` over `length_ms` on the
// desk's clock. The page's clock differs from the desk's; `set_clock_offset_ms` takes the measured
// difference (desk minus page, in ms) so elapsed times agree with the desk.
//
// The snapshot carries cues only, so every other query answers the neutral value
// (CueOnlyRowPlayback). Fill anchors are in desk time, as the page's progress animation adds
// the same offset to its own clock. Reads subscribe to the asking cue's entry only, so a row
// re-renders when its own cue changes. UI thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reactive/signal.hpp"
#include "row_playback/row_playback.hpp"
#include "web_remote/snapshot.hpp"

namespace web_remote {

class SnapshotRowPlayback final : public shared_ui::CueOnlyRowPlayback {
public:
    // `page_now_ms`: the page's wall clock in ms since 1970 (tests pass their own).
    explicit SnapshotRowPlayback(SnapshotStore store,
                                 std::function<std::int64_t()> page_now_ms = &core::wall_clock_millis);

    void set_clock_offset_ms(std::int64_t desk_minus_page) noexcept { offset_ms_ = desk_minus_page; }
    // Wakes whoever read a playing cue's elapsed or remaining time: the page's clock moves on
    // between snapshots, and a snapshot comes only when something changed on the desk. The page
    // calls it on a timer while cues play (RemoteApp::run_playback_clock).
    void advance_clock() { tick_.write(tick_.peek() + 1); }
    // The desk's present time by the page's clock and the offset.
    std::int64_t desk_now_ms() const { return page_now_ms_() + offset_ms_; }

    bool is_active(const std::string& id) const override;
    core::Duration live_length(const std::string& cue_id) const override;
    // Desk time since the play started, held between 0 and the play's length.
    core::Duration elapsed(const std::string& cue_id) const override;
    core::Duration remaining(const std::string& cue_id) const override;
    shared_ui::FillAnchor fill_anchor(const std::string& cue_id) const override;

private:
    // The cue's entry while it plays (read through its own lens, so the caller subscribes to it).
    std::optional<RemoteCue> playing_cue(const std::string& cue_id) const;
    std::uint64_t elapsed_ms(const RemoteCue& cue) const;

    SnapshotStore store_;
    std::function<std::int64_t()> page_now_ms_;
    std::int64_t offset_ms_ = 0;
    reactive::Signal<std::uint64_t> tick_{std::uint64_t{0}};
};

}  // namespace web_remote
