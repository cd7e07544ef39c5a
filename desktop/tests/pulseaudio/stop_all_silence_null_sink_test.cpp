// Stop all while a cue fades in, plays, fades out or has ended, two hundred times on two busy
// processors, heard from a null sink's monitor: the sound runs without a gap from a cue's first
// sample to the end of its stop fade. The only silences are the pauses between the cycles and the
// dropouts the operator is told of, which only a stalled machine makes, and rarely.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/testing/silent_runs.hpp"
#include "core/testing/two_processors.hpp"
#include "../playback/playback_rig.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace playback_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t rate = 48000;

// parec on `source`, 48 kHz stereo float, into memory from construction until stop().
class MonitorRecording {
public:
    explicit MonitorRecording(const std::string& source) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string device = "--device=" + source;
            ::execlp("parec", "parec", device.c_str(), "--format=float32le", "--rate=48000", "--channels=2",
                     "--latency-msec=20", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        FILE* pipe = ::fdopen(fds[0], "r");
        reader_ = std::thread([this, pipe] {
            float chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, sizeof(float), std::size(chunk), pipe)) > 0;) {
                samples_.insert(samples_.end(), chunk, chunk + n);
            }
            std::fclose(pipe);
        });
    }
    ~MonitorRecording() { stop(); }

    // What was recorded, stereo frames interleaved.
    const std::vector<float>& stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        return samples_;
    }

private:
    pid_t pid_ = -1;
    std::thread reader_;
    std::vector<float> samples_;
};

// Pins the calling thread, and so every thread it starts afterwards (the stream's, the feeder's),
// to two of the processors it may use, and keeps both busy with four loops of ordinary priority.
class TwoBusyProcessors {
public:
    TwoBusyProcessors() {
        if (!core::testing::pin_to_two_processors()) return;
        pinned_ = true;
        for (int i = 0; i < 4; ++i) {
            loops_.emplace_back([this] {
                volatile std::uint64_t n = 0;
                while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
            });
        }
    }
    ~TwoBusyProcessors() {
        stop_ = true;
        for (auto& loop : loops_) loop.join();
    }
    bool pinned() const { return pinned_; }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
    bool pinned_ = false;
};

