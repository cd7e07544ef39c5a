#pragma once
// DeskStatus: what the audio link's control thread tells a peer about the desk (selected cue,
// whether anything plays, three switches). The cue manager rewrites it on every pass; the link
// thread copies it out. One per process, behind one mutex held only to compare and copy.
#include <cstdint>
#include <mutex>
#include <string>

#include "runtime/clock.hpp"

namespace tolvane::engine::playback {

namespace desk_flags {
inline constexpr std::uint16_t selected_cue_present = 1u << 0;
inline constexpr std::uint16_t selected_cue_live = 1u << 1;
inline constexpr std::uint16_t any_cue_live = 1u << 2;
inline constexpr std::uint16_t pad_view_on = 1u << 3;
inline constexpr std::uint16_t control_devices_off = 1u << 4;
inline constexpr std::uint16_t broadcast_gate_off = 1u << 5;
}  // namespace desk_flags

struct DeskStatus {
    std::string selected_cue_name;  // at most 64 bytes, whole UTF-8 characters
    std::uint32_t selected_cue_number = 0;
    std::uint16_t flags = 0;
    std::uint16_t live_cue_count = 0;  // capped at 65,535
    std::uint64_t change_sequence = 0;  // advanced when one of the four fields above changes
    runtime::TimePoint last_update{};   // every pass, changed or not
};

class DeskStatusBoard {
public:
    // Stores the four fields (the sequence moves on only when one of them changed) and the time.
    void publish(std::string name, std::uint32_t number, std::uint16_t flags, std::uint16_t live_cue_count,
                 runtime::TimePoint now);
    DeskStatus read() const;

private:
    mutable std::mutex mutex_;
    DeskStatus status_;
};

// The process-wide board, made on first use by whichever side comes first.
DeskStatusBoard& desk_status_board();

}  // namespace tolvane::engine::playback
