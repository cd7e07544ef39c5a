// Deleting a track that sounds, through the real playback manager on a virtual device: the track
// fades out over the stop-fade settings instead of being cut, and the rest of its cue plays on.
#include <gtest/gtest.h>

#include "edits_rig.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/playback_adapter.hpp"
#include "playback/playback_rig.hpp"

namespace edits_test {
namespace {

struct SoundingDelete : ::testing::Test {
    Harness h;
    playback::PlaybackManager manager;
    std::vector<std::unique_ptr<playback::AudioMultiplex>> retired;
    std::shared_ptr<platform::audio::VirtualAudioHost> host =
        std::make_shared<platform::audio::VirtualAudioHost>("WASAPI");
    playback::AudioEnvironment env;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("track-delete-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::unique_ptr<ManagerPlayback> port;
    playback_test::Device device;

    SoundingDelete() {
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
            out.type = "WASAPI";
            out.device = "wasapi:A";
            p.outputs = {out};
        });
        // 100 ms, linear: far from the default second on an equal-power curve.
        (*h).settings().update([](settings::Settings& s) {
            s.stop_fade_out_time = core::Duration::from_millis(100);
            s.stop_fade_curve = FadeCurve::Linear;
            s.play_cue_min_interval_ms = 0;
        });
    }
    ~SoundingDelete() override {
        manager.multiplexes.clear();
        retired.clear();
        std::filesystem::remove_all(dir);
    }

    // Ten seconds of a constant `level` on output A, from the start of the cue.
    Track constant_track(const std::string& id, double level) {
        const auto path = dir / (id + ".wav");
        constexpr std::uint32_t frames = 480'000;
        playback_test::write_constant_wav(path, 48000, frames, level);
        Track track = new_audio_track("out-A");
        track.id = track.name = id;
        track.trigger = Trigger::ImmediateWithDelay;
        track.audio()->path = path.string();
        SourceInfo info;
        info.channels = 2;
        info.samplerate = 48000;
        info.frames = frames;
        track.audio()->sourceinfo = info;
        return track;
    }

    // Runs the task without moving the virtual clock (file opens take real time on the pool).
    void drive(runtime::Task<void> task) {
        auto handle = h.executor.spawn(std::move(task));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!handle.is_finished() && std::chrono::steady_clock::now() < deadline) {
            if (h.executor.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(handle.is_finished());
    }
};

TEST_F(SoundingDelete, TheDeletedTrackFadesOutOverTheStopFadeAndTheRestPlaysOn) {
    struct Case {
        const char* name;
        std::optional<std::size_t> preview;
        float rest;  // what still sounds once the deleted track is gone
    };
    const Case cases[] = {
        {"as part of its cue", std::nullopt, 0.125f},
        {"as a preview", 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.set_cues({cue_with("c1", {constant_track("t1", 0.25), constant_track("t2", 0.125)})});
        PlayOptions options;
        options.preview_track = c.preview;
        ASSERT_TRUE(check_cue_playable(*h, 0, false));
        drive(start_cue_play(*h, 0, options));
        device.render(4800);
        ASSERT_NEAR(device.heard.back(), c.rest + 0.25f, 0.01f) << "playing before the deletion";

        drive(remove_cue_track(*h, "c1", "t1"));
        EXPECT_EQ(names(*h), "t2");
        const auto& entry = (*h).peek().live_playback.live_cues.at("c1");
        EXPECT_FALSE(entry.tracks.contains("t1"));
        EXPECT_EQ(entry.tracks.contains("t2"), !c.preview);

        const std::size_t stopped_at = device.heard.size();
        device.render(9600);
        // Halfway through the 4800-frame fade (the stop is taken up at the next block).
        EXPECT_NEAR(device.heard[stopped_at + 2400], c.rest + 0.125f, 0.02f) << "faded, not cut";
        EXPECT_GE(device.heard[stopped_at + 256], c.rest + 0.2f);
        EXPECT_NEAR(device.heard[stopped_at + 5400], c.rest, 0.001f) << "the fade is over after 100 ms";
        EXPECT_NEAR(device.heard.back(), c.rest, 0.001f);

        drive(stop_all_under_lock(*h));
        device.render(9600);
        ASSERT_EQ(device.heard.back(), 0.0f);
        device.heard.clear();
    }
}

}  // namespace
}  // namespace edits_test
