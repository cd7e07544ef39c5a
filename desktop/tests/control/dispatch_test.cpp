// g++ 12 reports tables of command variants as maybe-uninitialized (a false positive inside
// std::variant's move constructor).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include "control_harness.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/dispatch.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/settings/settings_file.hpp"
#include "runtime/testing.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
using namespace tolvane::engine;

// Goes out as 90 3C 7F: status 0x90 with channel 1 counted from zero in its low half, note 60 =
// 0x3C, velocity 127 = 0x7F.
const ControlCommand note_on = MidiCommand{MidiNoteOn{1, 60, 127}};

// The switch is a global that outlives each test. Setting it at both ends gives the test a known
// start and puts it back for the next one, even when an ASSERT returns early.
struct SwitchOn {
    SwitchOn() { settings::control_devices_enabled_flag = true; }
    ~SwitchOn() { settings::control_devices_enabled_flag = true; }
};

// Records the jobs a timer starts, and ends them when told.
class RecordingSender final : public ctl::ControlSender {
public:
    // The test holds the sender `ended`, so a job lasts until the test answers, and `signal` shows
    // whether the timer has called the job off.
    struct Job {
        std::string device_ref;
        runtime::CancellationToken signal;
        runtime::oneshot::Sender<bool> ended;
    };
    std::vector<Job> jobs;
    void start_send_job(std::string device_ref, std::optional<ControlDeviceKind>, ControlCommand,
                        runtime::CancellationToken signal, runtime::oneshot::Sender<bool> ended) override {
        jobs.push_back({std::move(device_ref), std::move(signal), std::move(ended)});
    }
};

// The clock stands before the executor because the executor is built on it and members are built
// in this order. UI time moves by advance() alone, so a due time can be tested to the millisecond.
struct UiFixture {
    runtime::ManualClock clock;
    runtime::UiExecutor ui{clock};
    void advance(runtime::Duration d) { runtime::testing::advance(ui, clock, d); }
};

TEST(ControlTimer, FiresAtItsInstantAndHoldsTheJobsSignalUntilItEnds) {
    UiFixture f;
    RecordingSender sender;
    auto handle = f.ui.spawn(ctl::control_track_timer(sender, "midi-out", std::nullopt, note_on, f.clock.now() + 2s));
    f.advance(1999ms);
    EXPECT_TRUE(sender.jobs.empty());
    f.advance(1ms);
    ASSERT_EQ(sender.jobs.size(), 1u);
    EXPECT_FALSE(sender.jobs[0].signal.is_cancelled());
    EXPECT_FALSE(handle.is_finished()) << "the timer waits for its job";
    sender.jobs[0].ended.send(true);
    // The answer only makes the timer ready; run_ready() lets it go on to its end, where its guard
    // cancels the signal.
    f.ui.run_ready();
    EXPECT_TRUE(handle.is_finished());
    EXPECT_TRUE(sender.jobs[0].signal.is_cancelled()) << "the guard sets the signal at the timer's end";
}

TEST(ControlTimer, StopBeforeTheInstantSendsNothingAndAPastInstantFiresAtOnce) {
    UiFixture f;
    RecordingSender sender;
    auto stopped = f.ui.spawn(ctl::control_track_timer(sender, "early", std::nullopt, note_on, f.clock.now() + 2s));
    f.advance(1s);
    stopped.abort();
    // 1 s plus 5 s is well past the 2 s mark, so a timer that survived the abort would have
    // started its job.
    f.advance(5s);
    EXPECT_TRUE(sender.jobs.empty());

    auto late = f.ui.spawn(ctl::control_track_timer(sender, "late", std::nullopt, note_on, f.clock.now() - 1s));
    f.ui.run_ready();
    ASSERT_EQ(sender.jobs.size(), 1u);
    EXPECT_EQ(sender.jobs[0].device_ref, "late");
    late.abort();  // the cue stops while the job runs: the job is told through its signal
    EXPECT_TRUE(sender.jobs[0].signal.is_cancelled());
}

