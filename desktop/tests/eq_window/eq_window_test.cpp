// The EQ window: its title and target resolution, the opener's single instance and opening guard
// against a window system double, and the root on a TestRenderer over the real store (a shell
// context double, a fed page): edits stored and applied live, the target watch, Escape.
#include "ui/windows/eq/eq_window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/playback/live_table.hpp"
#include "engine/playback/track_state.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"
#include "ui/windows/eq/eq_apply.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "webview_shell/desktop_context.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/fake_window_system.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace playback = tolvane::engine::playback;
namespace frame = tolvane::ui::windows::frame;
namespace eqw = tolvane::ui::windows::eq;
using eqw::EqTarget;

// The type and device strings matter beyond this helper: the spectrum test expects them joined by
// a dash as the playback device key, so output "o1" is looked for under "WASAPI-wasapi:o1".
engine::Output output(std::string id, std::string name) {
    engine::Output o;
    o.id = std::move(id);
    o.name = std::move(name);
    o.type = "WASAPI";
    o.device = "wasapi:" + o.id;
    return o;
}

// `id` is copied into the track before the name is built from it; moving it first would leave the
// name without its id. The title test relies on the result, "Track a" for id "a".
engine::Track routed_audio_track(std::string id, std::string out) {
    engine::Track t;
    t.id = id;
    t.name = "Track " + id;
    engine::AudioTrack a;
    a.output = std::move(out);
    t.kind = a;
    return t;
}

engine::Cue cue(std::string id, std::vector<engine::Track> tracks) {
    engine::Cue c;
    c.id = std::move(id);
    c.tracks = std::move(tracks);
    return c;
}

using FakeWindows = test_support::FakeWindowSystem;

// A store with outputs o1 and o2 and two cues. In cue c1, track a plays to o2, track b names an
// output that does not exist, and track k is a control track without an equaliser; cue c2 has no
// tracks. The tests address these records by position as well as by id, so a new record belongs at
// the end of its list.
struct EqStore : ::testing::Test {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    EqStore() {
        store.project().field(&engine::project::Project::outputs, state::project_outputs_step)
            .write({output("o1", "Output 1"), output("o2", "Output 2")});
        store.cues().write({cue("c1", {routed_audio_track("a", "o2"), routed_audio_track("b", "gone")}), cue("c2", {})});
        // The control track is appended after a and b, which keeps them at positions 0 and 1,
        // where the tests read their equalisers.
        store.cue(0).update([](engine::Cue& c) {
            engine::Track control;
            control.id = "k";
            control.name = "Lights";
            control.kind = engine::ControlTrack{};
            c.tracks.push_back(control);
        });
    }
};

// A title is the target's own name after "EQ - ", and it needs no equaliser: the control track k
// has a title although `target_eq` gives nothing for it. A track is looked up within its cue, so a
// under c2 has no title even though c1 holds a track of that id.
TEST_F(EqStore, TitleAndViewFollowTheTargetById) {
    EXPECT_EQ(eqw::eq_window_title(store, EqTarget::output("o2")), "EQ - Output 2");
    EXPECT_EQ(eqw::eq_window_title(store, EqTarget::track("c1", "a")), "EQ - Track a");
    EXPECT_EQ(eqw::eq_window_title(store, EqTarget::track("c1", "k")), "EQ - Lights");
    EXPECT_EQ(eqw::eq_window_title(store, EqTarget::output("nope")), std::nullopt);
    EXPECT_EQ(eqw::eq_window_title(store, EqTarget::track("c2", "a")), std::nullopt);
    EXPECT_FALSE(eqw::target_eq(store, EqTarget::track("c1", "k")));  // not an audio track
    // Reordering keeps the record.
    store.cues().update([](std::vector<engine::Cue>& cues) { std::swap(cues[0], cues[1]); });
    // After the swap c1 sits at position 1. The view is asked for by ids, and the write through it
    // must land in `cues[1]`; a lookup by the old position would reach c2, which has no tracks.
    auto view = eqw::target_eq(store, EqTarget::track("c1", "a"));
    ASSERT_TRUE(view);
    view->update([](engine::Equalizer& e) { e.enabled = false; });
    EXPECT_FALSE(store.peek().project.cues[1].tracks[0].audio()->eq.enabled);
}

