#include "web_remote/snapshot_playback.hpp"

#include <algorithm>
#include <utility>

namespace web_remote {

SnapshotRowPlayback::SnapshotRowPlayback(SnapshotStore store, std::function<std::int64_t()> page_now_ms)
    : store_(std::move(store)), page_now_ms_(std::move(page_now_ms)) {}

std::optional<RemoteCue> SnapshotRowPlayback::playing_cue(const std::string& cue_id) const {
    const auto cues = cues_lens(store_);
    const auto& list = cues.peek();
    const auto it = std::find_if(list.begin(), list.end(), [&](const RemoteCue& c) { return c.id == cue_id; });
    if (it == list.end()) {
        // Subscribe to the list, so the row hears when its cue arrives.
        cues.with([](const auto&) { return 0; });
        return std::nullopt;
    }
    // A write of the whole list also wakes readers of its entries, so a move is heard too.
    auto cue = cues.at(static_cast<std::size_t>(it - list.begin())).read();
    if (!cue.playing) return std::nullopt;
    return cue;
}

bool SnapshotRowPlayback::is_active(const std::string& id) const { return playing_cue(id).has_value(); }

core::Duration SnapshotRowPlayback::live_length(const std::string& cue_id) const {
    const auto cue = playing_cue(cue_id);
    return cue ? core::Duration::from_millis(cue->length_ms) : core::Duration{};
}

std::uint64_t SnapshotRowPlayback::elapsed_ms(const RemoteCue& cue) const {
    (void)tick_.read();  // a time read now is out of date at the next tick
    const std::int64_t since_start = desk_now_ms() - static_cast<std::int64_t>(cue.started_at_epoch_ms);
    // A start a little in the page's future (the offset is an estimate) reads as the start.
    return static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(since_start, 0, static_cast<std::int64_t>(cue.length_ms)));
}

core::Duration SnapshotRowPlayback::elapsed(const std::string& cue_id) const {
    const auto cue = playing_cue(cue_id);
    return cue ? core::Duration::from_millis(elapsed_ms(*cue)) : core::Duration{};
}

core::Duration SnapshotRowPlayback::remaining(const std::string& cue_id) const {
    const auto cue = playing_cue(cue_id);
    return cue ? core::Duration::from_millis(cue->length_ms - elapsed_ms(*cue)) : core::Duration{};
}

shared_ui::FillAnchor SnapshotRowPlayback::fill_anchor(const std::string& cue_id) const {
    const auto cue = playing_cue(cue_id);
    return cue ? shared_ui::FillAnchor{cue->started_at_epoch_ms, cue->length_ms} : shared_ui::FillAnchor{};
}

}  // namespace web_remote
