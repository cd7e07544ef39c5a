// The secondary window openers against a window system double: sizes and places against the
// main window, one window per kind, what a request does while the window is open, and the
// in-progress mark on every way out (created, refused by the shell, task dropped).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/scope.hpp"
#include "runtime/executor.hpp"
#include "runtime/oneshot.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/main/window_openers.hpp"

#include "support/fake_window_system.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using frame::ClientGeometry;
using frame::ReferenceWindow;
using main_window::SecondaryWindow;

// One stub root per props type, since each opener takes a root component of its own type. What
// they render does not matter: the tests read the request that reaches the fake and, for a cue
// window, the props held in its root node.
reactive::Element test_store_root(const main_window::StoreWindowProps&) { return reactive::el("div").build(); }
reactive::Element test_cue_root(const main_window::CueWindowProps&) { return reactive::el("div").build(); }
reactive::Element test_import_root(const main_window::ImportWindowProps&) { return reactive::el("div").build(); }

using FakeWindows = test_support::FakeWindowSystem;

// The scope holds the executor, so it is declared after it and goes first on destruction. It sits
// in an optional so that a test can end it, with openers still waiting, and put a new one in its
// place.
struct Openers : ::testing::Test {
    runtime::UiExecutor executor;
    std::optional<reactive::Scope> scope{std::in_place, executor};
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    reactive::Store<state::ImportStore> imports{state::ImportStore{}};
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();

    Openers() {
        executor.bind_to_current_thread();
        // The id list is shared by the whole process. Clearing it here keeps ids left by an
        // earlier test out of the comparisons.
        main_window::secondary_window_ids().clear();
        // Two cues, so index 0 is cue-a, index 1 is cue-b and index 2 is the first one past the
        // end.
        store.cues().update([](std::vector<tolvane::engine::Cue>& cues) {
            for (const char* id : {"cue-a", "cue-b"}) {
                tolvane::engine::Cue cue;
                cue.id = id;
                cues.push_back(cue);
            }
        });
        // The import opener needs an imported project, and its settings name ends up in the title
        // "Import cues from Matinee".
        imports.lens().update([](state::ImportStore& s) {
            tolvane::engine::project::Project other;
            other.settings.name = "Matinee";
            s.imported = std::pair{other, std::filesystem::path("/shows/matinee.tvproject")};
        });
    }
    // The explicit reset must come before the loop. As a member, the scope would otherwise end
    // after this body, when the marks had already been read.
    ~Openers() override {
        scope.reset();  // drops what is still waiting, which must leave every mark clear
        // The casts cover the values 0 to 6, so a kind added to the enum after those needs a
        // higher bound here to be checked.
        for (int kind = 0; kind < 7; ++kind)
            EXPECT_FALSE(main_window::opening_mark(static_cast<SecondaryWindow>(kind)).load()) << "kind " << kind;
    }

    // Runs passes until one finds no ready task, because a finished task can make another ready.
    // The limit of 100 passes ends the loop even if a task keeps rescheduling itself.
    void run() {
        for (int i = 0; i < 100 && executor.run_ready() > 0; ++i) {
        }
    }
    // Starts the opener of `kind` as a task of the scope, as the root's wiring does.
    reactive::TaskId request(SecondaryWindow kind, std::uint64_t index = 0) {
        reactive::TaskId id = 0;
        switch (kind) {
            // The index matters for this kind alone; the other branches ignore it.
            case SecondaryWindow::edit_cue:
                id = scope->spawn(main_window::open_edit_cue_window(&store, windows, test_cue_root, index));
                break;
            case SecondaryWindow::edit_cue_text:
                // The text window is always asked for cue-a. The final true makes the opener
                // measure the main window; the test that passes false gets the calling window
                // instead.
                id = scope->spawn(main_window::open_edit_cue_text_window("cue-a", &store, windows, test_cue_root, true));
                break;
            case SecondaryWindow::import_cues:
                id = scope->spawn(main_window::open_import_cues_window(&store, imports.lens(), windows, test_import_root));
                break;
            // The remaining kinds share one opener, which is told the kind and takes a root over
            // the whole store.
            default: id = scope->spawn(main_window::open_menu_window(kind, &store, windows, test_store_root));
        }
        // Runs the opener up to the point where it waits for the shell's answer, so a caller can
        // inspect the fake's requests as soon as this returns.
        run();
        return id;
    }
    // The cue id the requested Edit Cue root was given.
    static std::string cue_of(const frame::WindowRequest& request) {
        const auto& node = std::get<std::shared_ptr<reactive::ComponentNode>>(request.root.content);
        // The cast gives null when the root was built for other props. The text returned then
        // makes the caller's comparison fail with a readable value.
        const auto* typed = dynamic_cast<const reactive::TypedComponentNode<main_window::CueWindowProps>*>(node.get());
        return typed ? typed->props().cue_id : std::string("(not a cue window)");
    }
};

