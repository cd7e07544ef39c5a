// The main window's tool bar on a real application store: the multitrack button and its badge,
// when the transport is enabled, the mode and view buttons and their flips, that writes the bar
// does not read render nothing, the add-cue clicks, the multitrack window's files, and the one
// "opening" mark of the Meters and Settings buttons (two quick clicks, a bar removed mid-open),
// Reset played, and the output-volume popup's meters and faders.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/time.hpp"
#include "state/state_harness.hpp"
#include "support/wait_for.hpp"
#include "ui/components/top_bar/top_bar.hpp"

namespace {

using namespace state_test;
using namespace std::chrono_literals;
namespace tb = tolvane::ui::components::top_bar;
using Node = reactive::TestDom::Node;

// Shared by the openers and the test. The two counters record openings that began, not ones that
// finished, because they go up before the openers' sleep.
struct OpenerLog {
    std::vector<std::pair<std::vector<std::filesystem::path>, bool>> multitrack;
    int meters = 0;
    int settings = 0;
};

// Openers that take a second (virtual) to make their window.
std::shared_ptr<const tb::TopBarOpeners> slow_openers(std::shared_ptr<OpenerLog> log) {
    tb::TopBarOpeners o;
    // Ends at once, unlike the two below, so a multitrack call is complete in the log without
    // advancing time. The flag is stored beside the files so a test can tell a waiting set from
    // files picked in the dialog.
    o.multitrack = [log](std::vector<std::filesystem::path> files, bool from_dezuvodo) -> runtime::Task<void> {
        log->multitrack.emplace_back(std::move(files), from_dezuvodo);
        co_return;
    };
    // A coroutine lambda's captures live in the lambda object and not in the coroutine's frame, so
    // the log is used before the suspension and not after it. The sleep holds the opening under
    // way until a test advances the renderer's time by a second.
    o.meters = [log]() -> runtime::Task<void> {
        ++log->meters;
        co_await runtime::sleep(1s);
    };
    o.settings = [log]() -> runtime::Task<void> {
        ++log->settings;
        co_await runtime::sleep(1s);
    };
    return std::make_shared<const tb::TopBarOpeners>(std::move(o));
}

// The bar inside a host that can remove it; counts the bar's own renders.
struct HostProps {
    tb::TopBarProps bar;
    reactive::Signal<bool> shown{true};
    // Held by pointer so that every copy of the props counts into the same number. The defaulted
    // comparison looks at the pointer, so a rising count does not make two props differ and cause
    // renders itself.
    std::shared_ptr<int> renders = std::make_shared<int>(0);
    friend bool operator==(const HostProps&, const HostProps&) = default;
};
// Calls the bar as a plain function and not as a child component, so what the bar reads belongs to
// this component and each render of the bar adds one here.
reactive::Element counted_bar(const HostProps& p) {
    ++*p.renders;
    return tb::top_bar(p.bar);
}
// Once the flag is false the bar's component is no longer in the tree, which unmounts it and drops
// the work it owns.
reactive::Element host(const HostProps& p) {
    if (!p.shown.read()) return reactive::el("div").build();
    return reactive::el("div").child(reactive::component(counted_bar, p)).build();
}

// The order of the members matters: props are built from the store and the log, so both come
// first. The renderer comes last and is therefore destroyed first, while the store and the pool it
// uses still exist.
struct Fixture {
    Harness h;
    std::shared_ptr<OpenerLog> log = std::make_shared<OpenerLog>();
    HostProps props{tb::TopBarProps{h.store.get(), slow_openers(log)}};
    std::unique_ptr<reactive::TestRenderer> r;

