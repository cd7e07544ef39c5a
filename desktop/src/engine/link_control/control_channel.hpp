#pragma once
// The control channel of an audio-link session ("link-control"): a peer of the mixing product
// sends `Command`s (Go, Stop, Stop All, Next, Previous) to the session's control socket; each
// command id is carried out at most once, through the main window (link_event_sender), and
// acknowledged; a `CommandStatus` with the desk's playback state goes back to the peer's control
// port, at most every 50 ms while the state changes and every second while it does not, and not
// at all while the cue manager has not refreshed the state for a second. The thread ends within
// about 20 ms of the session's ended flag.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/events/transport_command.hpp"
#include "engine/link_control/control_state.hpp"
#include "orrinlink/link_socket.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::link_control {

// A command id is taken once: not 0, and (after the first) 1 to 72 ahead of the last taken,
// modulo 2^32; anything else is a repeat or stale and only earns a fresh reply.
bool command_id_accepted(std::optional<std::uint32_t> last_acked, std::uint32_t id) noexcept;

// Codes 1 Go, 2 Stop, 3 StopAll, 4 Next, 5 Previous.
std::optional<PlaybackAction> command_action(std::uint8_t code) noexcept;

struct ReplyMemory {
    std::optional<ControlClock::time_point> last_reply;
    std::optional<std::uint64_t> last_sequence;  // none until a reply went out
};

// Whether to send a status now, given the state's refresh time and sequence.
bool reply_due(const ReplyMemory& memory, std::optional<ControlClock::time_point> refreshed, std::uint64_t sequence,
               bool reply_now, ControlClock::time_point now) noexcept;

struct ControlChannelArgs {
    orrinlink::LinkSocket socket;       // receive time-out 20 ms
    orrinlink::LinkAddress peer;        // the peer's address with its control port
    std::uint32_t session_id = 0;
    std::shared_ptr<std::atomic<bool>> ended;
    LinkControlState* state = &link_control_state();
};

void link_control_thread(ControlChannelArgs args);

// Starts the thread; none (after an ERROR line) when the system refuses it.
std::optional<runtime::WorkerThread> spawn_link_control(ControlChannelArgs args);

}  // namespace tolvane::engine::link_control