// Runs the opener on an executor stepped by hand. The scope owns the opening tasks and is optional
// so that a test can drop them halfway; it is declared after the executor it is built on, so it is
// also destroyed before it.
struct EqOpener : EqStore {
    runtime::UiExecutor executor;
    std::optional<reactive::Scope> scope{std::in_place, executor};
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    EqOpener() {
        executor.bind_to_current_thread();
        windows->main_area = std::nullopt;
        tolvane::ui::windows::main::secondary_window_ids().clear();
    }
    // The opening guard is shared by the whole process. Dropping the scope ends an open still
    // waiting for its window, and the guard must then be free, or the opens of the next test would
    // be ignored.
    ~EqOpener() override {
        scope.reset();
        EXPECT_FALSE(eqw::eq_opening_guard().load());
    }
    // Runs the opener as far as it gets without a window. The request then stays pending until the
    // test calls `windows->create` with its index and runs the executor again.
    void open(EqTarget target) {
        scope->spawn(eqw::open_eq_window(&store, windows, std::move(target)));
        executor.run_ready();
    }
};

TEST_F(EqOpener, OneWindowAtATimeAndTheGuardAlwaysReleased) {
    // A target that cannot be found asks for no window, and it must not keep the guard either,
    // since the next open has to go through.
    open(EqTarget::output("nope"));
    EXPECT_TRUE(windows->requests.empty());
    open(EqTarget::output("o1"));
    open(EqTarget::output("o2"));  // ignored while the first waits
    ASSERT_EQ(windows->requests.size(), 1u);
    EXPECT_EQ(windows->requests[0].request.title, "EQ - Output 1");
    EXPECT_EQ(windows->requests[0].request.size.width, 960);
    EXPECT_EQ(windows->requests[0].request.min_size.height, 480);
    // Creating the window answers the pending request, but the opener continues with it only in
    // `run_ready`. It then records the window in the store and frees the guard.
    windows->create(0);
    executor.run_ready();
    EXPECT_FALSE(eqw::eq_opening_guard().load());
    // The store holds a weak reference, so the window has to be locked before it is compared.
    EXPECT_EQ(store.peek().eq_window.lock(), windows->open_windows[0]);
    // The same target again replaces the open window.
    open(EqTarget::output("o1"));
    EXPECT_EQ(windows->log, std::vector<std::string>{"close"});
    ASSERT_EQ(windows->requests.size(), 2u);
    // Dropping an open that waits releases the guard: the next one goes ahead.
    scope.emplace(executor);
    // Emplacing a new scope destroys the old one together with the task suspended in it, so the
    // guard has to be released by the task's destruction and not by its last statement.
    EXPECT_FALSE(eqw::eq_opening_guard().load());
    open(EqTarget::track("c1", "a"));
    // The three requests are o1, o1 again and track a. The open of o2 was turned away by the guard
    // and left none.
    EXPECT_EQ(windows->requests.size(), 3u);
}

// Mounts the window's root over the store of `EqStore`. The test plays the page: it supplies the
// editor's size, sends the events and answers the scripts, while the fake loop collects the
// windows asked to close.
struct EqWindow : EqStore {
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> r;

    // May be called again within a test: the new renderer replaces the old one, while the store,
    // the page and the list of closed windows carry on. The contexts are provided before the first
    // render because the component is built against them.
    void mount(EqTarget target) {
        r.emplace(reactive::component(eqw::eq_window, eqw::EqWindowProps{std::move(target), &store}),
                  [this](reactive::VirtualDom& dom) {
                      dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
                      dom.provide_root_context<reactive::DocumentHandle>(page);
                  });
        r->render();
        // A target without an equaliser renders no editor, so there is nothing to measure and the
        // mount ends here.
        if (!r->dom().query(".eq-editor")) return;
        // There is no layout in the test, so the editor is given a size of 800 by 300 and told of
        // it by a resize event. Clicks are placed within that area: 400, 150 is its centre.
        r->set_client_rect(".eq-editor", {0, 0, 800, 300});
        r->dispatch(".eq-editor", "resize", reactive::ResizeData{});
        r->render();
    }
    // Delivers a page event as the page's own script would, by sending its JSON to the evaluations
    // that wait in a promise. Mouse moves take this path as well as keys, because the window hears
    // them through a script and not through an element's handler.
    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations) {
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        }
        r->render();
    }
    // The drawing is the second svg in the document, so at least two must be rendered before this
    // is called; an icon added ahead of it would shift the index.
    std::uint32_t drawing() { return r->dom().query_all("svg")[1]->id; }
    // Sends the press without a release, so the band under the pointer stays held and a later
    // "mousemove" from `key` goes on as a drag.
    void click(double x, double y) {
        reactive::MouseData m;
        m.page_x = m.client_x = x;
        m.page_y = m.client_y = y;
        r->dispatch(drawing(), "mousedown", m);
        r->render();
    }
    std::size_t closes() const { return loop.closed.size(); }
};