    Fixture() {
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, props));
        // File checks started by a click run on the harness's pool, so a test that needs their
        // result has to wait for it and then run the executor.
        r->executor().set_blocking_pool(&h.pool);
    }
    AppStore& store() { return *h.store; }

    // Finds a button by its exact tooltip, or returns null. A tooltip that contains a count has to
    // be given with the right count.
    const Node* button(const std::string& tooltip) const {
        for (const Node* b : r->dom().query_all("button")) {
            if (const std::string* title = b->attribute("title"); title && *title == tooltip) return b;
        }
        return nullptr;
    }
    // "plus", "layers toggled", "play disabled": the icon's file stem and the looks that differ.
    std::string looks(const std::string& tooltip) const {
        const Node* b = button(tooltip);
        if (!b) return "(none)";
        std::string src = *b->children.at(0)->attribute("src");
        // Keeps what follows the last slash, then cuts at the last hyphen, so only the final
        // hyphenated part is lost: alarm-clock-off-x.svg gives alarm-clock-off.
        src = src.substr(src.rfind('/') + 1);
        std::string out = src.substr(0, src.rfind('-'));
        // The spaces on both sides keep longer class names from matching, but also mean that the
        // class must stand between others in the attribute.
        if (b->attribute("class")->find(" toggled ") != std::string::npos) out += " toggled";
        if (b->attribute("disabled")) out += " disabled";
        return out;
    }
    void click(const std::string& tooltip) {
        const Node* b = button(tooltip);
        // The assertion leaves this helper only: a missing button fails the test without a null
        // access, and the caller carries on with its next line.
        ASSERT_NE(b, nullptr) << tooltip;
        r->dispatch(b->id, "click");
        r->render();
    }
    // Replaces the whole waiting list with this many sets of one file each, the oldest being
    // /up/set0.wav; zero empties it. Renders too, so callers see the result at once.
    void set_waiting(std::size_t sets) {
        std::vector<std::vector<std::filesystem::path>> waiting;
        for (std::size_t i = 0; i < sets; ++i) waiting.push_back({"/up/set" + std::to_string(i) + ".wav"});
        store().field(&GlobalStore::pending_multitrack_files, StoreField::pending_multitrack_files).write(waiting);
        r->render();
    }
};

TEST(TopBar, MultitrackButtonCountsWaitingSetsUncapped) {
    struct Case {
        std::size_t sets;
        const char* tooltip;
        const char* looks;
        const char* badge;  // outer HTML, empty: no badge
    };
    const Case cases[] = {
        {0, "Add multitrack cue", "layers", ""},
        {2, "Add multitrack cue from DeZuVodo (2 waiting)", "layers toggled", "<div class=\"notification-badge\">2</div>"},
        {120, "Add multitrack cue from DeZuVodo (120 waiting)", "layers toggled",
         "<div class=\"notification-badge\">120</div>"},
        {0, "Add multitrack cue", "layers", ""},  // and back
    };
    // One bar goes through all the cases, so the last row tests that the badge and the toggled
    // look go away again, not just that a new bar lacks them.
    Fixture f;
    for (const Case& c : cases) {
        f.set_waiting(c.sets);
        // Looking the button up by tooltip also checks the count in the text: with any other
        // number no button is found and the result is "(none)".
        EXPECT_EQ(f.looks(c.tooltip), c.looks) << c.sets;
        EXPECT_EQ(f.r->html_of(".notification-badge"), c.badge) << c.sets;
    }
}

// Selection 1 is cue b, which belongs to g1. The All tab does not check the selection, so even 99
// leaves the transport enabled, while a group tab needs a selected cue that it lists.
TEST(TopBar, TransportIsEnabledOnlyWhileTheSelectedCueIsListed) {
    struct Case {
        const char* name;
        bool pad_view;
        std::string group;
        std::uint64_t selected;
        bool enabled;
    };
    const Case cases[] = {
        {"list view, All tab", false, "", 1, true},
        {"All tab, selection past the end", false, "", 99, true},
        {"pad view", true, "", 1, false},
        {"group tab holding the selected cue", false, "g1", 1, true},
        {"group tab without it", false, "g2", 1, false},
        {"group tab, selection past the end", false, "g1", 99, false},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the pad view, group and selection of one case out of
        // the next.
        Fixture f;
        f.h.set_cues({make_cue("a", "g2"), make_cue("b", "g1"), make_cue("c", "g2")});
        f.store().settings().update([&](settings::Settings& s) { s.pad_view = c.pad_view; });
        f.store().active_group().write(c.group);
        f.store().selected_index().write(c.selected);
        f.r->render();
        const std::string suffix = c.enabled ? "" : " disabled";
        EXPECT_EQ(f.looks("Play selected cue"), "play" + suffix) << c.name;
        EXPECT_EQ(f.looks("Stop selected cue"), "square" + suffix) << c.name;
        // Stop all does not depend on the selection, so it must stay enabled in every case, pad
        // view included.
        EXPECT_EQ(f.looks("Stop all cues"), "ban") << c.name;
    }
}

