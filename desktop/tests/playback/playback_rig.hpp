#pragma once
// A playback manager on virtual devices: a store double, WAV files of a constant level, devices
// the test renders frame by frame, and an executor on a virtual clock whose file opens run on a
// real blocking pool.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/playback/cue_play.hpp"
#include "engine/playback/cue_stop.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "platform/testing/virtual_audio_host.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"
#include "runtime/testing.hpp"

namespace playback_test {

namespace playback = tolvane::engine::playback;
namespace engine = tolvane::engine;
using core::Duration;

class FakeStore final : public playback::PlaybackStore {
public:
    std::vector<engine::Cue> cue_list;
    std::vector<engine::Output> output_list;
    engine::settings::Settings config;
    std::set<std::string> active_tags;
    playback::LivePlayback live;
    std::vector<std::pair<std::uint8_t, std::string>> notifications;
    std::vector<std::string> reordered;
    int writes = 0;

    const std::vector<engine::Cue>& cues() const override { return cue_list; }
    const std::vector<engine::Output>& outputs() const override { return output_list; }
    const engine::settings::Settings& settings() const override { return config; }
    bool tag_active(const std::string& id) const override { return active_tags.contains(id); }
    const playback::LivePlayback& live_playback() const override { return live; }
    void write_live_playback(const std::function<void(playback::LivePlayback&)>& change) override {
        ++writes;
        change(live);
    }
    void push_notification(std::uint8_t level, std::string text) override {
        notifications.emplace_back(level, std::move(text));
    }
    void reorder_after_play(const std::string& cue_id, const playback::LiveCue&) override { reordered.push_back(cue_id); }

    std::vector<playback::PresentDevice> device_table;
    std::map<std::string, playback::OutputStatus> statuses;
    std::map<std::pair<std::string, std::string>, playback::TrackFlags> flags;
    int status_writes = 0;
    std::vector<engine::TimecodeSource> timecode_list;
    std::vector<engine::TimecodeSource> timecode_sources() const override { return timecode_list; }
    std::vector<playback::PresentDevice> present_output_devices() const override { return device_table; }
    playback::OutputStatus output_status(const std::string& id) const override {
        const auto it = statuses.find(id);
        return it == statuses.end() ? playback::OutputStatus{} : it->second;
    }
    void write_output_status(const std::string& id, const playback::OutputStatus& status) override {
        ++status_writes;
        statuses[id] = status;
    }
    playback::TrackFlags track_flags(const std::string& cue, const std::string& track) const override {
        const auto it = flags.find({cue, track});
        return it == flags.end() ? playback::TrackFlags{} : it->second;
    }
    int flag_writes = 0;
    void write_track_flags(std::vector<playback::TrackFlagsWrite> changes) override {
        if (!changes.empty()) ++flag_writes;
        for (auto& change : changes) flags[{change.cue_id, change.track_id}] = change.flags;
    }
    // Texts of the notifications, in order.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : notifications) out.push_back(text);
        return out;
    }
};

struct RecordedTimer {
    std::string cue;
    std::string track;
    Duration delay;
    std::vector<engine::GoStart> at_once;
};

class FakeTimers final : public playback::TimerStarter {
public:
    std::vector<RecordedTimer> started;
    playback::TimerTask start_track_timer(const std::string& cue_id, const engine::Track& track, Duration delay,
                                          std::vector<engine::GoStart> at_once) override {
        started.push_back({cue_id, track.id, delay, std::move(at_once)});
        return nullptr;
    }
};

class FakeTimecode final : public playback::TimecodeStops {
public:
    std::vector<std::pair<std::string, std::string>> stopped;
    void stop_cue_timecode(const std::string& source, const std::string& cue_id) override {
        stopped.emplace_back(source, cue_id);
    }
};

// The 44-byte header of a 16-bit stereo PCM WAV of `frames` frames at `rate`.
inline void write_wav16_stereo_header(std::ostream& out, std::uint32_t rate, std::uint32_t frames) {
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = frames * 4;
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data);
}

// A 16-bit stereo WAV of steps: each (frames, level) pair in turn, both channels at the level.
inline void write_steps_wav(const std::filesystem::path& path, std::uint32_t rate,
                            const std::vector<std::pair<std::uint32_t, double>>& steps) {
    std::ofstream out(path, std::ios::binary);
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t frames = 0;
    for (const auto& step : steps) frames += step.first;
    write_wav16_stereo_header(out, rate, frames);
    for (const auto& [count, level] : steps) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(level * 32767.0));
        for (std::uint32_t n = 0; n < count * 2; ++n) u16(v);
    }
}