TEST_F(EqWindow, TrackEditIsStoredAndReachesThePlayingTrack) {
    // Stands for the track as the audio side sees it. It is entered under cue c1 and in
    // `track_cues`, which leads from the track's id to that cue, so that an edit can find the
    // playing state.
    auto playing = std::make_shared<playback::TrackState>();
    playing->track_id = "a";
    store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback)
        .update([&](playback::LivePlayback& live) {
            playback::LiveTrack row;
            row.kind = playback::LiveTrackKind::Sounding;
            row.shared = playing;
            live.live_cues["c1"].tracks["a"] = row;
            live.track_cues["a"] = "c1";
        });
    mount(EqTarget::track("c1", "a"));
    ASSERT_NE(r->dom().query(".eq-window"), nullptr);
    click(400, 150);
    const auto& stored = store.peek().project.cues[0].tracks[0].audio()->eq;
    ASSERT_EQ(stored.band.size(), 1u);
    ASSERT_TRUE(playing->eq.load());
    // One click both stores the new band and hands the same equaliser to the playing track,
    // without a step in between.
    EXPECT_EQ(*playing->eq.load(), stored);
    // A drag applies every move at once.
    key(R"({"type":"mousemove","pageX":600,"pageY":50})");
    EXPECT_EQ(*playing->eq.load(), store.peek().project.cues[0].tracks[0].audio()->eq);
    // The pointer went from the middle to 600 of 800 across, and the band follows it to a
    // frequency above 1000.
    EXPECT_GT(playing->eq.load()->band[0].freq, 1000);
}

TEST_F(EqWindow, OutputEditsWaitAsOneRefreshAndTheLastOnePlays) {
    // A manager of the test's own goes to the applier, so the lock and the snapshots examined here
    // are apart from the shared manager the mounted window uses.
    playback::PlaybackManager manager;
    mount(EqTarget::output("o1"));
    auto applier = eqw::make_eq_applier(store, EqTarget::output("o1"), r->runtime().root_scope(), manager);
    std::optional<runtime::JoinHandle<void>> held;
    {
        // Someone holds the playback lock while a drag sends three edits.
        auto hold = [](playback::PlaybackManager& m, runtime::oneshot::Receiver<int> until) -> runtime::Task<void> {
            // Keeps the playback lock until the test sends a value, so a refresh asked for in the
            // meantime has to wait.
            auto guard = co_await m.lock();
            (void)co_await until;
        };
        auto [tx, rx] = runtime::oneshot::channel<int>();
        held = r->executor().spawn(hold(manager, std::move(rx)));
        r->executor().run_ready();
        // Each edit goes to the store at once while the refresh is held up by the lock, so the
        // gains 1 and 2 are overwritten before any refresh can run.
        for (float gain : {1.0f, 2.0f, 3.0f}) {
            engine::Equalizer eq;
            eq.band.push_back(engine::Band{engine::BandType::Peak, 1000, gain});
            applier->apply(eq);
            EXPECT_TRUE(applier->refresh_waiting());
        }
        (void)tx.send(1);
        r->executor().run_ready();
    }
    EXPECT_FALSE(applier->refresh_waiting());
    ASSERT_TRUE(manager.eq_snapshots.contains("o1"));
    // The snapshot is made after the lock is free and holds gain 3, the last edit, the same as the
    // store.
    EXPECT_EQ(manager.eq_snapshots["o1"]->band.at(0).gain, 3.0f);
    EXPECT_EQ(store.peek().project.outputs[0].eq.band.at(0).gain, 3.0f);
}