// Each of the eight settings buttons shows its key, flips it on click and saves the settings.
TEST(TopBar, SettingButtonsShowTheirKeyAndFlipIt) {
    struct Case {
        const char* tooltip;
        bool settings::Settings::*key;
        const char* when_on;
        const char* when_off;
        bool mode;  // in a wrapper marked "mode-off" while off
    };
    using S = settings::Settings;
    const Case cases[] = {
        {"Toggle single/multi play", &S::multiplay, "ellipsis", "dot", true},
        {"Toggle select next after play", &S::select_next_cue_on_play, "corner-down-left", "minus", true},
        {"Toggle control devices and OSC control (connections stay up)", &S::control_devices_enabled, "zap", "zap-off",
         true},
        {"Toggle autoplay", &S::autoplay_enabled, "alarm-clock", "alarm-clock-off", true},
        {"Toggle dark mode", &S::dark_mode, "moon", "sun", false},
        {"Toggle clock", &S::show_clock, "clock toggled", "clock", false},
        {"Toggle pinned pads", &S::show_pinned, "pin toggled", "pin", false},
        {"Toggle pad view", &S::pad_view, "list", "grid-2x2", false},
    };
    Fixture f;
    for (const Case& c : cases) {
        // Two flips cover both directions whatever the starting value is, and leave the key as it
        // was found.
        for (int flip = 0; flip < 2; ++flip) {
            const bool on = f.store().peek().settings.*c.key;
            EXPECT_EQ(f.looks(c.tooltip), on ? c.when_on : c.when_off) << c.tooltip;
            const Node* wrapper = f.button(c.tooltip)->parent;
            const std::string* cls = wrapper->attribute("class");
            if (c.mode) {
                // While a mode is on, the wrapper must have no class attribute at all; an empty
                // one would fail here.
                EXPECT_EQ(cls ? *cls : "(no class attribute)", on ? "(no class attribute)" : "mode-off") << c.tooltip;
            }
            const std::size_t saved = f.h.saved_settings.size();
            f.click(c.tooltip);
            EXPECT_EQ(f.store().peek().settings.*c.key, !on) << c.tooltip;
            // Exactly one more save per click. This is an assertion because the next line reads
            // the last record.
            ASSERT_EQ(f.h.saved_settings.size(), saved + 1) << c.tooltip;
            EXPECT_EQ(f.h.saved_settings.back().*c.key, !on) << "the whole record, flipped key included";
        }
    }
    // With every mode on no wrapper has a class attribute.
    for (const Case& c : cases) {
        // Each key was flipped twice and is back at its starting value, so this part relies on the
        // four modes being on in the fixture's settings.
        if (c.mode) {
            EXPECT_EQ(f.button(c.tooltip)->parent->attribute("class"), nullptr) << c.tooltip;
        }
    }
}

TEST(TopBar, WritesTheBarDoesNotReadRenderNothing) {
    Fixture f;
    f.h.set_cues({make_cue("a", "g1"), make_cue("b", "g1"), make_cue("c")});
    f.r->render();
    // Taken after a render, so that the cues set above are not counted against the writes that
    // follow.
    const int before = *f.props.renders;
    // Unrelated fields, a settings key the bar does not show, a cue's name, and on the All tab
    // the selection itself.
    push_notification(f.store(), NotificationLevel::Info, "saved");
    f.store().field(&GlobalStore::analysis_count, StoreField::analysis_count).write(3);
    f.store().settings().field(&settings::Settings::server_port,
                               settings_key_step_offset + static_cast<std::uint32_t>(settings::SettingsKey::server_port))
        .write(8080);
    f.store().cue(0).update([](Cue& c) { c.name = "renamed"; });
    f.store().selected_index().write(2);
    f.r->render();
    EXPECT_EQ(*f.props.renders, before);

    // A group tab: a selection move that changes nothing for the transport renders nothing
    // either; one that does renders once.
    f.store().selected_index().write(0);
    f.store().active_group().write("g1");
    f.r->render();
    EXPECT_EQ(*f.props.renders, before) << "cue 0 is in g1: the transport stays enabled";
    // Cue 1 is in g1 as well. The selection changes but the answer to "is it listed" does not, so
    // there must be no render.
    f.store().selected_index().write(1);
    f.r->render();
    EXPECT_EQ(*f.props.renders, before);
    // Cue 2 has no group, so the transport becomes disabled, which costs exactly one render.
    f.store().selected_index().write(2);
    f.r->render();
    EXPECT_EQ(*f.props.renders, before + 1);
    // The bar does read the waiting sets, so this shows that the counter still rises; the total is
    // now two, one for the transport and one for the badge.
    f.set_waiting(1);
    EXPECT_EQ(*f.props.renders, before + 2);
}

