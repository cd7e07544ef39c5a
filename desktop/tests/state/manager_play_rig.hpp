#pragma once
// The store on the real playback manager: the manager's port in the store's services, one
// virtual device "A" behind the output "out-A" that the test renders frame by frame, and audio
// tracks of a constant level written as WAV files into a temporary folder.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/state/playback_adapter.hpp"
#include "playback/playback_rig.hpp"
#include "state_harness.hpp"

namespace state_test {

struct ManagerPlayRig {
    Harness h;
    playback::PlaybackManager manager;
    std::vector<std::unique_ptr<playback::AudioMultiplex>> retired;
    std::shared_ptr<platform::audio::VirtualAudioHost> host =
        std::make_shared<platform::audio::VirtualAudioHost>("WASAPI");
    playback::AudioEnvironment env;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("manager-play-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::unique_ptr<ManagerPlayback> port;
    playback_test::Device device;

    ManagerPlayRig() {
        h.executor.bind_to_current_thread();
        std::filesystem::create_directories(dir);
        manager.retire = [this](std::vector<std::unique_ptr<playback::AudioMultiplex>> list) {
            for (auto& m : list) retired.push_back(std::move(m));
        };
        port = std::make_unique<ManagerPlayback>(*h, manager);
        (*h).services().playback = port.get();
        env.hosts = {host};
        using platform::audio::SampleFormat;
        using platform::audio::SupportedConfigRange;
        auto virtual_device =
            host->add_device({"A", "A", {SupportedConfigRange{std::nullopt, 48000, 48000, 2, SampleFormat::F32}}});
        const std::string key = playback::device_key("WASAPI", "wasapi:A");
        manager.multiplexes[key] = playback::create_audio_multiplex(env, "WASAPI", "wasapi:A", 256, 48000);
        device = playback_test::Device{virtual_device, key, {}};
        (*h).project().update([](project::Project& p) {
            Output out;
            out.id = "out-A";
            out.name = "Output A";
            out.type = "WASAPI";
            out.device = "wasapi:A";
            p.outputs = {out};
        });
    }
    ~ManagerPlayRig() {
        manager.multiplexes.clear();
        retired.clear();
        std::filesystem::remove_all(dir);
    }

    // An audio track named `id` on output A, starting with its cue: `seconds` of a constant `level`.
    Track constant_track(const std::string& id, double seconds, double level) {
        const auto path = dir / (id + ".wav");
        const auto frames = static_cast<std::uint32_t>(seconds * 48000);
        playback_test::write_constant_wav(path, 48000, frames, level);
        AudioTrack audio;
        audio.path = path.string();
        audio.output = "out-A";
        SourceInfo info;
        info.channels = 2;
        info.samplerate = 48000;
        info.frames = frames;
        audio.sourceinfo = info;
        Track track;
        track.id = track.name = id;
        track.trigger = Trigger::ImmediateWithDelay;
        track.kind = audio;
        return track;
    }

    // Runs the task on the executor without moving the virtual clock (file opens take real time
    // on the blocking pool).
    void drive(runtime::Task<void> task) {
        auto handle = h.executor.spawn(std::move(task));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!handle.is_finished() && std::chrono::steady_clock::now() < deadline) {
            if (h.executor.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(handle.is_finished());
    }
};

}  // namespace state_test
