// The main window's audio-device follow-up: what each device event logs and sends, the clean-up
// of a vanished device under the playback lock (every stream on it goes, its tracks move to their
// backups or stop), and the task's start and end.
#include <gtest/gtest.h>

#include "playback/playback_rig.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/device_changes.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

using audio_watcher::DeviceEvent;
using audio_watcher::DeviceEventKind;
using audio_watcher::DeviceInfo;
using core::log::Level;
namespace playback = engine::playback;

// What one message on the event channel was, as text: "notice 1 Audio device ..." or "devices changed".
std::vector<std::string> drain(engine::MainWindowReceiver& rx) {
    std::vector<std::string> out;
    // Takes messages until the channel is empty and does not wait for more. The messages are
    // consumed, so a later call on the same receiver returns just what arrived since.
    while (auto event = rx.try_recv()) {
        if (auto* notice = std::get_if<engine::NoticeEvent>(&*event)) {
            out.push_back("notice " + std::to_string(notice->level) + " " + notice->text);
        } else if (std::holds_alternative<engine::DevicesChangedEvent>(*event)) {
            out.push_back("devices changed");
        } else {
            out.push_back("other");
        }
    }
    return out;
}

std::vector<std::string> records_of(test_support::RecordedLog& log, Level level) {
    std::vector<std::string> out;
    for (const auto& line : log->lines()) {
        // Lines logged under other targets, such as those of the playback code, are left out, so
        // the exact comparisons below hold whatever else the rig logs.
        if (line.target == log_target && line.level == level) out.push_back(line.text);
    }
    return out;
}

TEST(DeviceChanges, DescribesADeviceWithItsInterfaceWhenThereIsOne) {
    EXPECT_EQ(device_description({"wasapi:sink1", "Speakers", std::nullopt}), "Speakers (wasapi:sink1)");
    EXPECT_EQ(device_description({"wasapi:sink1", "Speakers", "USB Audio"}), "Speakers - USB Audio (wasapi:sink1)");
}

TEST(DeviceChanges, EachKindLogsAndSendsItsOwnMessagesInOrder) {
    struct Case {
        DeviceEventKind kind;
        std::string record;
        std::vector<std::string> messages;
    };
    const DeviceInfo device{"wasapi:usb", "USB Speakers", "USB Audio"};
    // The log record carries the full description with interface and id, while the notice shows
    // the name alone. A changed default input is logged but sends nothing. A changed default
    // output sends a notice without "devices changed", because the set of devices is still the
    // same.
    const Case cases[] = {
        {DeviceEventKind::Connected, "audio device connected: USB Speakers - USB Audio (wasapi:usb)",
         {"notice 0 Audio device connected: USB Speakers", "devices changed"}},
        {DeviceEventKind::Disconnected, "audio device disconnected: USB Speakers - USB Audio (wasapi:usb)",
         {"notice 1 Audio device disconnected: USB Speakers", "devices changed"}},
        {DeviceEventKind::DefaultInputChanged, "default input changed: USB Speakers - USB Audio (wasapi:usb)", {}},
        {DeviceEventKind::DefaultOutputChanged, "default output changed: USB Speakers - USB Audio (wasapi:usb)",
         {"notice 0 System default output changed: USB Speakers"}},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        playback_test::Rig rig;
        auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
        auto handle = rig.executor().spawn(handle_device_event(DeviceEvent{c.kind, device}, tx, rig.manager));
        // The handler is a task on the rig's executor and makes progress while the rig is driven.
        // The assertion after it catches a handler that did not finish before drive gave up.
        rig.drive([&] { return handle.is_finished(); });
        ASSERT_TRUE(handle.is_finished());
        EXPECT_EQ(records_of(log, Level::Info), std::vector<std::string>{c.record}) << c.record;
        EXPECT_EQ(drain(rx), c.messages) << c.record;
    }
}