TEST(TopBar, AddEmptyCueAfterTheLastAppendsSelectsAndRevealsOnlyIfHidden) {
    Fixture f;
    f.h.set_cues({make_cue("a"), make_cue("b")});
    // Selects the last of the two cues, so the new one is expected at index 2, behind both.
    f.store().selected_index().write(1);
    f.click("Add empty cue");
    const auto& cues = f.store().peek().project.cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[2].name, "New cue");
    EXPECT_EQ(f.store().peek().selected_index, 2u);
    // The fake page records scripts and does not scroll, so the reveal is checked by the last
    // script and its arguments, which name row 2, the new cue. The list must not be empty before
    // back() is read.
    ASSERT_FALSE(f.h.main_window->page.scripts.empty());
    EXPECT_EQ(f.h.main_window->page.scripts.back(), reveal_row_script());
    EXPECT_EQ(f.h.main_window->page.arguments.back(), reveal_row_args(2, true));
}

TEST(TopBar, FileDialogClicksAddCuesAfterTheSelection) {
    Fixture f;
    f.h.set_cues({make_cue("a"), make_cue("b")});
    f.store().selected_index().write(0);
    // Replaces the check of audio files with one that reports no problem, so the made-up paths
    // below are accepted without files on disk.
    f.store().services().audio_file_problem = [](const std::filesystem::path&) { return std::optional<std::string>(); };
    // The picked files are opened on the blocking pool before their cues are made.
    const auto cues_made = [&](std::size_t n) {
        // The pool works in real time on its own threads, but what follows a finished job runs
        // only when this thread runs the executor, so each poll does that before it counts the
        // cues.
        return test_support::wait_for([&] {
            f.r->executor().run_ready();
            return f.store().peek().project.cues.size() == n;
        }, std::to_string(n) + " cues");
    };
    // Four files are picked but the text file makes no cue, so two cues become five.
    f.h.dialog.multi_answers.push_back({"/m/one.wav", "/m/notes.txt", "/m/two.flac", "/m/three.mp3"});
    f.click("Add new cue per file");
    ASSERT_TRUE(cues_made(5));
    std::vector<std::string> names;
    for (const Cue& c : f.store().peek().project.cues) names.push_back(c.name);
    // The new cues go in after the selected cue 0 in the order picked, ahead of b, and the
    // selection ends on the last of them, index 3.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "one", "two", "three", "b"}));
    EXPECT_EQ(f.store().peek().selected_index, 3u) << "the third new cue";

    // Here both files go into one cue. It lands after the selection at index 4, pushing b to index
    // 5, and becomes the selected one.
    f.h.dialog.multi_answers.push_back({"/m/x.wav", "/m/y.wav"});
    f.click("Add files to new cue");
    ASSERT_TRUE(cues_made(6));
    const auto& cues = f.store().peek().project.cues;
    ASSERT_EQ(cues.size(), 6u);
    EXPECT_EQ(cues[4].name, "New cue");
    EXPECT_EQ(cues[4].tracks.size(), 2u);
    EXPECT_EQ(f.store().peek().selected_index, 4u);

    // A cancelled dialog creates nothing and leaves the selection alone.
    f.click("Add new cue per file");
    // No answers are left in the fake dialog, so both clicks count as cancelled; the count stays
    // at six and the selection at 4.
    f.click("Add files to new cue");
    EXPECT_EQ(f.store().peek().project.cues.size(), 6u);
    EXPECT_EQ(f.store().peek().selected_index, 4u);
}

