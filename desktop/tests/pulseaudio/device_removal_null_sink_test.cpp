// A device removed mid-show: the null sink a cue plays on is unloaded, the main window's device
// watcher task takes its stream out of service, and the cue's twin on the backup output takes
// over, heard on the backup sink's monitor, within 1.5 s and with a notice for the operator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "../playback/playback_rig.hpp"
#include "engine/playback/device_manager.hpp"
#include "monitor_capture.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/device_changes.hpp"

namespace playback_test {
namespace {

// RMS of the left channel of `frames` frames read from a monitor source.
double monitor_level(const std::string& source, std::size_t frames) {
    const std::vector<float> samples = capture_monitor(source, frames);
    if (samples.size() < frames * 2) return -1.0;
    double sum = 0.0;
    for (std::size_t f = frames / 2; f < frames; ++f) sum += static_cast<double>(samples[2 * f]) * samples[2 * f];
    return std::sqrt(sum / static_cast<double>(frames / 2));
}

TEST(DeviceRemovalOnNullSink, TheShowMovesToTheBackupOutputWithinOneAndAHalfSeconds) {
    const std::string main_sink = "tolvane_removal_main_" + std::to_string(::getpid());
    const std::string backup_sink = "tolvane_removal_backup_" + std::to_string(::getpid());
    std::optional<platform::testing::PulseNullSink> main_device(std::in_place, main_sink);
    platform::testing::PulseNullSink backup_device(backup_sink);
    ASSERT_TRUE(main_device->loaded());
    ASSERT_TRUE(backup_device.loaded());
    test_support::RecordedLog log;

    Rig rig;
    rig.store.device_table = {{"WASAPI", "wasapi:" + main_sink}, {"WASAPI", "wasapi:" + backup_sink}};
    for (const auto& [id, sink] : {std::pair{"out-main", main_sink}, std::pair{"out-backup", backup_sink}}) {
        engine::Output output;
        output.id = id;
        output.name = id;
        output.type = "WASAPI";
        output.device = "wasapi:" + sink;
        rig.store.output_list.push_back(output);
    }
    rig.store.output_list[0].backup = "out-backup";
    auto track = rig.audio_track("tone", "main", 20.0);
    rig.add_cue("c1", {track});

    playback::DeviceOpenRegistry registry;
    playback::AudioEnvironment env{platform::audio::system_audio_hosts()};
    playback::DeviceManagerContext context;
    context.manager = &rig.manager;
    context.services = rig.services;
    context.opening.registry = &registry;
    context.opening.opener = playback::host_device_opener(env);
    playback::DeviceLoopState state;
    auto pass = rig.executor().spawn(playback::manage_output_devices(context, state));
    rig.drive([&] { return pass.is_finished(); });
    ASSERT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:" + main_sink));
    ASSERT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:" + backup_sink));
    rig.play(0);
    ASSERT_EQ(rig.manager.backup_pairs.size(), 1u) << "a muted twin stands by on the backup output";
    EXPECT_LT(monitor_level(backup_sink + ".monitor", 4800), 1e-4) << "a hot spare is silent";

    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    auto watcher = rig.executor().spawn(
        tolvane::ui::windows::main::device_watcher_hook(tolvane::ui::windows::main::system_watcher_start(), tx, rig.manager));
    rig.drive([&] { return log->mentions("Listening for audio device changes..."); });
    ASSERT_TRUE(log->mentions("Listening for audio device changes..."));

    const auto removed_at = std::chrono::steady_clock::now();
    main_device.reset();  // unloads the sink the cue plays on
    std::vector<std::string> notices;
    bool devices_changed = false;
    // Other tests' sinks come and go on the shared server meanwhile (their notices and change
    // events arrive too): the watcher's own work is done when the notice names this sink and its
    // output is out of the table.
    bool disconnected = false;
    rig.drive([&] {
        while (auto event = rx.try_recv()) {
            if (auto* notice = std::get_if<engine::NoticeEvent>(&*event)) {
                notices.push_back(notice->text);
                disconnected = disconnected || notice->text == "Audio device disconnected: " + main_sink;
            }
            devices_changed = devices_changed || std::holds_alternative<engine::DevicesChangedEvent>(*event);
        }
        return rig.manager.backup_pairs.at(0).ramped && disconnected && devices_changed &&
               !rig.manager.multiplexes.contains("WASAPI-wasapi:" + main_sink);
    });
    const auto took = std::chrono::steady_clock::now() - removed_at;
    ASSERT_TRUE(rig.manager.backup_pairs.at(0).ramped);
    // The promise to the operator is 1.5 s; the watcher path takes tens of milliseconds.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    std::printf("backup twin ramped %lld ms after the sink went away\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_FALSE(rig.manager.multiplexes.contains("WASAPI-wasapi:" + main_sink));
    EXPECT_TRUE(disconnected) << ::testing::PrintToString(notices);
    EXPECT_TRUE(devices_changed);
    EXPECT_GT(monitor_level(backup_sink + ".monitor", 9600), 0.05) << "the cue is heard on the backup output";

    watcher.abort();
    rig.manager.multiplexes.clear();
}

}  // namespace
}  // namespace playback_test