TEST(DeviceChanges, AVanishedDeviceLosesEveryStreamOnItAndItsTracksMoveToTheirBackups) {
    test_support::RecordedLog log;
    playback_test::Rig rig;
    auto& a = rig.add_device("A");
    rig.add_device("B");
    rig.add_device("C");
    // The backup is set before the cue plays, so playing "covered" also starts a twin on B and
    // registers a backup pair. "bare" plays on C, which has no backup, and that difference decides
    // what happens to each track below.
    rig.output("A").backup = "out-B";
    rig.add_cue("covered", {rig.audio_track("t1", "A", 5.0)});
    rig.add_cue("bare", {rig.audio_track("t2", "C", 5.0)});
    rig.play(0);
    rig.play(1);
    ASSERT_EQ(rig.manager.backup_pairs.size(), 1u);
    ASSERT_FALSE(rig.manager.guarded_tracks.empty());
    // A second stream asking for the same device (a link session opened under another key).
    auto second = std::make_unique<playback::AudioMultiplex>();
    second->device = "wasapi:A";
    // Each stream has its own error flag. The test keeps shared copies of both flags, because the
    // streams leave the map during the clean-up and could not be reached through it afterwards.
    second->stream_error = std::make_shared<std::atomic<bool>>(false);
    const auto second_error = second->stream_error;
    rig.manager.multiplexes["Orrin Link-A"] = std::move(second);
    const auto first_error = rig.manager.multiplexes.at(a.key)->stream_error;

    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    // The event names the device by its id, wasapi:A. Both streams carry that id although they sit
    // in the map under different keys, so a clean-up that looked up one key would leave the second
    // stream behind.
    auto handle = rig.executor().spawn(
        handle_device_event(DeviceEvent{DeviceEventKind::Disconnected, {"wasapi:A", "A", std::nullopt}}, tx, rig.manager));
    rig.drive([&] { return handle.is_finished(); });

    EXPECT_FALSE(rig.manager.multiplexes.contains(a.key));
    EXPECT_FALSE(rig.manager.multiplexes.contains("Orrin Link-A"));
    EXPECT_FALSE(rig.manager.delivered_routing.contains(a.key));
    EXPECT_TRUE(rig.manager.multiplexes.contains(playback::device_key("WASAPI", "wasapi:B")));
    EXPECT_TRUE(first_error->load());
    EXPECT_TRUE(second_error->load()) << "whoever still holds a removed stream sees it dead";
    // One retired stream for each of the two that were on A. They are handed over for disposal and
    // not just erased from the map.
    EXPECT_EQ(rig.retired.size(), 2u);
    EXPECT_TRUE(rig.manager.backup_pairs.at(0).ramped) << "the twin on B took over";
    EXPECT_TRUE(log->contains(Level::Info, "primary output died, ramping up backup track"));
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"notice 1 Audio device disconnected: A", "devices changed"}));

    // The other device's track is untouched; C vanishing stops it, having no backup.
    const auto bare = rig.manager.guarded_tracks.back().track.lock();
    // Holding the track here keeps its finished flag readable after the device clean-up below has
    // let go of it.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->finished.load(), 0);
    // The clean-up expects the playback lock to be held, hence the call inside locked. It returns
    // the number of streams it removed: C had one. Its track has no twin to ramp up, so finished
    // goes from 0 to 1.
    rig.locked([&] { EXPECT_EQ(forget_disconnected_device(rig.manager, "wasapi:C"), 1u); });
    EXPECT_EQ(bare->finished.load(), 1);
}

TEST(DeviceChanges, ADeviceNoStreamUsesStillRunsTheSweepAndMatchesItsIdExactly) {
    playback_test::Rig rig;
    rig.add_device("A");
    rig.add_cue("c", {rig.audio_track("t", "A", 5.0)});
    rig.play(0);
    const auto track = rig.manager.guarded_tracks.back().track.lock();
    ASSERT_TRUE(track);
    // Gone on its own (a stall), not yet swept: the unrelated device's event sweeps it.
    rig.manager.multiplexes.at(playback::device_key("WASAPI", "wasapi:A"))->stream_error->store(true);
    // The ids differ from wasapi:A in letter case, a trailing space, the host prefix or the device
    // letter, and none may match. Each call returns 0, yet the first already sweeps the track
    // whose stream has its error flag set.
    for (const char* other : {"wasapi:a", "wasapi:A ", "asio:A", "wasapi:B"}) {
        rig.locked([&] { EXPECT_EQ(forget_disconnected_device(rig.manager, other), 0u) << other; });
    }
    // A sweep marks the track as finished but does not retire the stalled stream, since the event
    // was about another device.
    EXPECT_TRUE(rig.retired.empty());
    EXPECT_EQ(track->finished.load(), 1);
}

// A watcher whose events the test sends.
struct ScriptedWatcher {
    // Optional so that a test can destroy the sender with reset, which closes the channel and ends
    // the listening task.
    std::optional<runtime::mpsc::UnboundedSender<DeviceEvent>> events;
    WatcherStart start;
    int starts = 0;

