/*
 * Holds one snapshot of the desk that a writer replaces and a reader copies out whole under the
 * same mutex, so fields of two passes never mix.
 */
#include "engine/playback/desk_status.hpp"

namespace tolvane::engine::playback {

void DeskStatusBoard::publish(std::string name, std::uint32_t number, std::uint16_t flags,
                              std::uint16_t live_cue_count, runtime::TimePoint now) {
    std::lock_guard lock(mutex_);
    if (name != status_.selected_cue_name || number != status_.selected_cue_number || flags != status_.flags ||
        live_cue_count != status_.live_cue_count) {
        status_.selected_cue_name = std::move(name);
        status_.selected_cue_number = number;
        status_.flags = flags;
        status_.live_cue_count = live_cue_count;
        ++status_.change_sequence;
    }
    status_.last_update = now;
}

DeskStatus DeskStatusBoard::read() const {
    std::lock_guard lock(mutex_);
    return status_;
}

DeskStatusBoard& desk_status_board() {
    // A function-local static is built once even if two threads arrive together.
    static DeskStatusBoard board;
    return board;
}

}  // namespace tolvane::engine::playback