// The expected size is 80 % of the main window's logical size, raised to the kind's minimum. For
// 1500x1000 that gives 1200x800. For 600x400 it gives 480x320, which Send Project raises to
// 560x420. At scale 2, 3000x2000 counts as 1500x1000 and again gives 1200x800.
TEST_F(Openers, SizeEachWindowAgainstTheMainWindowAndCentreIt) {
    struct Case {
        SecondaryWindow kind;
        // Empty stands for a main window that cannot be measured.
        std::optional<ClientGeometry> main;
        frame::LogicalSize size;
        frame::LogicalSize min_size;
        const char* title;
        // Whether the request carries a computed position; without one the system places the
        // window.
        bool centred;
        bool focused;
    };
    const ClientGeometry big{0, 0, 1500, 1000};
    const ClientGeometry small{0, 0, 600, 400};
    const ClientGeometry medium{0, 0, 1000, 700};
    const ClientGeometry big_scaled{0, 0, 3000, 2000, 2.0};
    const Case cases[] = {
        {SecondaryWindow::send_project, big, {1200, 800}, {560, 420}, "Send Project", true, true},
        {SecondaryWindow::send_project, small, {560, 420}, {560, 420}, "Send Project", true, true},
        {SecondaryWindow::send_project, big_scaled, {1200, 800}, {560, 420}, "Send Project", true, true},
        {SecondaryWindow::batch_edit, big, {1200, 800}, {900, 600}, "Batch Edit Cues", true, true},
        {SecondaryWindow::batch_edit, small, {900, 600}, {900, 600}, "Batch Edit Cues", true, true},
        {SecondaryWindow::edit_cue, big, {1200, 800}, {1024, 640}, "Edit Cue", true, true},
        {SecondaryWindow::edit_cue, medium, {1024, 640}, {1024, 640}, "Edit Cue", true, true},
        {SecondaryWindow::edit_cue_text, medium, {800, 560}, {800, 400}, "Edit cue text", true, true},
        {SecondaryWindow::import_cues, big, {1200, 800}, {900, 600}, "Import cues from Matinee", true, true},
        {SecondaryWindow::import_cues, medium, {900, 600}, {900, 600}, "Import cues from Matinee", true, true},
        // Without a measurable main window (Wayland) the default size, placed by the system.
        {SecondaryWindow::import_cues, std::nullopt, {900, 600}, {900, 600}, "Import cues from Matinee", false, true},
        // Display windows: fixed, where the system puts them, not focused.
        {SecondaryWindow::clock, big, {500, 166}, {500, 166}, "Clock", false, false},
        {SecondaryWindow::cue_text, big, {500, 166}, {500, 166}, "Cue Text", false, false},
    };
    for (const Case& c : cases) {
        // A new fake per case, so that index 0 is this case's request.
        windows = std::make_shared<FakeWindows>();
        windows->main_area = c.main;
        request(c.kind);
        ASSERT_EQ(windows->requests.size(), 1u) << c.title;
        const auto& r = windows->requests[0];
        EXPECT_EQ(r.request.title, c.title);
        EXPECT_EQ(r.request.size, c.size) << c.title;
        EXPECT_EQ(r.request.min_size, c.min_size) << c.title;
        EXPECT_EQ(r.request.focused, c.focused) << c.title;
        EXPECT_EQ(r.request.position.has_value(), c.centred) << c.title;
        // The import window names the main window as its reference even when that could not be
        // measured, so this differs from the position check in the one case without geometry.
        EXPECT_EQ(r.centre_over, c.centred || c.kind == SecondaryWindow::import_cues
                                     ? std::optional(ReferenceWindow::main)
                                     : std::nullopt)
            << c.title;
        // The refusal ends the waiting opener and clears its mark. Otherwise the next case of the
        // same kind would be taken for a request made during opening and ask for nothing.
        windows->refuse(0);
        run();
    }
}

