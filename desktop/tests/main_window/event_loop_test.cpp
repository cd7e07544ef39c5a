/*
 * Sends single events through the main window's dispatch on a test desk and checks what comes out:
 * playback commands, the selection, notices, alerts, cues and log lines. Triggers pass an age
 * limit, the control-devices switch and the pad view before they act, while stops are exempt from
 * the age limit. Selection moves from consoles are summed per frame. Requests from other windows,
 * remote actions and arriving files follow, and these may finish later on the executor or the
 * blocking pool, so their tests settle or poll before they look.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "engine/export/store_job_host.hpp"
#include "engine/midi/midi_devices.hpp"
#include "main_window_harness.hpp"
#include "support/bad_audio_files.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_folder.hpp"
#include "support/wait_for.hpp"
#include "ui/windows/main/log_target.hpp"

namespace main_window_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Level = core::log::Level;
namespace action = playback_action;

// The lines the main window's code logged.
std::vector<test_support::RecordingSink::Line> main_window_lines(test_support::RecordedLog& log) {
    std::vector<test_support::RecordingSink::Line> lines;
    for (auto& line : log->lines()) {
        // Other code logs into the same sink, so the lines are filtered by target before the tests
        // count them.
        if (line.target == ui::log_target) lines.push_back(line);
    }
    return lines;
}

// Cues a #1, b #3, c #7, d #7; b (index 1) selected.
void four_cues(Desk& desk) {
    // Two cues share number 7 to show that a note picks the first of them. Selecting b leaves room
    // on both sides, so a next (2) and a previous (0) can be told apart from no move (1).
    desk.h.set_cues({numbered_cue("a", 1), numbered_cue("b", 3), numbered_cue("c", 7), numbered_cue("d", 7)});
    desk.store().selected_index().write(1);
}

GoTrackEvent go_track(GoAction action, std::string target, runtime::TimePoint sent_at) {
    GoTrackEvent event;
    event.action = action;
    event.target = std::move(target);
    event.sent_at = sent_at;
    return event;
}

TEST(EventLoop, TriggersByAgeControlDevicesAndPadView) {
    using Make = std::function<MainWindowEvent(runtime::TimePoint now)>;
    // The table is built before any desk exists, so an event is given as a function that stamps it
    // relative to the desk's clock reading at the time of dispatch.
    struct Case {
        const char* name;
        Make event;
        bool control_devices = true;
        bool pad_view = false;
        std::string playback;       // what reached the playback port
        std::uint64_t selected = 1;  // the selection afterwards
        std::optional<Level> level;  // the one line logged, if any
        std::string line;
    };
    // A negative age puts the stamp after the clock reading: with -500 ms it is now plus 500 ms,
    // and the event must count as new.
    const auto ago = [](runtime::TimePoint now, runtime::Duration age) { return now - age; };
    // The returned function outlives this call, so it captures the command and the age by value.
    // The same holds for the three helpers below.
    const auto mmc = [&](TransportCommand command, runtime::Duration age) -> Make {
        return [=](runtime::TimePoint now) { return TransportCommandEvent{command, ago(now, age)}; };
    };
    const auto osc = [&](PlaybackAction command, runtime::Duration age) -> Make {
        return [=](runtime::TimePoint now) { return PlaybackActionEvent{command, ago(now, age)}; };
    };
    const auto note = [&](std::uint32_t number, runtime::Duration age) -> Make {
        return [=](runtime::TimePoint now) { return CueNoteEvent{number, ago(now, age)}; };
    };
    // The target is c while b is selected, so "play c" shows that the event's own target was used
    // and not the selection.
    const auto go = [&](GoAction what, runtime::Duration age) -> Make {
        return [=](runtime::TimePoint now) { return go_track(what, "c", ago(now, age)); };
    };
    const runtime::Duration fresh{};
    const char* stale_2_5 = "trigger queued 2.5s ago, dropped as stale (UI was stalled)";
    const char* stale_3 = "trigger queued 3s ago, dropped as stale (UI was stalled)";
    // The limit is 2 s inclusive: exactly 2 s is carried out, 2.5 s is dropped. It applies to
    // play, select, next, previous and notes but not to stops, since a late stop is still wanted.
    // MMC play moves the selection on after playing, while an OSC go leaves it. With control
    // devices off the MMC and OSC commands log that they were ignored, but a MIDI note is dropped
    // silently.
    const Case cases[] = {
        {"go track play 2.5 s old is dropped", go(GoAction::PlayCue, milliseconds(2500)), true, false, "", 1,
         Level::Warn, stale_2_5},
        {"go track play exactly 2 s old is carried out", go(GoAction::PlayCue, seconds(2)), true, false, "play c", 1, std::nullopt, ""},
        {"go track stop is never too old", go(GoAction::StopCue, seconds(10)), true, false, "stop c", 1, std::nullopt, ""},
        {"go track select 3 s old is dropped", go(GoAction::SelectCue, seconds(3)), true, false, "", 1, Level::Warn,
         stale_3},
        {"go track select", go(GoAction::SelectCue, fresh), true, false, "", 2, std::nullopt, ""},
        {"a trigger stamped after the clock reading counts as new",
         go(GoAction::PlayCue, -milliseconds(500)), true, false, "play c", 1, std::nullopt, ""},
        {"MMC play: the selected cue, and the selection moves on", mmc(TransportCommand::Play, fresh), true, false,
         "play b", 2, std::nullopt, ""},
        {"MMC stop is never too old", mmc(TransportCommand::Stop, seconds(10)), true, false, "stop-all", 1, std::nullopt, ""},
        {"MMC next", mmc(TransportCommand::Next, fresh), true, false, "", 2, std::nullopt, ""},
        {"MMC previous", mmc(TransportCommand::Previous, fresh), true, false, "", 0, std::nullopt, ""},
        {"MMC next 3 s old is dropped", mmc(TransportCommand::Next, seconds(3)), true, false, "", 1, Level::Warn,
         stale_3},
        {"MMC play in the pad view", mmc(TransportCommand::Play, fresh), true, true, "", 1, Level::Info,
         "pad view, MMC Play ignored"},
        {"MMC stop in the pad view still stops", mmc(TransportCommand::Stop, fresh), true, true, "stop-all", 1, std::nullopt, ""},
        {"MMC play with control devices off", mmc(TransportCommand::Play, fresh), false, false, "", 1, Level::Info,
         "control devices disabled, Play ignored"},
        {"MMC stop with control devices off", mmc(TransportCommand::Stop, fresh), false, false, "", 1, Level::Info,
         "control devices disabled, Stop ignored"},
        {"MIDI note 7 plays the first cue numbered 7; the selection stays", note(7, fresh), true, false, "play c", 1, std::nullopt, ""},
        {"MIDI note with no such cue", note(12, fresh), true, false, "", 1, Level::Info, "midi: no cue number 12"},
        {"MIDI note with control devices off", note(7, fresh), false, false, "", 1, std::nullopt, ""},
        {"MIDI note 2.5 s old is dropped", note(7, milliseconds(2500)), true, false, "", 1, Level::Warn, stale_2_5},
        {"OSC go", osc(action::Go{}, fresh), true, false, "play b", 1, std::nullopt, ""},
        {"OSC go 3 s old is dropped", osc(action::Go{}, seconds(3)), true, false, "", 1, Level::Warn, stale_3},
        {"OSC previous 3 s old is dropped", osc(action::Previous{}, seconds(3)), true, false, "", 1, Level::Warn,
         stale_3},
        {"OSC stop all is never too old", osc(action::StopAll{}, seconds(10)), true, false, "stop-all", 1, std::nullopt, ""},
        {"OSC stop 7 is never too old", osc(action::Stop{7}, seconds(10)), true, false, "stop c", 1, std::nullopt, ""},
        {"OSC stop all with control devices off", osc(action::StopAll{}, fresh), false, false, "", 1, Level::Info,
         "control devices disabled, OSC StopAll ignored"},
        {"OSC go 3 with control devices off", osc(action::Go{3}, fresh), false, false, "", 1, Level::Info,
         "control devices disabled, OSC Go(Some(3)) ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch, the log and the desk are made anew for each case, so no selection, log line
        // or switch setting carries over to the next one.
        ControlDevicesFlag flag(c.control_devices);
        test_support::RecordedLog log;
        Desk desk;
        four_cues(desk);
        desk.store().settings().update([&](settings::Settings& s) { s.pad_view = c.pad_view; });
        desk.dispatch(c.event(desk.now()));
        EXPECT_EQ(desk.playback(), c.playback);
        EXPECT_EQ(desk.store().selected_index().peek(), c.selected);
        const auto lines = main_window_lines(log);
        if (c.level) {
            // Exactly one line is expected, so a trigger that is both dropped and reported a
            // second time fails here.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, *c.level);
            EXPECT_EQ(lines[0].text, c.line);
        } else {
            // The message is evaluated only when the check fails, and then there is at least one
            // line, so front() is not called on an empty list.
            EXPECT_TRUE(lines.empty()) << lines.front().text;
        }
    }
}

// Cues 0..19, every other one in group "g"; the first selected.
void twenty_cues(Desk& desk) {
    std::vector<Cue> cues;
    for (std::uint32_t i = 0; i < 20; ++i) {
        cues.push_back(numbered_cue("c" + std::to_string(i), i + 1));
        // Even indices form the group: 0, 2, 4 and so on up to 18. One step inside the group is
        // therefore two in the full list, and the group's last cue is not the show's last.
        if (i % 2 == 0) cues.back().group = "g";
    }
    desk.h.set_cues(std::move(cues));
    desk.store().selected_index().write(0);
}

// A console flooding next and previous moves the selection at most once a frame: the first move
// of a burst at once, the rest summed and carried out a frame after it, so that the page is
// never asked for more renders and scrolls than it draws.
TEST(EventLoop, ConsoleSelectionMovesAreSummedToOneAFrame) {
    // The first step of a burst is checked on its own, the rest through the selection and the
    // number of scrolls one frame later.
    struct Case {
        const char* name;
        std::string group;
        std::vector<std::int32_t> burst;  // steps within one frame (+1 next, -1 previous)
        std::uint64_t first;              // the selection at once
        std::uint64_t after_frame;        // a frame later
        std::size_t moves_after_first;    // moves carried out in that frame
    };
    const std::vector<std::int32_t> six_down(6, +1);
    std::vector<std::int32_t> down_up{+1};
    for (int i = 0; i < 50; ++i) down_up.push_back(+1);
    for (int i = 0; i < 50; ++i) down_up.push_back(-1);
    // Six nexts go from 0 to 1 at once, and the five left over add up to a move to 6. In the
    // second case 50 down and 50 up sum to 0, so there is no move and no scroll. In the group the
    // first step goes to 2 and five more group cues lead to 12. Sums past the end stop at 19, or
    // at 18 in the group.
    const Case cases[] = {
        {"six nexts: one at once, five summed", "", six_down, 1, 6, 1},
        {"as many down as up after the first: nothing more is moved", "", down_up, 1, 1, 0},
        {"past the end: the last cue", "", std::vector<std::int32_t>(60, +1), 1, 19, 1},
        {"in a group the sum counts the group's cues", "g", six_down, 2, 12, 1},
        {"in a group past its last cue: that cue", "g", std::vector<std::int32_t>(40, +1), 2, 18, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlDevicesFlag flag(true);
        Desk desk;
        twenty_cues(desk);
        // An empty group name stands for the full list, so next then steps through all twenty
        // cues.
        desk.store().active_group().write(c.group);
        // Each move carried out asks the page to scroll the list to the selection.
        const auto& scrolls = desk.h.main_window->page.scripts;
        std::size_t scrolls_after_first = 0;
        for (std::size_t i = 0; i < c.burst.size(); ++i) {
            // Taken just before the second step, so the scroll of the first move is left out of
            // the difference below. This needs bursts of at least two steps.
            if (i == 1) scrolls_after_first = scrolls.size();
            desk.dispatch(c.burst[i] > 0 ? MainWindowEvent{PlaybackActionEvent{action::Next{}, desk.now()}}
                                         : MainWindowEvent{PlaybackActionEvent{action::Previous{}, desk.now()}});
            if (i == 0) {
                EXPECT_EQ(desk.store().selected_index().peek(), c.first);
            }
        }
        // Lets one frame pass, after which the summed steps have been carried out as a single
        // move.
        desk.h.settle(ui::selection_move_frame);
        EXPECT_EQ(desk.store().selected_index().peek(), c.after_frame);
        EXPECT_EQ(scrolls.size() - scrolls_after_first, c.moves_after_first);
        // A frame later still, a move is carried out at once again: nothing waits.
        desk.h.settle(ui::selection_move_frame);
        // After the second frame without input the limiter is at rest. The smallest selection
        // reached here is 1, in the case whose steps cancel out, so a previous can still lower it.
        // It comes as an MMC command and must act within the dispatch itself, with no settling.
        const std::uint64_t before = desk.store().selected_index().peek();
        desk.dispatch(TransportCommandEvent{TransportCommand::Previous, desk.now()});
        EXPECT_LT(desk.store().selected_index().peek(), before);
    }
}

// The fraction is printed to the nanosecond with its trailing zeros removed: 2'000'000'001 ns
// keeps all nine digits, 12'250 ms becomes 12.25s, and whole seconds have no decimal point.
TEST(EventLoop, StaleAgeTexts) {
    EXPECT_EQ(ui::stale_age_text(milliseconds(2500)), "2.5s");
    EXPECT_EQ(ui::stale_age_text(seconds(3)), "3s");
    EXPECT_EQ(ui::stale_age_text(std::chrono::nanoseconds(2'000'000'001)), "2.000000001s");
    EXPECT_EQ(ui::stale_age_text(milliseconds(12'250)), "12.25s");
}

// A loop that stalled meets its whole backlog at once: each stale trigger is dropped, but the
// log gets a few lines and their count, not one line per trigger.
TEST(EventLoop, AStaleBacklogWritesAFewLinesAndACount) {
    test_support::RecordedLog log;
    Desk desk;
    four_cues(desk);
    // Every go is 3 s old and so over the limit. The empty playback record shows that limiting the
    // log lines lets none of the 5000 through.
    for (int i = 0; i < 5000; ++i) desk.dispatch(PlaybackActionEvent{action::Go{}, desk.now() - seconds(3)});
    EXPECT_EQ(desk.playback(), "");
    std::size_t stale = 0;
    for (const auto& line : main_window_lines(log))
        if (line.text.find("dropped as stale") != std::string::npos) ++stale;
    // Ten a second; the loop above may straddle the end of one second.
    EXPECT_GE(stale, 1u);
    // Allows ten lines and one count for each of two seconds, 22 in all, far below the 5000
    // triggers.
    EXPECT_LE(stale, 2u * 11u);
}

TEST(EventLoop, NoticesDeviceChangesAndSends) {
    Desk desk;
    // Level 2 is an error. A level outside the known range, here 9, is shown as an error too, so
    // the notice is not lost.
    desk.dispatch(NoticeEvent{2, "Audio device disconnected: Speakers"});
    desk.dispatch(NoticeEvent{9, "out of range is an error"});
    const auto& notes = desk.store().peek().notifications;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].level, NotificationLevel::Error);
    EXPECT_EQ(notes[0].text, "Audio device disconnected: Speakers");
    EXPECT_EQ(notes[1].level, NotificationLevel::Error);

    // The rescan flag is reached through a free function and not through the desk, so it may still
    // be set from earlier. Clearing it first ties the check below to this event, and the exchange
    // there leaves it cleared again.
    midi::midi_rescan_requested().store(false);
    desk.dispatch(DevicesChangedEvent{});
    EXPECT_EQ(desk.rescans, 1);
    EXPECT_TRUE(midi::midi_rescan_requested().exchange(false));

    desk.dispatch(SendProjectRequest{"secret", "192.168.1.20", 80, "Stage left"});
    ASSERT_EQ(desk.sends.size(), 1u);
    EXPECT_EQ(desk.sends[0].ip, "192.168.1.20");
    EXPECT_EQ(desk.sends[0].name, "Stage left");
}

TEST(EventLoop, ASendGoesToTheOneExportOrSendJob) {
    Desk desk;
    exporting::StoreJobHost jobs(desk.store());
    // Marks the host as busy, so the send must be refused with a notice instead of starting a
    // second job beside the running one.
    jobs.set_running_job(std::make_shared<exporting::JobProgress>());
    ui::EventLoopHooks hooks;
    hooks.send_project = ui::send_project_through(jobs);
    // The desk's own hook just records sends, so this test builds a context whose hook leads to
    // the real job host.
    const ui::EventLoopContext context{desk.store(), desk.alerts.lens(), desk.scope, hooks};
    ui::dispatch_main_window_event(context, SendProjectRequest{"", "127.0.0.1", 9, "Booth"}, desk.now());
    desk.h.settle();
    ASSERT_EQ(desk.store().peek().notifications.size(), 1u);
    EXPECT_EQ(desk.store().peek().notifications[0].text, "An export or send is already running.");
}

TEST(EventLoop, ProjectRequestsOfOtherWindowsWaitForNoOpenAlert) {
    Desk desk;
    // Stands in for a question the user has not answered yet. A new or open request would put its
    // own question in the same alert store and replace it, so both must leave the alert and the
    // focus alone.
    desk.alerts.lens().update([](AlertStore& a) {
        a.open = true;
        a.title = "Recover Changes";
    });
    desk.dispatch(NewProjectRequest{});
    desk.dispatch(OpenProjectRequest{});
    EXPECT_EQ(desk.focus_requests, 0);
    EXPECT_EQ(desk.alerts.peek().title, "Recover Changes") << "the open question stays";

    // Closing leaves the old title in the store, so the later check for "New Project" can pass
    // only if the new request wrote its own.
    desk.alerts.lens().update([](AlertStore& a) { a.open = false; });
    // With unsaved changes, and a saved text that differs, the request has to ask before it
    // replaces the project, which is what opens the alert.
    desk.store().field(&GlobalStore::unsaved_changes, StoreField::unsaved_changes).write(true);
    desk.store().field(&GlobalStore::saved_text, StoreField::saved_text).write("something else");
    desk.dispatch(NewProjectRequest{});
    // The count is 1 and not more, so the two requests made while the alert was open did not bring
    // the window forward later.
    EXPECT_EQ(desk.focus_requests, 1);
    EXPECT_TRUE(desk.alerts.peek().open);
    EXPECT_EQ(desk.alerts.peek().title, "New Project");
}

TEST(EventLoop, TrackChangeCarriesItsAnalysisFlags) {
    Desk desk;
    Cue cue = make_cue("c1");
    Track track;
    track.id = "t1";
    track.kind = AudioTrack{};
    cue.tracks.push_back(track);
    desk.h.set_cues({cue});
    std::vector<TrackAnalysisStart> started;
    // Replaces the analysis with a recorder, so the file names below need not exist and the flags
    // can be read back.
    desk.store().services().start_analysis = [&](const TrackAnalysisStart& s) { started.push_back(s); };

    TrackChangeEvent change{"c1", "t1", "/show/new.wav"};
    change.keep_settings = true;
    change.force = true;
    change.normalize_loudness = true;
    desk.dispatch(change);
    // The cue has no track with this id, so the change is ignored and the count stays at one.
    desk.dispatch(TrackChangeEvent{"c1", "gone", "/show/x.wav"});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].path, "/show/new.wav");
    EXPECT_TRUE(started[0].force);
    EXPECT_TRUE(started[0].normalize);
    // Trim was not set in the event, which shows that the flags are passed on one by one and do
    // not switch each other on.
    EXPECT_FALSE(started[0].trim);
}

TEST(EventLoop, RemotePlaysWhoseRequesterLeftAreDroppedOtherActionsStillRun) {
    Desk desk;
    desk.h.set_cues({make_cue("a")});
    // The requester is modelled by the receiving half of the reply channel. Moving it into a
    // block-local variable destroys it at the end of the block, so the sender finds that nobody is
    // waiting any more.
    auto [play_reply, play_wait] = runtime::oneshot::channel<bool>();
    { auto gone = std::move(play_wait); }
    desk.dispatch(RemoteActionRequest{remote_protocol::PlayCue{"a"},
                                      std::make_shared<runtime::oneshot::Sender<bool>>(std::move(play_reply))});
    auto [seek_reply, seek_wait] = runtime::oneshot::channel<bool>();
    { auto gone = std::move(seek_wait); }
    desk.dispatch(RemoteActionRequest{remote_protocol::SeekCue{"a", 0.5},
                                      std::make_shared<runtime::oneshot::Sender<bool>>(std::move(seek_reply))});
    // One check covers both the play and the seek: neither may reach playback once its requester
    // has left.
    EXPECT_EQ(desk.playback(), "");

    auto [stop_reply, stop_wait] = runtime::oneshot::channel<bool>();
    { auto gone = std::move(stop_wait); }
    desk.dispatch(RemoteActionRequest{remote_protocol::StopAll{},
                                      std::make_shared<runtime::oneshot::Sender<bool>>(std::move(stop_reply))});
    // A stop runs although its requester is gone as well, because silence is still wanted when the
    // connection is lost.
    EXPECT_EQ(desk.playback(), "stop-all");
}

TEST(EventLoop, DezuVodoArrivals) {
    struct Case {
        const char* name;
        remote_protocol::DezuVodoMode mode;
        std::vector<std::string> paths;  // in the upload folder
        std::vector<std::string> notifications;
        std::string line;  // the INFO record, empty for none
        std::size_t new_cues;
        std::size_t waiting_lists;
    };
    // Used both as an expected text and, further down, to tell which notice must be a warning.
    const std::string empty_refused =
        "Not added, no audio the desk can play: empty.wav (unsupported or unrecognized audio format)";
    // Project files are recognised by extension in any letter case. They get a notice each and do
    // not count as files to add, so three paths give "adding 2 file(s)". A bare ".tvproject" has
    // no name before the dot and is handled as an ordinary file. The logged number is taken before
    // the files are opened, the number in the notice afterwards: notes.txt is in the first but not
    // in the second. Multitrack makes no cue and leaves a waiting list.
    const Case cases[] = {
        {"a project file and two audio files as one cue",
         remote_protocol::DezuVodoMode::OneCue,
         {"Show.TVPROJECT", "a.wav", "b.wav"},
         {"DeZuVodo: project Show.TVPROJECT saved, open it with Open…", "DeZuVodo: 2 files added as one cue"},
         "dezuvodo: adding 2 file(s) as OneCue",
         1,
         0},
        {"a cue each",
         remote_protocol::DezuVodoMode::CuePerFile,
         {"a.wav", "b.wav", "notes.txt"},
         {"DeZuVodo: 2 files added, a cue each"},
         "dezuvodo: adding 3 file(s) as CuePerFile",
         2,
         0},
        {"a file named .tvproject is no project",
         remote_protocol::DezuVodoMode::Multitrack,
         {".tvproject"},
         {"DeZuVodo: multitrack with 1 file waiting, press Add Multitrack Cue to pick its outputs"},
         "dezuvodo: adding 1 file(s) as Multitrack",
         0,
         1},
        {"only project files",
         remote_protocol::DezuVodoMode::CuePerFile,
         {"one.tvproject", "two.tvProject"},
         {"DeZuVodo: project one.tvproject saved, open it with Open…",
          "DeZuVodo: project two.tvProject saved, open it with Open…"},
         "",
         0,
         0},
        {"an empty list", remote_protocol::DezuVodoMode::OneCue, {}, {}, "", 0, 0},
        {"a file with no audio is no cue",
         remote_protocol::DezuVodoMode::CuePerFile,
         {"a.wav", "empty.wav"},
         {empty_refused, "DeZuVodo: 1 file added, a cue each"},
         "dezuvodo: adding 2 file(s) as CuePerFile",
         1,
         0},
        {"no file with audio: no cue and no word of an add",
         remote_protocol::DezuVodoMode::OneCue,
         {"empty.wav"},
         {empty_refused},
         "dezuvodo: adding 1 file(s) as OneCue",
         0,
         0},
    };
    test_support::TempFolder uploads;
    test_support::write_wav(uploads / "a.wav", {});
    test_support::write_wav(uploads / "b.wav", {});
    // Opening the stream creates the file, and closing it at once leaves it with no bytes, so it
    // has an audio extension but no audio format.
    std::ofstream(uploads / "empty.wav").close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RecordedLog log;
        Desk desk;
        std::vector<std::string> paths;
        for (const auto& p : c.paths) paths.push_back((uploads / p).string());
        desk.dispatch(DezuVodoArrival{c.mode, paths});
        // The files are opened on the blocking pool before their cues are made.
        test_support::wait_for(
            [&] {
                // Each poll settles the desk, because the results from the blocking pool reach the
                // store through tasks that run there.
                desk.h.settle();
                return desk.store().peek().notifications.size() >= c.notifications.size();
            },
            "the add's notices");
        std::vector<std::string> texts;
        for (const auto& n : desk.store().peek().notifications) {
            // A refused file is a warning; every other notice here is plain information.
            EXPECT_EQ(n.level, n.text == empty_refused ? NotificationLevel::Warning : NotificationLevel::Info);
            texts.push_back(n.text);
        }
        // The order matters too: refusals and saved projects are reported ahead of the line that
        // sums up the add.
        EXPECT_EQ(texts, c.notifications);
        const auto lines = main_window_lines(log);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.line);
        }
        // A refused file must not leave an empty cue behind, so the number of cues is checked
        // apart from the notices.
        EXPECT_EQ(desk.store().cues().peek().size(), c.new_cues);
        EXPECT_EQ(desk.store().peek().pending_multitrack_files.size(), c.waiting_lists);
    }
}

// An add still opening its files when another comes: the cues follow the order the adds came in.
TEST(EventLoop, DezuVodoAddsBecomeCuesInTheOrderTheyCame) {
    Desk desk;
    std::promise<void> go;
    // A shared future can be copied, so the function stored in the services can keep its own copy.
    std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> first_opening{false};
    // Returning no value means that the file has no problem, so the paths need not exist on disk.
    // Opening "first" blocks until the test releases it, or for 10 s at most so that a failed test
    // does not hang. "second" passes straight through.
    desk.store().services().audio_file_problem = [&first_opening, released](const std::filesystem::path& p) {
        if (p.stem() == "first") {
            first_opening = true;
            (void)released.wait_for(seconds(10));
        }
        return std::optional<std::string>();
    };
    desk.dispatch(DezuVodoArrival{remote_protocol::DezuVodoMode::CuePerFile, {"/up/first.wav"}});
    // The second add is sent only when the first is known to be inside its file check. Otherwise
    // the two could finish in order by chance and prove nothing.
    ASSERT_TRUE(test_support::wait_for([&] { return first_opening.load(); }, "the first add's file to be opened"));
    desk.dispatch(DezuVodoArrival{remote_protocol::DezuVodoMode::CuePerFile, {"/up/second.wav"}});
    // Time for the second add to overtake, were it let.
    const auto until = std::chrono::steady_clock::now() + milliseconds(500);
    // Ends early if a cue appears, which can only be the second one overtaking, as the first is
    // still blocked. The comparison of names at the end then fails. When the order is kept, this
    // runs for the full 500 ms.
    while (desk.store().cues().peek().empty() && std::chrono::steady_clock::now() < until) {
        desk.h.settle();
        std::this_thread::sleep_for(milliseconds(1));
    }
    // Lets the first add finish its check, after which the cues of both can be made.
    go.set_value();
    test_support::wait_for(
        [&] {
            desk.h.settle();
            return desk.store().cues().peek().size() >= 2;
        },
        "the cues of both adds");
    std::vector<std::string> names;
    // The cues are named after their files without the extension, so the names show which add each
    // came from.
    for (const auto& cue : desk.store().cues().peek()) names.push_back(cue.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace main_window_test