TEST(TopBar, MultitrackTakesTheOldestWaitingSetWithoutADialog) {
    Fixture f;
    f.set_waiting(2);
    f.click("Add multitrack cue from DeZuVodo (2 waiting)");
    ASSERT_EQ(f.log->multitrack.size(), 1u);
    // The set at the front of the list is handed over, and the flag marks it as a waiting one. No
    // dialog may have been asked for.
    EXPECT_EQ(f.log->multitrack[0].first, (std::vector<std::filesystem::path>{"/up/set0.wav"}));
    EXPECT_TRUE(f.log->multitrack[0].second);
    EXPECT_TRUE(f.h.dialog.requests.empty());
    // Opening does not consume the set, so both are still waiting; the test clears them itself
    // before it goes on.
    EXPECT_EQ(f.store().peek().pending_multitrack_files.size(), 2u) << "the window removes the set";

    f.set_waiting(0);
    f.click("Add multitrack cue");  // cancelled dialog: no window
    // With nothing waiting, the same button asks the dialog. The request is counted but no answer
    // was queued, so the opener is not called a second time.
    EXPECT_EQ(f.h.dialog.requests.size(), 1u);
    EXPECT_EQ(f.log->multitrack.size(), 1u);
    f.h.dialog.multi_answers.push_back({"/m/a.wav", "/m/b.wav"});
    f.click("Add multitrack cue");
    ASSERT_EQ(f.log->multitrack.size(), 2u);
    // Files picked in the dialog reach the opener with the flag off.
    EXPECT_FALSE(f.log->multitrack[1].second);
}

TEST(TopBar, TransportClicksPlayAndStop) {
    Fixture f;
    f.h.set_cues({make_cue("a"), make_cue("b")});
    // Selects the second cue, so that playing the selected one cannot be mistaken for playing the
    // first.
    f.store().selected_index().write(1);
    f.r->render();
    f.click("Play selected cue");
    ASSERT_EQ(f.h.playback.plays.size(), 1u);
    EXPECT_EQ(f.h.playback.plays[0].index, 1u);
    f.click("Stop all cues");
    EXPECT_EQ(f.h.playback.stop_alls.size(), 1u);
}

TEST(TopBar, OneOpeningAtATimeAndTheMarkIsClearedOnEveryExit) {
    Fixture f;
    // The opener now sleeps in virtual time. The clicks below render but do not advance it, so
    // this opening stays under way until the advance further down.
    f.click("Settings");
    f.click("Settings");
    // The button for the meters window is inside the volume popup, so the popup has to be opened
    // first.
    f.click("Output volume");
    f.click("Show meters window");
    EXPECT_EQ(f.log->settings, 1) << "the second click finds the opening under way";
    // Both buttons share one mark: the meters opener is not called either while the settings
    // window is being made.
    EXPECT_EQ(f.log->meters, 0);
    EXPECT_TRUE(tb::window_opening());
    // Lets the sleep finish, which ends the opening and clears the mark; the same meters click
    // then goes through.
    f.r->advance(1s);
    EXPECT_FALSE(tb::window_opening());
    f.click("Show meters window");
    EXPECT_EQ(f.log->meters, 1);

    // The bar removed while the window is being made: the task is dropped and the mark cleared.
    f.props.shown.write(false);
    f.r->render();
    // The meters opening was still asleep when the bar went. The mark can be read without a bar,
    // so one left set would outlast it and block later openings, those of other tests included.
    EXPECT_FALSE(tb::window_opening());
}

TEST(TopBar, AnOpenMetersWindowHidesItsButtonAndAStaleClickDoesNothing) {
    Fixture f;
    f.click("Output volume");
    ASSERT_NE(f.button("Show meters window"), nullptr);
    auto meters = std::make_shared<FakeShell>();
    // Written without a render, so the page still holds the old button and the click below reaches
    // a handler made before the window existed.
    f.store().field(&GlobalStore::meters_window, StoreField::meters_window).write(WindowHandle(meters));
    // Clicked before the bar rendered the open window.
    f.r->dispatch(f.button("Show meters window")->id, "click");
    f.r->render();
    EXPECT_EQ(f.log->meters, 0);
    EXPECT_FALSE(tb::window_opening());
    EXPECT_EQ(f.button("Show meters window"), nullptr);

    // An empty handle stands for a closed window.
    f.store().field(&GlobalStore::meters_window, StoreField::meters_window).write(WindowHandle());
    f.r->render();
    EXPECT_NE(f.button("Show meters window"), nullptr) << "closed: the button is back";
}