// A 16-bit WAV of `frames` frames at `level` (both channels).
inline void write_constant_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t frames, double level) {
    write_steps_wav(path, rate, {{frames, level}});
}

// An 8 s stereo FLAC of a 1 kHz sine at 48 kHz, both channels alike, at ffmpeg's sine level (1/8 of
// full scale), made by the ffmpeg command line; whether it was written.
inline bool write_tone_flac(const std::filesystem::path& path) {
    const std::string make = "ffmpeg -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=8 "
                             "-af 'pan=stereo|c0=c0|c1=c0' -y " + path.string();
    return std::system(make.c_str()) == 0;
}

// The cue "c1" with one audio track "tone" that plays that file on the output "main" at once.
inline engine::Cue tone_cue(const std::filesystem::path& flac) {
    constexpr std::uint32_t rate = 48000;
    const engine::Track track{
        .id = "tone",
        .trigger = engine::Trigger::ImmediateWithDelay,
        .kind = engine::AudioTrack{.path = flac.string(),
                                   .output = "main",
                                   .sourceinfo = engine::SourceInfo{.channels = 2, .samplerate = rate, .frames = rate * 8}}};
    return {.id = "c1", .tracks = {track}};
}

struct Device {
    std::shared_ptr<platform::audio::VirtualDevice> device;
    std::string key;
    std::vector<float> heard;  // left channel of everything rendered

    // Renders `frames` in blocks of 256, keeping the left channel.
    void render(std::size_t frames) {
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(256, frames - done);
            std::vector<float> buffer(n * 2);
            if (!device->render_into(buffer.data(), n)) return;
            for (std::size_t i = 0; i < n; ++i) heard.push_back(buffer[i * 2]);
            done += n;
            // Faster than real time, but slow enough for the feeder threads to keep the rings full.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    std::optional<std::size_t> first_sound() const {
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] != 0.0f) return i;
        }
        return std::nullopt;
    }
};

class Rig {
public:
    Rig() : executor_(clock_), pool_(16) {
        executor_.set_blocking_pool(&pool_);
        executor_.bind_to_current_thread();
        dir_ = std::filesystem::temp_directory_path() / ("playback-rig-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        host_ = std::make_shared<platform::audio::VirtualAudioHost>("WASAPI");
        env_.hosts = {host_};
        manager.retire = [this](std::vector<std::unique_ptr<playback::AudioMultiplex>> list) {
            for (auto& m : list) retired.push_back(std::move(m));
        };
        services.store = &store;
        services.timers = &timers;
        services.timecode = &timecode;
        services.wall_ms = [] { return std::int64_t{1'700'000'000'000}; };
        auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
        events_tx = std::make_unique<engine::MainWindowSender>(std::move(tx));
        events_rx = std::make_unique<engine::MainWindowReceiver>(std::move(rx));
        services.events = events_tx.get();
    }
    // Texts of the notices sent to the main window so far.
    std::vector<std::string> main_window_notices() {
        while (auto event = events_rx->try_recv()) {
            if (auto* notice = std::get_if<engine::NoticeEvent>(&*event)) sent_notices.push_back(notice->text);
        }
        return sent_notices;
    }
    ~Rig() {
        manager.multiplexes.clear();
        retired.clear();
        std::filesystem::remove_all(dir_);
    }

    // Opens a virtual device "name" and an output "out-name" on it.
    Device& add_device(const std::string& name, std::uint32_t rate = 48000) {
        auto device = host_->add_device(
            {name, name, {platform::audio::SupportedConfigRange{std::nullopt, rate, rate, 2, platform::audio::SampleFormat::F32}}});
        auto mux = playback::create_audio_multiplex(env_, "WASAPI", "wasapi:" + name, 256, rate);
        const std::string key = playback::device_key("WASAPI", "wasapi:" + name);
        manager.multiplexes[key] = std::move(mux);
        add_output(name);
        devices_.push_back(std::make_unique<Device>(Device{device, key, {}}));
        return *devices_.back();
    }

    // A device on the virtual host that nothing has opened, with an output "out-name" on it.
    std::shared_ptr<platform::audio::VirtualDevice> add_host_device(const std::string& name, bool present = true) {
        auto device = host_->add_device(
            {name, name, {platform::audio::SupportedConfigRange{std::nullopt, 48000, 48000, 2, platform::audio::SampleFormat::F32}}});
        if (present) store.device_table.push_back({"WASAPI", "wasapi:" + name});
        add_output(name);
        return device;
    }
    playback::AudioEnvironment& env() { return env_; }

    // Drives the executor; when nothing has happened for 50 ms of real time, moves the virtual
    // clock to the next timer, except while `working()` says a real thread is still busy for the
    // test (a slow thread on a loaded machine is not a time-out).
    template <class Done, class Working>
    void drive_clock(Done done, Working working) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int idle = 0;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (executor_.run_ready() != 0) {
                idle = 0;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (++idle < 25 || working()) continue;
            idle = 0;
            if (const auto next = executor_.next_deadline()) advance(*next - clock_.now());
        }
    }
    template <class Done>
    void drive_clock(Done done) {
        drive_clock(std::move(done), [] { return false; });
    }

