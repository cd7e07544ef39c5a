/*
 * Runs the receive-and-reply loop of one session's control socket. Each pass waits for a datagram,
 * turns a fresh command from the session's peer into a playback event for the main window, and
 * then decides whether a status is due. The rules for both decisions sit in small functions
 * without side effects, while the loop keeps the last taken id, the reply counter and the reply
 * memory as locals of its thread. The playback state is shared with its writer and is read under
 * its lock.
 */
#include "engine/link_control/control_channel.hpp"

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/link/link_events.hpp"
#include "orrinlink/link_message.hpp"

namespace tolvane::engine::link_control {
namespace {

using core::log::kv;
constexpr std::string_view control_channel_log_target = "Tolvane::engine::link_control";

// The index is the variant's active alternative, so the names must follow the order in which
// PlaybackAction lists its types, and a new alternative needs a name here.
std::string_view action_name(const PlaybackAction& action) {
    constexpr std::string_view names[] = {"Go", "Stop", "Next", "Previous", "StopAll", "ForceStopAll"};
    return names[action.index()];
}

// The actions that are still carried out when a command's age can't be turned into a time (see
// link_control_thread).
bool stops(const PlaybackAction& action) {
    return std::holds_alternative<playback_action::Stop>(action) || std::holds_alternative<playback_action::StopAll>(action);
}

}  // namespace

bool command_id_accepted(std::optional<std::uint32_t> last_acked, std::uint32_t id) noexcept {
    if (id == 0) return false;
    if (!last_acked) return true;
    // Unsigned subtraction carries the window across the wrap: after 4294967295, id 3 is 4 ahead
    // and is taken. A repeat is 0 ahead, and an older id, such as 5 after 7, comes out as
    // 4294967294; both are refused.
    const std::uint32_t ahead = id - *last_acked;
    return ahead >= 1 && ahead <= 72;
}

std::optional<PlaybackAction> command_action(std::uint8_t code) noexcept {
    switch (code) {
        case 1: return playback_action::Go{};
        case 2: return playback_action::Stop{};
        case 3: return playback_action::StopAll{};
        case 4: return playback_action::Next{};
        case 5: return playback_action::Previous{};
        default: return std::nullopt;
    }
}

bool reply_due(const ReplyMemory& memory, std::optional<ControlClock::time_point> refreshed, std::uint64_t sequence,
               bool reply_now, ControlClock::time_point now) noexcept {
    // Tested before reply_now: with a stale state even a command gets no answer.
    if (!refreshed || now - *refreshed >= std::chrono::seconds(1)) return false;
    if (reply_now) return true;
    // With no earlier reply the wait counts as endless, so both limits below are met.
    const auto since = memory.last_reply ? now - *memory.last_reply : ControlClock::duration::max();
    if (memory.last_sequence && *memory.last_sequence == sequence) return since >= std::chrono::seconds(1);
    return since >= std::chrono::milliseconds(50);
}

void link_control_thread(ControlChannelArgs args) {
    TLOG_INFO(control_channel_log_target, "Orrin Link: Saltera may command this session", kv("peer", args.peer.text()));
    std::vector<std::uint8_t> buffer(orrinlink::link_receive_buffer_size);
    std::vector<std::uint8_t> reply;
    std::optional<std::uint32_t> last_acked;
    std::uint32_t reply_counter = 0;
    ReplyMemory memory;
    // Dated a second back so that the first status needn't wait; last_sequence is still empty, so
    // the 50 ms limit applies to it.
    memory.last_reply = ControlClock::now() - std::chrono::seconds(1);
    bool failure_logged = false;

    while (true) {
        if (args.ended->load(std::memory_order_acquire)) {
            TLOG_INFO(control_channel_log_target, "Orrin Link: control ends with the session", kv("peer", args.peer.text()));
            args.socket.close();
            return;
        }
        bool reply_now = false;
        auto got = orrinlink::recv_link_datagram(args.socket, buffer);
        if (!got) {
            if (!orrinlink::is_quiet_receive_error(got.error())) {
                if (!failure_logged) TLOG_WARN(control_channel_log_target, "Orrin Link: control receive failed", kv("err", got.error().message()));
                failure_logged = true;
                // A failing receive may return at once, without the socket's time-out; the pause
                // keeps the loop from spinning. The warning is logged once per run of failures,
                // until a datagram arrives.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            failure_logged = false;
            // Decoding sees only the received length, since the buffer may hold bytes of an
            // earlier, longer datagram behind it.
            const auto message = got->from.same_ip(args.peer)
                                     ? orrinlink::decode_link_packet(std::span(buffer).first(got->length))
                                     : std::nullopt;
            const auto* control = message ? std::get_if<orrinlink::LinkControl>(&*message) : nullptr;
            const auto* command = control ? std::get_if<orrinlink::Command>(control) : nullptr;
            if (command != nullptr && command->session_id == args.session_id) {
                // Set for repeats too: a peer that missed the acknowledgement gets it again
                // without the action running twice.
                reply_now = true;
                if (command_id_accepted(last_acked, command->command_id)) {
                    const auto action = command_action(command->code);
                    const auto now = ControlClock::now();
                    const auto age = std::chrono::milliseconds(command->age_ms);
                    // An age reaching back before the clock's epoch can't be subtracted. With the
                    // clock at 3 s and an age of 5000 ms, Go is dropped but Stop is given the time
                    // now; with the clock at 10 s, either is dated 5 s.
                    if (!action) {
                        TLOG_INFO_LIMITED(control_channel_log_target, "Orrin Link: unknown command, acked",
                                          kv("id", command->command_id), kv("action", command->code));
                    } else if (now.time_since_epoch() < age && !stops(*action)) {
                        TLOG_WARN_LIMITED(control_channel_log_target, "Orrin Link: a command too old, dropped",
                                          kv("id", command->command_id), kv("age_ms", command->age_ms));
                    } else {
                        const auto given = now.time_since_epoch() < age ? now : now - age;
                        TLOG_INFO_LIMITED(control_channel_log_target, "Orrin Link: Saltera pressed", kv("id", command->command_id),
                                          kv("cmd", action_name(*action)), kv("age_ms", command->age_ms));
                        if (auto sender = link::link_event_sender())
                            (void)sender->send(MainWindowEvent{PlaybackActionEvent{*action, given}});
                    }
                    // Unknown and dropped commands are taken as well, so their repeats are not
                    // looked at again.
                    last_acked = command->command_id;
                }
            }
        }

        const auto now = ControlClock::now();
        std::unique_lock lock(args.state->mutex);
        if (!reply_due(memory, args.state->refreshed, args.state->sequence, reply_now, now)) continue;
        // The counter rises only when a status is built, so the first one carries 1. An
        // acknowledged id of 0 means no command was taken yet, as 0 is never accepted.
        const orrinlink::CommandStatus status{args.session_id,     ++reply_counter,        last_acked.value_or(0),
                                              args.state->flags,   args.state->playing,    args.state->number,
                                              orrinlink::write_name_field(args.state->name)};
        // Copied under the same lock as the fields sent. A change made after the unlock has a
        // higher sequence, so reply_due sees it as new.
        const std::uint64_t sequence = args.state->sequence;
        lock.unlock();
        orrinlink::encode_link_packet(status, reply);
        (void)args.socket.send_to(reply, args.peer);
        // Noted whether or not the send worked, so a failing send is repeated at the pace of
        // reply_due, not on every pass.
        memory.last_reply = now;
        memory.last_sequence = sequence;
    }
}

std::optional<runtime::WorkerThread> spawn_link_control(ControlChannelArgs args) {
    try {
        return runtime::WorkerThread("link-control",
                                     [args = std::move(args)]() mutable { link_control_thread(std::move(args)); });
    } catch (const std::system_error& e) {
        TLOG_ERROR(control_channel_log_target, "Orrin Link: no control thread, Saltera can't command this session", kv("err", e.what()));
        return std::nullopt;
    }
}

}  // namespace tolvane::engine::link_control
