/*
 * Checks remote control of the desk from two sides: the rules as plain functions with made-up ids
 * and times, and a running control thread reached over loopback UDP. The thread takes commands
 * from the peer's socket, answers with a CommandStatus built from the shared LinkControlState, and
 * posts accepted commands as events through a process-wide sender. That sender has to be set
 * before the first command goes out, and the state has to be refreshed for as long as a reply is
 * awaited.
 */
#include "engine/link_control/control_channel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/link/link_events.hpp"
#include "orrinlink/link_message.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::link_control {
namespace {

using namespace std::chrono_literals;

TEST(LinkControl, EachCommandIdIsTakenOnceAndOnlyJustAhead) {
    struct Case {
        std::optional<std::uint32_t> last;
        std::uint32_t id;
        bool taken;
    };
    // With no earlier id, a nonzero id is taken wherever it starts. After that it must lie 1 to 72
    // ahead of the last, counted in 32 bits with wrap: 10 to 82 is 72 ahead and passes, 83 is 73
    // ahead and fails, and 4294967290 to 5 is 11 ahead. Zero is refused even where it would be 6
    // ahead.
    const Case cases[] = {
        {std::nullopt, 0, false}, {std::nullopt, 4000, true}, {10, 10, false}, {10, 11, true},
        {10, 82, true},           {10, 83, false},            {10, 9, false},  {4294967290u, 5, true},
        {4294967290u, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command_id_accepted(c.last, c.id), c.taken) << c.last.value_or(0) << " -> " << c.id;
    EXPECT_TRUE(std::holds_alternative<playback_action::StopAll>(*command_action(3)));
    EXPECT_TRUE(std::holds_alternative<playback_action::Previous>(*command_action(5)));
    EXPECT_FALSE(command_action(6));
    EXPECT_FALSE(command_action(0));
}

TEST(LinkControl, StatusRepliesFollowChangesAndStopWhileTheStateIsStale) {
    const auto t = ControlClock::time_point{} + 100s;
    // The last reply went out at t with sequence 7, so a case with 7 is unchanged and one with 8
    // is a change.
    ReplyMemory sent{t, 7};
    struct Case {
        const char* what;
        std::optional<ControlClock::time_point> refreshed;
        std::uint64_t sequence;
        bool reply_now;
        ControlClock::duration after;
        bool due;
    };
    // Staleness outranks the rest: at t + 2 s a state refreshed at t + 1 s blocks even a requested
    // reply, while one refreshed at t + 1500 ms lets it out. With a fresh state, a change waits
    // until 50 ms after the last reply and an unchanged state until 1 s after it.
    const Case cases[] = {
        {"never refreshed", std::nullopt, 7, true, 2s, false},
        {"refreshed 1 s ago", t + 1s, 7, true, 2s, false},
        {"a command came", t + 1500ms, 7, true, 2s, true},
        {"unchanged, 999 ms", t + 900ms, 7, false, 999ms, false},
        {"unchanged, 1 s", t + 900ms, 7, false, 1s, true},
        {"changed, 49 ms", t, 8, false, 49ms, false},
        {"changed, 50 ms", t, 8, false, 50ms, true},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_due(sent, c.refreshed, c.sequence, c.reply_now, t + c.after), c.due) << c.what;
    // With no sequence sent before, even 0 counts as a change, so 50 ms are enough.
    EXPECT_TRUE(reply_due(ReplyMemory{t, std::nullopt}, t, 0, false, t + 50ms));
}

TEST(LinkControl, TheStateCarriesTheSelectionAndCountsChanges) {
    LinkControlState state;
    const auto t = ControlClock::now();
    update_link_control_state(state, std::nullopt, 70'000, true, false, t);
    EXPECT_EQ(state.number, 0u);
    EXPECT_EQ(state.name, "");
    EXPECT_EQ(state.flags, flag_any_playing | flag_pad_view | flag_control_devices_off);
    // The count stops at the 16-bit maximum; wrapping would show 70,000 as 4,464.
    EXPECT_EQ(state.playing, 65535);
    EXPECT_EQ(state.sequence, 1u);
    // 70,001 is capped to the same 65,535, so nothing a peer could see has changed: the sequence
    // stays, but the refresh time still moves on and keeps replies flowing.
    update_link_control_state(state, std::nullopt, 70'001, true, false, t + 1s);
    EXPECT_EQ(state.sequence, 1u);
    EXPECT_EQ(state.refreshed, t + 1s);
    update_link_control_state(state, SelectedCue{std::string(70, 'n'), 12, true}, 1, false, true, t);
    EXPECT_EQ(state.sequence, 2u);
    EXPECT_EQ(state.name, std::string(64, 'n'));
    EXPECT_EQ(state.flags, flag_selected | flag_selected_playing | flag_any_playing);
}

// A peer's control socket against a running control thread.
struct Channel {
    // The thread holds a pointer to this state, so it is declared before `thread` and destroyed
    // after it.
    LinkControlState state;
    orrinlink::LinkSocket peer = *orrinlink::open_link_socket(0);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    orrinlink::LinkAddress desk;
    std::optional<runtime::WorkerThread> thread;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(9000);

    Channel() {
        auto socket = *orrinlink::open_link_socket(0);
        (void)socket.set_receive_timeout(20);
        // The port is read while the socket is still here; the spawn below moves it away.
        desk = orrinlink::LinkAddress::loopback_v4(*socket.local_port());
        (void)peer.set_receive_timeout(100);
        // A state that was never refreshed gets no replies, so it is filled in before the thread
        // starts.
        update_link_control_state(state, SelectedCue{"Intro", 3, false}, 0, false, true, ControlClock::now());
        thread = spawn_link_control(
            {std::move(socket), orrinlink::LinkAddress::loopback_v4(*peer.local_port()), 77, ended, &state});
    }
    ~Channel() {
        // Raised before the handle is dropped, so that the thread has been told to end by then.
        ended->store(true);
        thread.reset();
    }
    void command(std::uint32_t id, std::uint8_t code, std::uint32_t age_ms = 0, std::uint32_t session = 77) {
        std::vector<std::uint8_t> bytes;
        orrinlink::encode_link_packet(orrinlink::Command{session, id, code, age_ms}, bytes);
        (void)peer.send_to(bytes, desk);
    }
    // The next status within 2 s.
    std::optional<orrinlink::CommandStatus> status() {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Replies stop once the state is a second old, so it is refreshed on every turn. The
            // same values keep its sequence unchanged.
            update_link_control_state(state, SelectedCue{"Intro", 3, false}, 0, false, true, ControlClock::now());
            auto got = orrinlink::recv_link_datagram(peer, buffer);
            if (!got) continue;
            const auto m = orrinlink::decode_link_packet(std::span(buffer).first(got->length));
            if (!m) continue;
            if (const auto* c = std::get_if<orrinlink::LinkControl>(&*m))
                if (const auto* s = std::get_if<orrinlink::CommandStatus>(c)) return *s;
        }
        return std::nullopt;
    }
    // Statuses until one acknowledges `id`.
    std::optional<orrinlink::CommandStatus> acked(std::uint32_t id) {
        // Statuses with an older acknowledgement may come first, hence several tries. With no
        // answer at all this takes up to 20 times 2 s.
        for (int i = 0; i < 20; ++i) {
            auto s = status();
            if (s && s->last_acked == id) return s;
        }
        return std::nullopt;
    }
};

TEST(LinkControl, CommandsRunOnceAndEveryOneIsAcknowledged) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    link::set_link_event_sender(sender);
    auto events = link::link_event_sender();
    ASSERT_TRUE(events);
    // The cell keeps the first sender it was given (another test program may have set it); the
    // commands reach that one's channel, which is this one only when this test set it.
    const bool ours = events->same_channel(sender);

    Channel channel;
    channel.command(10, 1);
    auto status = channel.acked(10);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->session_id, 77u);
    EXPECT_EQ(status->number, 3u);
    EXPECT_EQ(orrinlink::read_name_field(status->name), "Intro");
    EXPECT_EQ(status->flags, flag_selected);
    channel.command(10, 1);  // a repeat: a reply, no second Go
    // Id 83 is 73 ahead of 10. Id 82 would fit the window, so only its session keeps it out. Had
    // either been taken, 11 would lie behind it and never be acknowledged.
    channel.command(83, 4);  // too far ahead: ignored
    channel.command(82, 9, 0, 78);  // another session's: ignored
    channel.command(11, 2);
    EXPECT_TRUE(channel.acked(11));
    if (ours) {
        auto first = runtime::recv_until(receiver, std::chrono::steady_clock::now() + 2s);
        ASSERT_TRUE(first);
        EXPECT_TRUE(std::holds_alternative<playback_action::Go>(std::get<PlaybackActionEvent>(*first).action));
        // Stop coming right after Go shows that the repeated command 10 posted nothing in between.
        auto second = runtime::recv_until(receiver, std::chrono::steady_clock::now() + 2s);
        ASSERT_TRUE(second);
        EXPECT_TRUE(std::holds_alternative<playback_action::Stop>(std::get<PlaybackActionEvent>(*second).action));
    }
}

}  // namespace
}  // namespace tolvane::engine::link_control