// 80 % of the caller's 1100x800 is 880x640. Centred, the left edge is 100 + (1100 - 880) / 2 = 210
// and the top is 100 + (800 - 640) / 2 = 180.
TEST_F(Openers, TheEditCueTextWindowAskedFromAnotherWindowMeasuresThatWindow) {
    windows->caller_area = ClientGeometry{100, 100, 1100, 800};
    scope->spawn(main_window::open_edit_cue_text_window("cue-b", &store, windows, test_cue_root, false));
    run();
    ASSERT_EQ(windows->requests.size(), 1u);
    EXPECT_EQ(windows->requests[0].request.size, (frame::LogicalSize{880, 640}));
    EXPECT_EQ(windows->requests[0].request.position, (frame::ScreenPoint{210, 180}));
    EXPECT_EQ(windows->requests[0].centre_over, ReferenceWindow::caller);
}

// The position is the reference origin plus half the size difference, less the frame offset. In
// the framed case x is 200 + (1240 - 900) / 2 - 4 = 366 and y is 130 + (800 - 600) / 2 - 30 = 200.
// Negative results are returned as they are, since keeping a window on the screen is the job of
// kept_in.
TEST(WindowGeometry, CentresOverTheReferenceClientAreaLessTheFrame) {
    struct Case {
        ClientGeometry reference;
        frame::LogicalSize size;
        frame::ScreenPoint expected;
    };
    const Case cases[] = {
        {{0, 0, 1500, 1000}, {1200, 800}, {150, 100}},
        // The frame offset moves the outer corner up and left by the border and title bar.
        {{200, 130, 1240, 800, 1.0, 4, 30}, {900, 600}, {366, 200}},
        // A scaled window: the new window's physical size is its logical size times the scale.
        {{0, 0, 3000, 2000, 2.0}, {1200, 800}, {300, 200}},
        // A window wider than the reference sits left of it.
        {{0, 0, 600, 400}, {900, 600}, {-150, -100}},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::position_centred_on(c.reference, c.size), c.expected);
    // Once created, the window's own client size and frame count.
    const ClientGeometry created{0, 0, 900, 600, 1.0, 2, 24};
    // Here the frame is that of the created window, not of the reference: 370 - 2 = 368 across and
    // 230 - 24 = 206 down.
    EXPECT_EQ(frame::centred_over(ClientGeometry{200, 130, 1240, 800}, created), (frame::ScreenPoint{368, 206}));
    // 80 % rounds half away from zero: 1001 * 0.8 = 800.8 -> 801; 1003 * 0.8 = 802.4 -> 802.
    EXPECT_EQ(frame::size_from_reference(ClientGeometry{0, 0, 1001, 1003}, {10, 10}), (frame::LogicalSize{801, 802}));
}