    ScriptedWatcher() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<DeviceEvent>();
        events.emplace(std::move(tx));
        // The receiver sits behind a shared pointer so that the start function holding it can be
        // copied.
        auto receiver = std::make_shared<runtime::mpsc::Receiver<DeviceEvent>>(std::move(rx));
        // The function captures this to count its calls, so a ScriptedWatcher must stay where it
        // was built. It can serve one start: the receiver is moved into the handle, and a second
        // call would hand out an emptied one.
        start = [this, receiver]() -> core::expected<audio_watcher::WatcherHandle, audio_watcher::WatcherError> {
            ++starts;
            return audio_watcher::WatcherHandle{std::move(*receiver), {}, nullptr};
        };
    }
};

TEST(DeviceChanges, TheTaskListensUntilTheWatcherEndsAndHandlesEventsInArrivalOrder) {
    test_support::RecordedLog log;
    playback_test::Rig rig;
    ScriptedWatcher watcher;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    auto task = rig.executor().spawn(device_watcher_hook(watcher.start, tx, rig.manager));
    // The unbounded channel keeps all three events until the task reads them, so their arrival
    // order is fixed whenever the task begins to listen.
    watcher.events->send({DeviceEventKind::Connected, {"wasapi:x", "X", std::nullopt}});
    watcher.events->send({DeviceEventKind::DefaultInputChanged, {"wasapi:mic", "Mic", std::nullopt}});
    watcher.events->send({DeviceEventKind::Disconnected, {"wasapi:x", "X", std::nullopt}});
    std::vector<std::string> sent;
    // Each drain empties the channel, so the messages are gathered in sent across the calls. Four
    // are due: two for the connect, none for the default input and two for the disconnect.
    // Stopping when the task finishes avoids waiting for messages that can no longer come.
    rig.drive([&] {
        for (auto& message : drain(rx)) sent.push_back(std::move(message));
        return sent.size() >= 4 || task.is_finished();
    });
    rig.settle();
    EXPECT_FALSE(task.is_finished()) << "still listening";
    EXPECT_EQ(sent, (std::vector<std::string>{"notice 0 Audio device connected: X", "devices changed",
                                              "notice 1 Audio device disconnected: X", "devices changed"}));

    watcher.events.reset();  // the watcher's channel closes
    rig.drive([&] { return task.is_finished(); });
    EXPECT_TRUE(task.is_finished());
    EXPECT_EQ(watcher.starts, 1);
    // The input change shows up here between the two others although it sent no message, which
    // proves that it was handled in its turn.
    EXPECT_EQ(records_of(log, Level::Info),
              (std::vector<std::string>{"Listening for audio device changes...", "audio device connected: X (wasapi:x)",
                                        "default input changed: Mic (wasapi:mic)",
                                        "audio device disconnected: X (wasapi:x)"}));
    EXPECT_TRUE(records_of(log, Level::Error).empty());
}

TEST(DeviceChanges, AWatcherThatDoesNotStartIsOneErrorAndAFailingStartIsReportedByTheHook) {
    using audio_watcher::WatcherError;
    struct Case {
        const char* name;
        WatcherStart start;
        std::string error;
    };
    // The first two starts return an error and give the "Failed to start" record with the reason.
    // The third throws, and the hook turns that into a record of its own, with a fixed text in
    // place of the exception's "no thread".
    const Case cases[] = {
        {"refused",
         [] { return core::unexpected(WatcherError{WatcherError::Kind::ServerUnavailable, "Connection refused"}); },
         "Failed to start audio device watcher: sound server unavailable: Connection refused"},
        {"thread ended", [] { return core::unexpected(WatcherError{WatcherError::Kind::ThreadEnded, {}}); },
         "Failed to start audio device watcher: audio watcher thread ended before it was ready"},
        {"start threw",
         []() -> core::expected<audio_watcher::WatcherHandle, WatcherError> { throw std::runtime_error("no thread"); },
         "Audio watcher task panicked: the watcher's start failed"},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        playback_test::Rig rig;
        auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
        auto task = rig.executor().spawn(device_watcher_hook(c.start, tx, rig.manager));
        rig.drive([&] { return task.is_finished(); });
        EXPECT_TRUE(task.is_finished()) << c.name;
        EXPECT_EQ(records_of(log, Level::Error), std::vector<std::string>{c.error}) << c.name;
        // "Listening for audio device changes..." is logged at Info, so an empty list shows that
        // it is not announced before the watcher has started.
        EXPECT_TRUE(records_of(log, Level::Info).empty()) << c.name;
        EXPECT_TRUE(drain(rx).empty()) << c.name;
    }
}

}  // namespace
}  // namespace tolvane::ui::windows::main
