// The output-device loop's rhythm (a cycle at once, then every 3 s; raises during a cycle give one
// more cycle right after it; a raise while waiting starts the next cycle at once) and the reports
// of timecode inputs that keep failing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "playback/playback_rig.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/device_tasks.hpp"

namespace tolvane::ui::windows::main {
namespace {

using namespace std::chrono_literals;
namespace playback = engine::playback;

TEST(TimecodeInputReports, EachInputGivenUpIsOneErrorNotificationInTheChecksOrder) {
    state_test::Harness h;
    std::vector<engine::TimecodeSource> sources(2);
    sources[0].name = "LTC A";
    sources[1].name = "LTC B";
    std::vector<std::string> checked;
    h.run(report_failing_timecode_inputs(sources, *h, [&checked](std::vector<engine::TimecodeSource> given) {
        for (const auto& s : given) checked.push_back(s.name);
        return std::vector<std::string>{"LTC B", "LTC A"};
    }));
    EXPECT_EQ(checked, (std::vector<std::string>{"LTC A", "LTC B"}));
    const auto& notes = h.store->peek().notifications;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Timecode input \"LTC B\" keeps failing and was stopped; change its settings to retry");
    EXPECT_EQ(notes[1].text, "Timecode input \"LTC A\" keeps failing and was stopped; change its settings to retry");
    for (const auto& n : notes) EXPECT_EQ(n.level, engine::state::NotificationLevel::Error);

    h.run(report_failing_timecode_inputs(sources, *h, [](std::vector<engine::TimecodeSource>) -> std::vector<std::string> {
        throw std::runtime_error("the audio host went away");
    }));
    EXPECT_EQ(h.store->peek().notifications.size(), 2u) << "a check that failed as a whole reports nothing";
}

// The timecode step of each cycle: counts cycles and can be held until the test lets it go.
struct CycleGate {
    std::mutex mutex;
    std::condition_variable changed;
    int cycles = 0;
    bool hold = false;

    TimecodeInputCheck check() {
        return [this](std::vector<engine::TimecodeSource>) {
            std::unique_lock lock(mutex);
            ++cycles;
            changed.notify_all();
            changed.wait(lock, [&] { return !hold; });
            return std::vector<std::string>{};
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return cycles;
    }
    void set_hold(bool on) {
        std::lock_guard lock(mutex);
        hold = on;
        changed.notify_all();
    }
};

struct LoopRig : playback_test::Rig {
    state_test::Harness app;
    playback::DeviceOpenRegistry registry;
    playback::DeviceManagerContext context;
    runtime::Notify wake;
    CycleGate gate;
    runtime::JoinHandle<void> loop;

    LoopRig() {
        context.manager = &manager;
        context.services = services;
        context.opening.registry = &registry;
        context.opening.opener = playback::host_device_opener(env());
        loop = executor().spawn(output_device_loop(*app, context, gate.check(), wake));
    }
    // Runs what is ready until `cycles` cycles have reached their timecode step (or 10 s passed).
    void reach(int cycles) {
        drive([&] { return gate.count() >= cycles; });
    }
    // Lets the cycle in progress finish its step and the loop settle in its wait.
    void settle_wait() { settle(); }
};

TEST(OutputDeviceLoop, CyclesAtOnceThenEveryThreeSecondsAfterTheLastOneEnded) {
    LoopRig rig;
    rig.reach(1);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 1) << "the first cycle needs no wait";
    rig.advance(2900ms);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 1);
    rig.advance(100ms);
    rig.reach(2);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 2);
    rig.advance(3s);
    rig.reach(3);
    EXPECT_EQ(rig.gate.count(), 3);
}

TEST(OutputDeviceLoop, RaisesDuringACycleGiveExactlyOneMoreCycleRightAfterIt) {
    LoopRig rig;
    rig.gate.set_hold(true);
    rig.reach(1);
    for (int i = 0; i < 5; ++i) rig.wake.notify();  // while the first cycle's step runs
    rig.gate.set_hold(false);
    rig.reach(2);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 2) << "one extra cycle, without the 3 s wait";
    rig.advance(2900ms);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 2) << "then the rhythm resumes";
    rig.advance(100ms);
    rig.reach(3);
    EXPECT_EQ(rig.gate.count(), 3);
}

TEST(OutputDeviceLoop, ARaiseWhileWaitingStartsTheNextCycleAtOnceAndItsTimerIsDropped) {
    LoopRig rig;
    rig.reach(1);
    rig.settle_wait();
    rig.advance(1s);
    rig.wake.notify();
    rig.reach(2);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 2);
    rig.advance(2500ms);  // 3.5 s after the first cycle: its timer would have fired by now
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 2);
    rig.advance(500ms);
    rig.reach(3);
    EXPECT_EQ(rig.gate.count(), 3);
}

TEST(OutputDeviceLoop, DroppingTheLoopStartsNoFurtherCycle) {
    LoopRig rig;
    rig.reach(1);
    rig.settle_wait();
    rig.loop.abort();
    rig.wake.notify();
    rig.advance(10s);
    rig.settle_wait();
    EXPECT_EQ(rig.gate.count(), 1);
}

}  // namespace
}  // namespace tolvane::ui::windows::main
