// Which scheduling the desk's audio threads hold while a device plays on a real server: where the
// system grants real time (root on the test machines), the stream's callback thread (libpulse's
// "threaded-ml") and the device's feeder run SCHED_FIFO, the callback above the feeder, and a
// program the desk starts does not inherit it (SCHED_RESET_ON_FORK).
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/playback/audio_multiplex.hpp"
#include "platform/realtime_priority.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace tolvane::engine::playback {
namespace {

struct ThreadScheduling {
    std::string name;
    int policy = -1;
    int priority = -1;
};

std::vector<ThreadScheduling> threads_of_this_process() {
    std::vector<ThreadScheduling> threads;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        const int tid = std::stoi(it->path().filename().string());
        std::string name;
        std::getline(std::ifstream(it->path() / "comm"), name);
        sched_param param{};
        if (::sched_getparam(tid, &param) != 0) continue;
        threads.push_back({name, ::sched_getscheduler(tid), param.sched_priority});
    }
    return threads;
}

std::string describe(const std::vector<ThreadScheduling>& threads) {
    std::string text;
    for (const auto& t : threads) {
        text += "\n  " + t.name + " policy " + std::to_string(t.policy) + " priority " + std::to_string(t.priority);
    }
    return text;
}

bool system_grants_realtime() {
    bool granted = false;
    std::thread([&] { granted = static_cast<bool>(platform::enter_realtime_mode(1, "probe", false)); }).join();
    return granted;
}

TEST(AudioThreadsOnNullSink, CallbackAndFeederRunRealTimeWhilePlaying) {
    if (!system_grants_realtime()) GTEST_SKIP() << "this machine grants no real time without rtkit";
    platform::testing::PulseNullSink sink("tolvane_realtime_e2e");
    ASSERT_TRUE(sink.loaded());
    AudioEnvironment env{platform::audio::system_audio_hosts()};
    auto mux = create_audio_multiplex(env, "WASAPI", "wasapi:tolvane_realtime_e2e", 512, 48000);
    ASSERT_TRUE(mux) << "no multiplex on the null sink";

    constexpr int fifo = SCHED_FIFO | SCHED_RESET_ON_FORK;
    const auto holds = [](const std::vector<ThreadScheduling>& threads, std::string_view prefix, int priority) {
        bool any = false;
        for (const auto& t : threads) {
            if (!t.name.starts_with(prefix)) continue;
            if (t.policy != fifo || t.priority != priority) return false;
            any = true;
        }
        return any;
    };
    // The callback's thread is raised before its stream connects and the feeder as it starts; the
    // clock moving shows the stream plays.
    const std::uint64_t clock_at_open = mux->sample_clock->load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<ThreadScheduling> threads = threads_of_this_process();
    while (!(mux->sample_clock->load() > clock_at_open &&
             holds(threads, "threaded-ml", platform::audio_callback_priority) &&
             holds(threads, "audio-feeder", platform::audio_feeder_priority)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        threads = threads_of_this_process();
    }
    EXPECT_GT(mux->sample_clock->load(), clock_at_open) << "the stream never called back within 10 s";
    EXPECT_TRUE(holds(threads, "threaded-ml", platform::audio_callback_priority))
        << "the stream's callback thread is not SCHED_FIFO at " << platform::audio_callback_priority << describe(threads);
    EXPECT_TRUE(holds(threads, "audio-feeder", platform::audio_feeder_priority))
        << "the feeder is not SCHED_FIFO at " << platform::audio_feeder_priority << describe(threads);
}

}  // namespace
}  // namespace tolvane::engine::playback