TEST(StopAllOnNullSink, NoSilenceTheShowDidNotAskForInTwoHundredStopsOnBusyProcessors) {
    platform::testing::PulseNullSink sink("tolvane_stop_all", "format=float32le rate=48000 channels=2");
    ASSERT_TRUE(sink.loaded());
    const auto flac = std::filesystem::temp_directory_path() / ("tolvane-stop-all-" + std::to_string(::getpid()) + ".flac");
    ASSERT_TRUE(write_tone_flac(flac));
    TwoBusyProcessors load;
    ASSERT_TRUE(load.pinned()) << "cannot pin the test to two processors";

    runtime::UiExecutor ex;
    ex.bind_to_current_thread();
    runtime::BlockingPool pool(8);
    ex.set_blocking_pool(&pool);
    FakeStore store;
    store.device_table = {{"WASAPI", "wasapi:tolvane_stop_all"}};
    constexpr auto stop_fade = 300ms;
    store.config.stop_fade_out_time = Duration::from_chrono(stop_fade);
    engine::Output output;
    output.id = "main";
    output.name = "Main";
    output.type = "WASAPI";
    output.device = "wasapi:tolvane_stop_all";
    store.output_list = {output};
    engine::Cue cue = tone_cue(flac);
    auto& audio = std::get<engine::AudioTrack>(cue.tracks[0].kind);
    constexpr int length_ms = 600;
    audio.end = Duration::from_millis(length_ms);
    audio.fadein = Duration::from_millis(150);
    audio.fadeout = Duration::from_millis(150);
    store.cue_list = {cue};

    playback::PlaybackManager manager;
    playback::DeviceOpenRegistry registry;
    playback::AudioEnvironment env{platform::audio::system_audio_hosts()};
    playback::DeviceManagerContext context;
    context.manager = &manager;
    context.services.store = &store;
    context.opening.registry = &registry;
    context.opening.opener = playback::host_device_opener(env);
    playback::DeviceLoopState state;
    const auto drive_until = [&](auto done, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            if (ex.run_ready() == 0) std::this_thread::sleep_for(200us);
        }
        return done();
    };
    const auto drive_for = [&](Clock::duration d) { drive_until([] { return false; }, d); };
    const auto device_pass = [&] {
        auto pass = ex.spawn(playback::manage_output_devices(context, state));
        return drive_until([&] { return pass.is_finished(); }, 20s);
    };
    ASSERT_TRUE(device_pass()) << "the device pass did not end";
    ASSERT_TRUE(manager.multiplexes.contains("WASAPI-wasapi:tolvane_stop_all")) << "the device manager did not open the sink";
    playback::reset_dropout_counters("wasapi:tolvane_stop_all");
    drive_for(1500ms);  // the stream's start-up

    MonitorRecording recording("tolvane_stop_all.monitor");
    drive_for(300ms);
    constexpr int cycles = 200;
    constexpr auto pause = 250ms;
    for (int i = 0; i < cycles; ++i) {
        auto play = ex.spawn(playback::schedule_cue_playback(manager, context.services, {}, 0, 0.0, playback::PlayMode::Operator));
        ASSERT_TRUE(drive_until([&] { return play.is_finished(); }, 10s)) << "GO " << i << " did not end";
        // Every phase: fading in, steady, fading out, ended.
        drive_for(std::chrono::milliseconds(80 + (i * 37) % (length_ms + 100)));
        auto stop = ex.spawn([](playback::PlaybackManager& m, playback::PlaybackServices services) -> runtime::Task<void> {
            auto guard = co_await m.lock();
            playback::stop_all_cues(m, services, {}, false, std::nullopt);
        }(manager, context.services));
        ASSERT_TRUE(drive_until([&] { return stop.is_finished(); }, 10s)) << "stop " << i << " did not end";
        drive_for(stop_fade + pause);
    }
    // A pause is never shorter than itself less what a start's drop of queued silence saves.
    const std::size_t pause_frames = rate * 150 / 1000;
    const auto runs = core::testing::silent_run_spans(recording.stop(), rate, pause_frames);
    // What the operator was told of any gap: the outputs panel's Errors row.
    ASSERT_TRUE(device_pass());
    const auto told = store.output_status("main");
    const std::string errors = "buffer " + std::to_string(told.buffer_dropouts) + ", disk " + std::to_string(told.disk_dropouts);
    std::string holes;
    std::uint32_t gaps = 0;
    for (const auto& run : runs) {
        if (run.frames >= pause_frames) continue;
        holes += fmt::format(" {} ms at {:.3f} s, {} ms into its sound;", run.frames * 1000 / rate,
                             static_cast<double>(run.start) / rate, (run.start - run.sound_began) * 1000 / rate);
        ++gaps;
    }
    // Silence the stop writes itself (a fade that reaches zero early, a track dropped before its
    // fade ends) is never an underflow of the server, so it is never told: every hole heard must be
    // a dropout the operator was told of. A busy machine can still starve the stream for a buffer
    // now and then: two runs pinned to other processors heard holes at the same instant, and under
    // a heavier load than CI's (a whole test run and two desk tests on the same two processors) a
    // start whose queued silence was dropped came a buffer late 21 ms into its sound in 5 of 200
    // cycles. On CI's machine such holes are rare (1 in 200); a stop that made the stream late
    // would be late in every cycle of its phase, some ten of the two hundred.
    EXPECT_EQ(told.buffer_dropouts, gaps) << "holes heard and dropouts told differ:" << holes << " the Errors row says "
                                          << errors;
    EXPECT_LE(gaps, static_cast<std::uint32_t>(cycles / 50)) << "more holes than a stalled machine explains:" << holes
                                                             << " the Errors row says " << errors;
    EXPECT_LE(runs.size(), static_cast<std::size_t>(cycles - 1) + gaps) << "silences beyond the pauses between the cycles";
    manager.multiplexes.clear();
    std::filesystem::remove(flac);
}

}  // namespace
}  // namespace playback_test