    // Runs what is ready, without moving the virtual clock, until nothing has happened for 200 ms
    // of real time (blocking opens included).
    void settle() {
        int idle = 0;
        while (idle < 100) {
            if (executor_.run_ready() != 0) {
                idle = 0;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++idle;
            }
        }
    }

    // The output on the virtual device `device` (its name, as given to add_device).
    engine::Output& output(const std::string& device) {
        for (auto& o : store.output_list) {
            if (o.device == "wasapi:" + device) return o;
        }
        throw std::logic_error("no such output");
    }

    // An audio track of `seconds` of a constant level on `device`'s output.
    engine::Track audio_track(const std::string& id, const std::string& device, double seconds,
                              engine::Trigger trigger = engine::Trigger::ImmediateWithDelay, Duration delay = {},
                              double level = 0.5) {
        const auto path = dir_ / (id + ".wav");
        const auto frames = static_cast<std::uint32_t>(seconds * 48000);
        write_constant_wav(path, 48000, frames, level);
        return {.id = id,
                .name = "Track " + id,
                .trigger = trigger,
                .delay = delay,
                .kind = engine::AudioTrack{
                    .path = path.string(),
                    .output = "out-" + device,
                    .sourceinfo = engine::SourceInfo{.channels = 2, .samplerate = 48000, .frames = frames}}};
    }

    engine::Cue& add_cue(const std::string& id, std::vector<engine::Track> tracks) {
        engine::Cue cue;
        cue.id = id;
        cue.name = "Cue " + id;
        cue.tracks = std::move(tracks);
        store.cue_list.push_back(std::move(cue));
        return store.cue_list.back();
    }

    // Spawns a play and drives the executor until it has finished.
    void play(std::size_t index, double position = 0.0, playback::PlayMode mode = playback::PlayMode::Operator,
              playback::PlayScope scope = {}) {
        auto handle = executor_.spawn(playback::schedule_cue_playback(manager, services, scope, index, position, mode));
        drive([&] { return handle.is_finished(); });
    }
    runtime::JoinHandle<void> spawn_play(std::size_t index, double position = 0.0) {
        return executor_.spawn(
            playback::schedule_cue_playback(manager, services, {}, index, position, playback::PlayMode::Operator));
    }

    // Runs a closure under the playback lock, as a task.
    template <class F>
    void locked(F f) {
        auto handle = executor_.spawn([](playback::PlaybackManager& m, F fn) -> runtime::Task<void> {
            auto guard = co_await m.lock();
            fn();
        }(manager, std::move(f)));
        drive([&] { return handle.is_finished(); });
    }

    template <class Done>
    void drive(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (executor_.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void advance(runtime::Duration d) { runtime::testing::advance(executor_, clock_, d); }

    runtime::UiExecutor& executor() { return executor_; }
    runtime::ManualClock& clock() { return clock_; }
    const std::filesystem::path& folder() const { return dir_; }  // the rig's own, removed with it
    runtime::BlockingPool& pool() { return pool_; }

    playback::PlaybackManager manager;
    FakeStore store;
    FakeTimers timers;
    FakeTimecode timecode;
    playback::PlaybackServices services;
    std::vector<std::unique_ptr<playback::AudioMultiplex>> retired;
    std::unique_ptr<engine::MainWindowSender> events_tx;
    std::unique_ptr<engine::MainWindowReceiver> events_rx;
    std::vector<std::string> sent_notices;

private:
    // The output "out-name" on the device "name".
    void add_output(const std::string& name) {
        engine::Output output;
        output.id = "out-" + name;
        output.name = "Output " + name;
        output.type = "WASAPI";
        output.device = "wasapi:" + name;
        store.output_list.push_back(output);
    }

    runtime::ManualClock clock_;
    runtime::UiExecutor executor_;
    runtime::BlockingPool pool_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::audio::VirtualAudioHost> host_;
    playback::AudioEnvironment env_;
    std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace playback_test