TEST_F(EqWindow, TargetGoneClosesTheWindowOnce) {
    mount(EqTarget::track("c1", "a"));
    EXPECT_EQ(closes(), 0u);
    // Erasing the first track removes a, the window's target, which asks for the close. Emptying
    // the cues afterwards wakes the watch again with the target still gone, and this must not ask
    // a second time.
    store.cue(0).update([](engine::Cue& c) { c.tracks.erase(c.tracks.begin()); });
    r->render();
    store.cues().write({});
    r->render();
    EXPECT_EQ(closes(), 1u);
}

TEST_F(EqWindow, TrackWithoutOutputStillEditsAndNonAudioShowsNothing) {
    mount(EqTarget::track("c1", "b"));
    ASSERT_NE(r->dom().query(".eq-window"), nullptr);
    click(100, 100);
    EXPECT_EQ(store.peek().project.cues[0].tracks[1].audio()->eq.band.size(), 1u);
    // The control track mounts to an empty root. Showing nothing is not the same as a target that
    // vanished, so no close is asked for in either mount.
    mount(EqTarget::track("c1", "k"));
    EXPECT_EQ(r->dom().query(".eq-window"), nullptr);
    EXPECT_EQ(closes(), 0u);
}

// The spectrum task follows its device and rate, not the equaliser: a drag must not restart it
// (a new tap each move, a blank spectrum); closing the window takes its tap out.
TEST_F(EqWindow, SpectrumTapStaysThroughEditsAndLeavesWithTheWindow) {
    // The window installs its tap in the process-wide manager, so the test has to look there, and
    // the tap must be gone by the end for the tests after it.
    playback::PlaybackManager& manager = playback::playback_manager();
    mount(EqTarget::output("o1"));
    r->render();
    ASSERT_TRUE(manager.analysis_tap);
    const auto installed = manager.analysis_tap->tap;
    EXPECT_EQ(manager.analysis_tap->device, std::optional<std::string>("WASAPI-wasapi:o1"));
    EXPECT_EQ(installed->target_id, "o1");
    click(400, 150);
    key(R"({"type":"mousemove","pageX":500,"pageY":100})");
    r->render();
    ASSERT_EQ(store.peek().project.outputs[0].eq.band.size(), 1u);
    // The same tap object, not merely an equal one: a restarted task would have put a new one
    // here.
    EXPECT_EQ(manager.analysis_tap->tap, installed);
    // The device's rate becomes known: a fresh tap.
    store.project().field(&engine::project::Project::outputs, state::project_outputs_step)
        .at(0)
        .update([](engine::Output& o) { o.runtime.sample_rate = 44100; });
    r->render();
    ASSERT_TRUE(manager.analysis_tap);
    EXPECT_NE(manager.analysis_tap->tap, installed);
    // Dropping the renderer is how the window ends here; its spectrum task goes with it and must
    // take the tap out on the way.
    r.reset();
    EXPECT_FALSE(manager.analysis_tap);
}

// A page rebuilt after its web process ended: nothing while it recovers, then the editor again,
// and the spectrum's page script is evaluated anew in it.
TEST_F(EqWindow, RebuiltPageGetsTheEditorAndTheSpectrumScriptAgain) {
    mount(EqTarget::track("c1", "a"));
    // The page keeps its evaluations across a rebuild, so this counts every run so far: 1 after
    // the mount, and 2 once the rebuilt page has been given the script again.
    const auto spectrum_scripts = [&] {
        std::size_t n = 0;
        for (const auto& e : page->evaluations) n += e.script.find("eq-rta-pre") != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(spectrum_scripts(), 1u);
    desktop->generation_signal().write(webview_shell::PageGeneration{0, true});
    r->render();
    EXPECT_EQ(r->dom().query(".eq-window"), nullptr);
    desktop->generation_signal().write(webview_shell::PageGeneration{1, false});
    r->render();
    EXPECT_NE(r->dom().query(".eq-window"), nullptr);
    EXPECT_EQ(spectrum_scripts(), 2u);
}

TEST_F(EqWindow, EscapeClosesTheWindow) {
    mount(EqTarget::output("o1"));
    // Escape arrives through the page script, like the mouse moves, so it works without any
    // element having the focus.
    key(R"({"type":"keydown","key":"Escape","code":"Escape"})");
    EXPECT_EQ(closes(), 1u);
}

}  // namespace
