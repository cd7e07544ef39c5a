/*
 * Keeps a small set of warning bits per cue and, for each warning, the number of cues that raise
 * it, so the flags are three tests against zero. update either redoes the cues written since its
 * last mark or rebuilds everything; share_of works out one cue's bits and count adds them to the
 * totals or takes them off. The shares and totals must change together.
 */
#include "ui/components/bottom_bar/error_tally.hpp"

#include "ui/components/ui_names.hpp"

#include <string_view>
#include <utility>

namespace tolvane::ui::components::bottom_bar {
namespace {

using engine::playback::RouteState;

// A bit's position is its index in cues_with_: 1, 2 and 4 go with entries 0, 1 and 2, in the order
// of the fields of ErrorFlags.
constexpr std::uint8_t files_missing_bit = 1;
constexpr std::uint8_t unavailable_bit = 2;
constexpr std::uint8_t backup_bit = 4;

}  // namespace

// Bits are joined with OR, so a cue with three missing files counts once in the totals.
ErrorTally::Share ErrorTally::share_of(const engine::Cue& cue, const state::PlaybackDeviceStatus& devices) {
    Share share = 0;
    if (devices.tracks.empty()) return share;
    for (const engine::Track& track : cue.tracks) {
        if (!track.audio() && !track.click()) continue;
        ++examined_;
        const auto found = devices.tracks.find(std::pair<std::string_view, std::string_view>(cue.id, track.id));
        if (found == devices.tracks.end()) continue;
        // A click track is checked for its output only.
        if (track.audio() && found->second.file_missing) share |= files_missing_bit;
        if (found->second.route_state == RouteState::NoOutput) share |= unavailable_bit;
        if (found->second.route_state == RouteState::ViaBackup) share |= backup_bit;
    }
    return share;
}

// A share of 5 (binary 101) changes entries 0 and 2. The totals are unsigned, so a share may be
// taken off only after it was added.
void ErrorTally::count(Share share, int step) noexcept {
    for (std::size_t flag = 0; flag < cues_with_.size(); ++flag) {
        if ((share >> flag & 1) == 0) continue;
        if (step > 0) {
            ++cues_with_[flag];
        } else {
            --cues_with_[flag];
        }
    }
}

ErrorFlags ErrorTally::update(state::AppStore& store) {
    const auto cues = store.cues();
    const auto status = store.field(&state::GlobalStore::device_status, state::StoreField::device_status);
    // Only writes to single cues since the last update can be redone cue by cue.
    std::optional<std::vector<std::size_t>> written;
    if (mark_) {
        const auto status_written = status.entries_written_since(*mark_);
        // Stays unset, which forces the full rebuild, when the device status was written or the
        // store can no longer list the writes.
        if (status_written && status_written->empty()) written = cues.entries_written_since(*mark_);
    }
    // Moved on only after the queries above have used the old mark; the one mark serves both the
    // cue list and the device status.
    mark_ = cues.write_mark();
    status.with([&](const state::PlaybackDeviceStatus& devices) {
        cues.with([&](const std::vector<engine::Cue>& list) {
            // Equal sizes keep the stored shares in step with the list's indexes.
            if (written && shares_.size() == list.size()) {
                for (const std::size_t index : *written) {
                    count(shares_[index], -1);
                    shares_[index] = share_of(list[index], devices);
                    count(shares_[index], 1);
                }
                return;
            }
            // Shares and totals are both cleared first, so the additions below start from zero.
            shares_.assign(list.size(), 0);
            cues_with_ = {};
            for (std::size_t index = 0; index < list.size(); ++index) {
                shares_[index] = share_of(list[index], devices);
                count(shares_[index], 1);
            }
        });
    });
    return ErrorFlags{cues_with_[0] > 0, cues_with_[1] > 0, cues_with_[2] > 0};
}

}  // namespace tolvane::ui::components::bottom_bar