TEST(ControlTimer, EndToEndOnTheEngine) {
    SwitchOn on;
    UiFixture f;
    Harness h;
    auto sender = ctl::make_engine_control_sender(h.env);
    auto handle = f.ui.spawn(ctl::control_track_timer(*sender, "midi-out", std::nullopt, note_on, f.clock.now() + 2s));
    f.advance(1999ms);
    // The engine's threads run on real time. The pause gives a message sent too early the chance
    // to show up before the check.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(h.midi.sent().empty());
    f.advance(1ms);
    // The job ends on an engine thread, but the timer goes on only when the UI executor is run, so
    // each poll runs it.
    ASSERT_TRUE(wait_until([&] {
        f.ui.run_ready();
        return handle.is_finished();
    }));
    ASSERT_EQ(h.midi.sent().size(), 1u);
    EXPECT_EQ(h.midi.sent()[0].second, (Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_EQ(h.logged(Level::Info, "MIDI: sent [90, 3C, 7F] to \"midi-out\""), 1u);
}

TEST(ControlTimer, StopDuringACustomDurationWaitSendsTheSecondTextAtOnce) {
    SwitchOn on;
    UiFixture f;
    Harness h;
    FakeUdpDevice console;
    auto sender = ctl::make_engine_control_sender(h.env);
    const ControlDeviceKind ma3 = DeviceGrandMA3{"127.0.0.1", std::to_string(console.port())};
    // The second text is due 60 s after the first, far beyond what this test waits, so its arrival
    // within 2 s of the abort comes from the stop.
    const ControlCommand timed =
        GrandMaCommand{GrandMaCustomDuration{"Go+ Exec 1", "Off Exec 1", core::Duration::from_secs(60)}};
    auto handle = f.ui.spawn(ctl::control_track_timer(*sender, "ma3", ma3, timed, f.clock.now()));
    f.ui.run_ready();
    ASSERT_TRUE(wait_until([&] { return console.count(osc::osc_cmd_message("Go+ Exec 1")) == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(console.count(osc::osc_cmd_message("Off Exec 1")), 0u);
    // Ending the timer cancels the job's signal; the job, still in its wait on the engine, then
    // sends the second text at once instead of dropping it.
    handle.abort();
    EXPECT_TRUE(wait_until([&] { return console.count(osc::osc_cmd_message("Off Exec 1")) == 1; }, 2s));
}

TEST(ControlTimer, RefusedFirstTextSendsNoSecond) {
    SwitchOn on;
    UiFixture f;
    Harness h;
    auto sender = ctl::make_engine_control_sender(h.env);
    const ControlCommand timed = GrandMaCommand{GrandMaCustomDuration{"A", "B", core::Duration::from_secs(60)}};
    // With no device kind the first text is refused. wait_until gives up after 5 s, so the timer
    // finishing in time shows that the 60 s wait was skipped.
    auto handle = f.ui.spawn(ctl::control_track_timer(*sender, "gone", std::nullopt, timed, f.clock.now()));
    ASSERT_TRUE(wait_until([&] {
        f.ui.run_ready();
        return handle.is_finished();
    }));
    EXPECT_EQ(h.logged(Level::Warn, R"(control command not sent, device "gone" is missing or of another type: )"
                                    R"(GrandMa(CustomDuration { text: "A", text2: "B", duration: 60s }))"),
              1u);
}

TEST(ControlTimer, SwitchOffLogsTheInfoLineOnly) {
    // Declared first and so destroyed last: the switch goes back on after the harness has shut its
    // engine down.
    SwitchOn restore;
    settings::control_devices_enabled_flag = false;
    UiFixture f;
    Harness h;
    auto sender = ctl::make_engine_control_sender(h.env);
    auto handle = f.ui.spawn(ctl::control_track_timer(*sender, "midi-out", std::nullopt, note_on, f.clock.now()));
    ASSERT_TRUE(wait_until([&] {
        f.ui.run_ready();
        return handle.is_finished();
    }));
    // The fake output records each message whatever the device id, so an empty record means that
    // it was not called.
    EXPECT_TRUE(h.midi.sent().empty());
    const auto lines = h.log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "control devices disabled, command not sent: Midi(NoteOn { channel: 1, note: 60, velocity: 127 })");
}

// Runs one send job to its end.
void run_job(ctl::ControlSender& sender, const std::string& ref, std::optional<ControlDeviceKind> kind,
             ControlCommand command) {
    // A job can end by answering or by dropping its sender; `closed` catches the second, so both
    // count as the end.
    auto [ended, job_end] = runtime::oneshot::channel<bool>();
    sender.start_send_job(ref, std::move(kind), std::move(command), runtime::CancellationToken(), std::move(ended));
    bool closed = false;
    ASSERT_TRUE(wait_until([&] { return job_end.try_recv(&closed).has_value() || closed; }));
}

TEST(ControlDispatch, EachSituationHasItsLogRecord) {
    SwitchOn on;
    Harness h;
    FakeUdpDevice osc_console;
    auto sender = ctl::make_engine_control_sender(h.env);
    const ControlDeviceKind wing = DeviceBehringerWing{"127.0.0.1", true};
    const ControlDeviceKind sq = DeviceAllenHeathSQ{"127.0.0.1", false};
    const ControlDeviceKind osc_none = DeviceOSC{"127.0.0.1", std::to_string(osc_console.port()), ConsoleModel::None, ""};
    // One command and the single record it must leave. `kind` is empty for a missing device and
    // for MIDI, which goes by `ref` alone.
    struct Row {
        std::optional<ControlDeviceKind> kind;
        ControlCommand command;
        std::string ref;
        Level level;
        std::string text;  // empty: nothing logged
    };
    const std::string osc_address = "127.0.0.1:" + std::to_string(osc_console.port());
    // For the Wing, "fx 5" fails as a command for want of the slash, while "/fx 5" passes that
    // check and is dropped because no connection task runs. The OSC row "/go 1" is sent without
    // such a task.
    const Row rows[] = {
        {osc_none, BehringerCommand{"/x 1"}, "d", Level::Warn,
         R"(control command not sent, device "d" is missing or of another type: Behringer(Custom("/x 1")))"},
        {wing, ControlAction{ActionNextSnapshot{}}, "d", Level::Warn,
         R"(control command not sent, device "d" is missing or of another type: Osc(NextSnapshot))"},
        {std::nullopt, SqCommand{SqScene{1}}, "d", Level::Warn,
         R"(control command not sent, device "d" is missing or of another type: AllenHeath(Scene(1)))"},
        {ControlDeviceKind{DeviceNone{}}, GrandMaCommand{GrandMaCustom{"Go"}}, "d", Level::Warn,
         R"(control command not sent, device "d" is missing or of another type: GrandMa(Custom("Go")))"},
        {wing, BehringerCommand{"fx 5"}, "d", Level::Warn, R"(Wing: not a valid OSC command, not sent: "fx 5")"},
        {wing, BehringerCommand{"/fx 5"}, "d", Level::Warn, R"(control command dropped: no live connection task for device "d")"},
        {sq, SqCommand{SqScene{301}}, "d", Level::Warn, "SQ: invalid command, not sent: Scene(301)"},
        {sq, SqCommand{SqMidi{" "}}, "d", Level::Warn, R"(SQ: invalid command, not sent: Midi(" "))"},
        {osc_none, ControlAction{ActionSnapshot{3}}, "d", Level::Warn,
         "OSC: not a valid command for preset None, not sent: Snapshot(3)"},
        {osc_none, ControlAction{ActionCustom{"no slash"}}, "d", Level::Warn,
         R"(OSC: not a valid command for preset None, not sent: Custom("no slash"))"},
        {osc_none, ControlAction{ActionCustom{"/go 1"}}, "d", Level::Info, "OSC: sending \"/go 1\" to " + osc_address},
        {std::nullopt, note_on, "midi-out", Level::Info, R"(MIDI: sent [90, 3C, 7F] to "midi-out")"},
        {std::nullopt, note_on, "nobody", Level::Warn,
         R"(MIDI: device "nobody" missing or not connected, not sent: NoteOn { channel: 1, note: 60, velocity: 127 })"},
        {std::nullopt, MidiCommand{MidiCustom{"zz"}}, "midi-out", Level::Warn, R"(MIDI: invalid message, not sent: Custom("zz"))"},
        {wing, std::monostate{}, "d", Level::Info, ""},
    };
    for (const auto& row : rows) {
        // The log grows over the rows, so each is judged by what it adds. run_job() waits for the
        // job's end, so the record is in before the lines are read.
        const std::size_t before = h.log->lines().size();
        run_job(*sender, row.ref, row.kind, row.command);
        const auto lines = h.log->lines();
        if (row.text.empty()) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        // Must stop here on a mismatch: back() on an empty list would be undefined.
        ASSERT_EQ(lines.size(), before + 1) << row.text;
        EXPECT_EQ(lines.back().level, row.level) << row.text;
        EXPECT_EQ(lines.back().text, row.text);
    }
    // The datagram may arrive after its log record, so this polls where the rows above read the
    // log directly.
    EXPECT_TRUE(wait_until([&] { return osc_console.count(*osc::osc_message_from_text("/go 1", false)) == 1; }));
}

TEST(ControlDispatch, DigicoActionsUseBooleansAndReachTheLiveConnection) {
    SwitchOn on;
    Harness h;
    FakeUdpDevice console;
    auto sender = ctl::make_engine_control_sender(h.env);
    runtime::CancellationToken token;
    ctl::start_osc_connection(h.env, "digico", console.address(), token);
    // The first keepalive shows that the task is up, so the command can find its live connection.
    ASSERT_TRUE(wait_until([&] { return console.count(osc::osc_keepalive_bundle()) >= 1; }));
    // Mute on channel 3 becomes "/channel/3/mute true". The expected bytes are built with the
    // second argument true, where the "/go 1" check above passes false, so the value is compared
    // as a boolean.
    run_job(*sender, "digico", ControlDeviceKind{DeviceOSC{"127.0.0.1", std::to_string(console.port()), ConsoleModel::DigicoS, ""}},
            ControlAction{ActionMute{3, true}});
    EXPECT_TRUE(wait_until([&] { return console.count(*osc::osc_message_from_text("/channel/3/mute true", true)) == 1; }));
    token.cancel();
}

}  // namespace
}  // namespace control_test
