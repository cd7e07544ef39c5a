// Producers on other threads reach the store only through the event channel: several threads
// send at once while the loop applies their messages on the executor's thread. Run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "main_window_harness.hpp"
#include "support/recording_sink.hpp"

namespace main_window_test {
namespace {

TEST(EventLoopThreads, MessagesFromSeveralThreadsAllArriveInTheirSendersOrder) {
    constexpr int senders = 4;
    constexpr int per_sender = 50;  // 200 notices: exactly what the notification list keeps
    Desk desk;
    desk.h.set_cues({make_cue("a"), make_cue("b"), make_cue("c")});
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    desk.scope.spawn(ui::main_window_event_loop(desk.store(), desk.alerts.lens(), desk.scope, std::move(rx),
                                                desk.hooks()));

    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([t, sender = tx, &clock = desk.h.clock]() mutable {
            for (int k = 0; k < per_sender; ++k) {
                EXPECT_TRUE(sender.send(NoticeEvent{0, fmt::format("{} {}", t, k)}));
                // Moves the selection; never stale (stamped by the loop's own clock).
                EXPECT_TRUE(sender.send(TransportCommandEvent{TransportCommand::Next, clock.now()}));
                EXPECT_TRUE(sender.send(DevicesChangedEvent{}));
            }
        });
    }
    // The virtual clock moves on while the loop waits: the selection moves summed within a frame
    // are carried out a frame later.
    const auto idle = [&desk] {
        desk.h.settle(ui::selection_move_frame);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (desk.rescans < senders * per_sender && std::chrono::steady_clock::now() < deadline) {
        if (desk.h.executor.run_ready() == 0) idle();
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(desk.rescans, senders * per_sender);

    const auto& notes = desk.store().peek().notifications;
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(senders * per_sender));
    std::vector<int> next(senders, 0);
    for (const auto& note : notes) {
        int t = 0;
        int k = 0;
        ASSERT_EQ(std::sscanf(note.text.c_str(), "%d %d", &t, &k), 2);
        EXPECT_EQ(k, next[t]++) << "thread " << t;
    }
    desk.h.settle(ui::selection_move_frame);
    EXPECT_EQ(desk.store().selected_index().peek(), 2u) << "moved down and clamped to the last cue";

    // Every sender gone: the loop ends.
    { auto last = std::move(tx); }
    while (desk.scope.running_task_count() > 0 && std::chrono::steady_clock::now() < deadline) {
        if (desk.h.executor.run_ready() == 0) idle();
    }
    EXPECT_EQ(desk.scope.running_task_count(), 0u);
}

TEST(EventLoopThreads, WithoutAReceiverTheLoopLogsAndEnds) {
    Desk desk;
    test_support::RecordedLog log;
    desk.scope.spawn(ui::main_window_event_loop(desk.store(), desk.alerts.lens(), desk.scope, std::nullopt));
    desk.h.settle();
    EXPECT_EQ(desk.scope.running_task_count(), 0u);
    EXPECT_TRUE(log->contains(core::log::Level::Error, "No rx channel available"));
}

}  // namespace
}  // namespace main_window_test