TEST(TopBar, ResetPlayedClearsThePlayedMarksAndLeavesPlaybackRunning) {
    Fixture f;
    auto playing = make_cue("playing");
    auto idle = make_cue("idle");
    // Both cues carry the mark, the one that counts as playing too, since the reset must clear it
    // whether or not a cue is running.
    playing.finished = true;
    idle.finished = true;
    f.h.set_cues({playing, idle});
    // Indexing the map creates an empty entry, and that is all that marks the cue as live here;
    // the fake playback has nothing running.
    f.store().field(&GlobalStore::live_playback, StoreField::live_playback).update([](auto& l) { l.live_cues["playing"]; });
    f.r->render();
    f.click("Reset played");
    const auto& cues = f.store().peek().project.cues;
    EXPECT_FALSE(cues[0].finished);
    EXPECT_FALSE(cues[1].finished);
    EXPECT_EQ(f.store().peek().live_playback.live_cues.count("playing"), 1u) << "nothing is stopped";
    // Neither kind of stop may reach playback, as the reset touches only the marks in the project.
    EXPECT_TRUE(f.h.playback.stop_alls.empty());
    EXPECT_TRUE(f.h.playback.stops.empty());
    f.click("Reset played");  // with nothing played: still nothing to see
    EXPECT_FALSE(f.store().peek().project.cues[0].finished);
}

TEST(TopBar, TheVolumePopupShowsFadersAndMetersOnlyWhileTheMetersWindowIsClosed) {
    Fixture f;
    auto& viewers = tolvane::engine::playback::meter_controls().viewer_count;
    // The viewer count is shared by the whole process, so the test compares with the value found
    // here and does not assume zero.
    const std::size_t before = viewers.load();
    Output out;
    out.id = "o1";
    out.name = "Main";
    out.device = "wasapi:out0";
    // One output on the device and two channels metered for it, so the popup should show one fader
    // and two meters.
    f.store().project().field(&project::Project::outputs, project_outputs_step).write({out});
    f.store().field(&GlobalStore::meter_views, StoreField::meter_views)
        .write({tolvane::engine::playback::MeterView{"wasapi:out0", "Out 0", std::vector<tolvane::engine::playback::ChannelMeter>(2)}});
    f.click("Output volume");
    ASSERT_NE(f.r->dom().query(".output-meters"), nullptr);
    EXPECT_EQ(f.r->dom().query_all(".meter-channel").size(), 2u);
    EXPECT_EQ(f.r->dom().query_all(".slider-labeled").size(), 1u);
    EXPECT_NE(f.button("Show meters window"), nullptr) << "beside the first device's heading";
    // While it shows meters, the popup counts as exactly one viewer, however many channels there
    // are.
    EXPECT_EQ(viewers.load(), before + 1);

    auto meters = std::make_shared<FakeShell>();
    f.store().field(&GlobalStore::meters_window, StoreField::meters_window).write(WindowHandle(meters));
    f.r->render();
    EXPECT_EQ(f.r->dom().query_all(".meter-channel").size(), 0u) << "the Meters window shows them";
    // The fader stays: the open window takes over the meters only, not the volume control.
    EXPECT_EQ(f.r->dom().query_all(".slider-labeled").size(), 1u);
    EXPECT_EQ(viewers.load(), before) << "no subscription of its own";

    // The window is closed before the popup, so that the popup has its own meters again when it
    // goes. Otherwise it would hold no subscription, and the last check would pass without testing
    // that closing releases it.
    f.store().field(&GlobalStore::meters_window, StoreField::meters_window).write(WindowHandle());
    f.r->render();
    f.click("Output volume");  // closed: the panel goes, and its subscription with it
    EXPECT_EQ(f.r->dom().query(".output-meters"), nullptr);
    EXPECT_EQ(viewers.load(), before);
}

}  // namespace