// A work area of 1280x976 under a 24 px panel; the main window's menu bar near its top (or, for
// a main window low on the screen, near the area's bottom).
TEST(WindowGeometry, AWindowIsKeptInTheWorkAreaAndOffTheMainMenuBar) {
    // The area spans y from 24 to 1000. A window at 535 with height 480 would end at 1015, so it
    // moves up to 1000 - 480 = 520.
    const frame::ScreenRect area{0, 24, 1280, 976};
    // This bar ends at 60 + 26 = 86, which is where a window overlapping it is moved when there is
    // room below.
    const frame::ScreenRect menus_at_top{100, 60, 1000, 26};
    // Below this bar a window of height 166 would end at 926 + 166 = 1092, past 1000, so it goes
    // above instead, at 900 - 166 = 734.
    const frame::ScreenRect menus_low{100, 900, 1000, 26};
    struct Case {
        const char* label;
        frame::ScreenRect window;
        std::optional<frame::ScreenRect> keep_clear;
        frame::ScreenPoint expected;
    };
    const Case cases[] = {
        {"inside stays", {300, 400, 500, 300}, menus_at_top, {300, 400}},
        {"bottom cut: moved up", {300, 535, 640, 480}, std::nullopt, {300, 520}},
        {"half off the bottom: moved up", {2, 849, 500, 200}, menus_at_top, {2, 800}},
        {"off to the left and top", {-40, -10, 500, 200}, std::nullopt, {0, 24}},
        {"under the panel", {600, 0, 500, 200}, std::nullopt, {600, 24}},
        {"larger than the area: top-left inside", {-300, 900, 1600, 1200}, std::nullopt, {0, 24}},
        {"over the menus: below them", {2, 40, 500, 166}, menus_at_top, {2, 86}},
        {"over the menus, no room below: above them", {2, 850, 500, 166}, menus_low, {2, 734}},
        {"over the menus, no room either way: stays", {2, 40, 500, 930}, menus_at_top, {2, 40}},
        {"over the menus, not asked to keep clear", {2, 40, 500, 166}, std::nullopt, {2, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frame::kept_in(area, c.window, c.keep_clear), c.expected);
    }
}

TEST_F(Openers, ACreatedWindowIsKeptInTheStoreAndListedForQuit) {
    request(SecondaryWindow::send_project);
    windows->create(0);
    run();
    // The fake numbers its windows from 7. An id is listed once the shell has created the window
    // and the waiting opener has run again.
    EXPECT_EQ(main_window::secondary_window_ids(), (std::vector<webview_shell::WindowId>{7}));
    // The store's handle is weak and has to be locked, so it does not keep a window alive after
    // the shell lets go of it.
    EXPECT_EQ(store.peek().send_window.lock(), windows->open_windows[0]);
    request(SecondaryWindow::edit_cue, 1);
    windows->create(1);
    run();
    EXPECT_EQ(store.peek().edit_cue_window.lock(), windows->open_windows[1]);
    // Opening a second kind adds its id behind the first, which is still open.
    EXPECT_EQ(main_window::secondary_window_ids(), (std::vector<webview_shell::WindowId>{7, 8}));
}

TEST_F(Openers, ARequestWhileTheWindowIsOpenDoesWhatItsKindSays) {
    struct Case {
        SecondaryWindow kind;
        // An empty list means that the request leaves the open window alone.
        std::vector<std::string> asked_of_open;  // what the open window was asked
        std::size_t requests;                    // windows requested in all
    };
    const Case cases[] = {
        {SecondaryWindow::send_project, {"reveal"}, 1},
        {SecondaryWindow::batch_edit, {"reveal"}, 1},
        {SecondaryWindow::import_cues, {"reveal"}, 1},
        {SecondaryWindow::clock, {}, 1},
        {SecondaryWindow::cue_text, {}, 1},
        // Replaced: the old window is closed before the new one is asked for.
        {SecondaryWindow::edit_cue, {"close"}, 2},
        {SecondaryWindow::edit_cue_text, {"close"}, 2},
    };
    for (const Case& c : cases) {
        windows = std::make_shared<FakeWindows>();
        request(c.kind);
        windows->create(0);
        run();
        // The same kind again while its window is open; the fake's log shows what that window was
        // asked to do.
        request(c.kind);
        EXPECT_EQ(windows->log, c.asked_of_open) << static_cast<int>(c.kind);
        EXPECT_EQ(windows->requests.size(), c.requests) << static_cast<int>(c.kind);
        // The replacing kinds now have a second request waiting. It must be answered, or its mark
        // would swallow the request made further down.
        if (c.requests == 2) windows->refuse(1);
        run();
        // Closed by the user: the dead handle counts as closed and a request opens a new one.
        windows->open_windows.clear();
        // 1 for the kinds that kept their window and 2 for the replaced ones. It is also the index
        // of the request made next, which is refused below.
        const std::size_t before = windows->requests.size();
        request(c.kind);
        EXPECT_EQ(windows->requests.size(), before + 1) << static_cast<int>(c.kind);
        windows->refuse(before);
        run();
    }
}

// An Edit Cue request normally closes the open window and asks for a new one. While the busy flag
// is set, the open window is revealed and keeps its cue, although another index was asked for.
TEST_F(Openers, ABusyEditCueWindowOnlyComesForward) {
    request(SecondaryWindow::edit_cue, 0);
    windows->create(0);
    run();
    main_window::edit_cue_busy() = true;
    request(SecondaryWindow::edit_cue, 1);
    // The flag is shared by the process, so it is put back at once. The request has already run to
    // its end by then.
    main_window::edit_cue_busy() = false;
    EXPECT_EQ(windows->log, (std::vector<std::string>{"reveal"}));
    EXPECT_EQ(windows->requests.size(), 1u);
    // A request that ends in a reveal waits for no answer, so its mark has to be clear again as
    // soon as the request returns.
    EXPECT_FALSE(main_window::opening_mark(SecondaryWindow::edit_cue).load());
}

// The order matters. The index past the end is tried while the list still has two cues; the list
// is emptied afterwards for the kinds that need a cue.
TEST_F(Openers, RequestsThatFindNothingToOpenChangeNothing) {
    request(SecondaryWindow::edit_cue, 2);  // past the end of the list
    imports.lens().update([](state::ImportStore& s) { s.imported.reset(); });
    request(SecondaryWindow::import_cues);
    store.cues().write({});
    request(SecondaryWindow::batch_edit);
    // cue-a no longer exists at this point, so the text window has nothing to edit.
    request(SecondaryWindow::edit_cue_text);
    request(SecondaryWindow::edit_cue, 0);
    EXPECT_TRUE(windows->requests.empty());
}

// No answer is given between the three requests, so the first opener is still waiting when the
// others arrive, and these must neither ask for a window nor replace the pending one.
TEST_F(Openers, RequestsWhileOneIsOpeningMakeOneWindowForTheFirst) {
    for (SecondaryWindow kind : {SecondaryWindow::batch_edit, SecondaryWindow::edit_cue, SecondaryWindow::import_cues}) {
        windows = std::make_shared<FakeWindows>();
        request(kind, 0);
        request(kind, 1);
        request(kind, 1);
        ASSERT_EQ(windows->requests.size(), 1u) << static_cast<int>(kind);
        if (kind == SecondaryWindow::edit_cue) {
            // The later requests asked for index 1, so cue-a shows that the first request decided
            // the cue.
            EXPECT_EQ(cue_of(windows->requests[0].request), "cue-a");
        }
        // The later requests left the mark to the first one.
        EXPECT_TRUE(main_window::opening_mark(kind).load());
        windows->create(0);
        run();
        EXPECT_FALSE(main_window::opening_mark(kind).load());
    }
}

TEST_F(Openers, AnOpenerThatEndsWithoutAWindowClearsItsMarkAndTheNextRequestOpens) {
    // The first two endings come from the shell's side, as a refusal or as an answer that never
    // arrives. The other two destroy the waiting task itself, which must release the mark on its
    // way out.
    enum class Ending { shell_refused, shell_dropped_request, task_cancelled, scope_ended };
    for (SecondaryWindow kind : {SecondaryWindow::send_project, SecondaryWindow::clock, SecondaryWindow::edit_cue,
                                 SecondaryWindow::edit_cue_text, SecondaryWindow::import_cues}) {
        for (Ending ending : {Ending::shell_refused, Ending::shell_dropped_request, Ending::task_cancelled,
                              Ending::scope_ended}) {
            windows = std::make_shared<FakeWindows>();
            const std::string what = std::to_string(static_cast<int>(kind)) + "/" + std::to_string(static_cast<int>(ending));
            const reactive::TaskId task = request(kind);
            ASSERT_EQ(windows->requests.size(), 1u) << what;
            // Makes sure that the mark was set before the ending; otherwise the check for a clear
            // mark below would prove nothing.
            ASSERT_TRUE(main_window::opening_mark(kind).load()) << what;
            switch (ending) {
                case Ending::shell_refused: windows->refuse(0); break;
                // Replaces the sending end of the answer with an empty one, so the opener's wait
                // ends without an answer.
                case Ending::shell_dropped_request: windows->requests[0].answer = {}; break;
                case Ending::task_cancelled: scope->cancel_task(task); break;
                // The new scope is needed at once, because the next request spawns its task on it.
                case Ending::scope_ended: scope.reset(); scope.emplace(executor); break;
            }
            run();
            EXPECT_FALSE(main_window::opening_mark(kind).load()) << what;
            EXPECT_TRUE(main_window::secondary_window_ids().empty()) << what;
            request(kind);
            EXPECT_EQ(windows->requests.size(), 2u) << what << ": the window can be opened again";
            // Leaves nothing waiting, so the next ending of the same kind starts with a clear
            // mark.
            windows->refuse(1);
            run();
        }
    }
}

// Kinds without a root get an empty callable from window_openers, and their menu entries do
// nothing.
TEST_F(Openers, TheRootWiringOpensOnlyWindowsWhoseRootIsGiven) {
    main_window::SecondaryWindowRoots roots;
    roots.send_project = test_store_root;
    roots.edit_cue = test_cue_root;
    auto openers = main_window::window_openers(store, imports.lens(), *scope, windows, roots);
    EXPECT_TRUE(openers.edit_cue);
    EXPECT_FALSE(openers.edit_cue_text);
    EXPECT_FALSE(openers.import_cues);
    auto menu = main_window::menu_window_opener(store, *scope, windows, roots);
    // Only the last id leads to a request. The first three belong to kinds without a root, and
    // file_send_x shows that an id which merely begins with file_send is not accepted.
    for (const char* id : {"file_batch_edit", "view_clock_window", "view_cue_text_window", "file_send_x", "file_send"})
        menu(id);
    run();
    ASSERT_EQ(windows->requests.size(), 1u);
    EXPECT_EQ(windows->requests[0].request.title, "Send Project");
    // The Send Project request is still unanswered here, which must not hold up another kind,
    // since the marks are kept per kind.
    openers.edit_cue(1);
    run();
    ASSERT_EQ(windows->requests.size(), 2u);
    EXPECT_EQ(windows->requests[1].request.title, "Edit Cue");
    windows->refuse(0);
    windows->refuse(1);
    run();
}

}  // namespace
