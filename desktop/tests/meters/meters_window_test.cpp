// The Meters window on a TestRenderer: its root (the device meters without faders, floating above
// other windows exactly while the main window has the focus, its handle emptied when it closes)
// and its opener (size, floor, no focus, the handle and the quit list; nothing when the shell
// makes no window).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/meters/meters_window.hpp"

#include "../clock_window/display_window_harness.hpp"
#include "../support/opener_test.hpp"

namespace {

using namespace display_window_test;
namespace frame = tolvane::ui::windows::frame;
using tolvane::ui::windows::StoreWindowProps;
using tolvane::ui::windows::meters::meters_window;
using tolvane::ui::windows::meters::open_meters_window;

// Mounts the window's root on the display window harness and changes the main window's focus the
// way the root sees it, through the store.
struct MetersWindow : DisplayWindowTest {
    void mount_meters() { mount(reactive::component(meters_window, StoreWindowProps{store.get()})); }
    void set_main_window_focused(bool focused) {
        store->field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused).write(focused);
        // Rendering after each write gives every focus change its own request; several writes
        // before one render could hide the steps in between.
        render();
    }
};

TEST_F(MetersWindow, FloatsExactlyWhileTheMainWindowHasTheFocus) {
    // keep_above lists every request expected, in order: one for the state at opening, then one
    // per change. Opened focused, then away, back and away gives true, false, true, false.
    struct Case {
        const char* name;
        bool focused_at_open;
        std::vector<bool> changes;
        std::vector<bool> keep_above;
    };
    const Case cases[] = {
        {"opened over the focused main window", true, {}, {true}},
        {"opened while another application has the focus", false, {}, {false}},
        {"focus away, back, away", true, {false, true, false}, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The webview outlives the single case, so the requests of the case before are cleared
        // before the window is mounted again.
        webview->keep_above.clear();
        // Written before mounting, so that the first request already reflects the focus at
        // opening.
        store->field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused)
            .write(c.focused_at_open);
        mount_meters();
        for (const bool focused : c.changes) set_main_window_focused(focused);
        // Other renders ask nothing of the window.
        store->settings().update([](auto& s) { s.dark_mode = !s.dark_mode; });
        render();
        // The full list is compared, so a repeated request with an unchanged value fails as well,
        // including one caused by the dark mode toggle.
        EXPECT_EQ(webview->keep_above, c.keep_above);
    }
}

TEST_F(MetersWindow, ShowsTheMetersWithoutFadersAndEmptiesItsHandleWhenItCloses) {
    // The test keeps this shell alive to its end. When the handle is found empty later, the
    // closing window must have cleared it; it cannot have expired on its own.
    auto shell = std::make_shared<frame::SecondaryWindowShell>();
    store->field(&state::GlobalStore::meters_window, state::StoreField::meters_window).write(shell);
    mount_meters();
    const auto* column = r->dom().query(".meters-window");
    // Stops the test here if the element is missing, as the next line dereferences it.
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(*column->attribute("class"), "meters-window full overflow-hidden");
    EXPECT_NE(r->html_of(".output-meters").find("No output devices"), std::string::npos) << r->html();
    EXPECT_EQ(r->dom().query("input"), nullptr) << "no volume faders";
    EXPECT_NE(r->dom().query(".tooltip"), nullptr) << "the window's tooltip element";

    send(R"({"type":"keydown","code":"Escape"})");
    // Escape only asks the loop to close the window, here the one with id 42; the tree and the
    // handle are still in place.
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
    EXPECT_FALSE(store->peek().meters_window.expired()) << "the shell closes it on its next turn";
    // Dropping the renderer takes the mounted tree down, and this is the step that empties the
    // handle, not the key press.
    r.reset();  // the shell drops the window's tree
    EXPECT_TRUE(store->peek().meters_window.expired());
    EXPECT_EQ(store->peek().meters_window.lock(), nullptr);
}

// Windows are made with ids from 101, the ones the quit list is checked against.
struct MetersOpener : test_support::OpenerTest {
    MetersOpener() { windows->next_id = 101; }
};

TEST_F(MetersOpener, OpensAtItsSizeWhereTheSystemPutsItWithoutTheFocusAndKeepsItsHandle) {
    // The opener runs as a task: the first run() takes it as far as the window request, where it
    // waits until the test creates or refuses the window.
    scope->spawn(open_meters_window(&store, windows));
    run();
    // Asserted, because the lines below index the first request.
    ASSERT_EQ(windows->requests.size(), 1u);
    const frame::WindowRequest& request = windows->requests[0].request;
    EXPECT_EQ(request.title, "Meters");
    EXPECT_EQ(request.size, (frame::LogicalSize{520, 320}));
    EXPECT_EQ(request.min_size, (frame::LogicalSize{300, 150}));
    // No position and no window to centre over: the placing is left to the system.
    EXPECT_FALSE(request.position);
    EXPECT_FALSE(request.focused);
    EXPECT_EQ(windows->requests[0].centre_over, std::nullopt);
    // The request carries the bare title; the program's name is put in front when the window's
    // configuration is made from it.
    EXPECT_EQ(frame::secondary_window_config(request).window_attributes.title, "Tolvane - Meters");
    EXPECT_TRUE(store.peek().meters_window.expired()) << "nothing recorded before the window exists";

    // Grants the first request, so the waiting opener can go on during the next run() and record
    // the window.
    windows->create(0);
    run();
    // The handle must lead to the very shell that was created, not just to some window.
    EXPECT_EQ(store.peek().meters_window.lock(), windows->open_windows.at(0));
    // An exact match, so the list must hold no id left over from an earlier window.
    EXPECT_EQ(tolvane::ui::windows::main::secondary_window_ids(), std::vector<webview_shell::WindowId>{101});
}

TEST_F(MetersOpener, AWindowTheShellDidNotMakeLeavesNothingBehind) {
    scope->spawn(open_meters_window(&store, windows));
    run();
    // Turns the request down. The opener must still finish, with neither the handle nor the quit
    // list touched.
    windows->refuse(0);
    run();
    EXPECT_TRUE(store.peek().meters_window.expired());
    EXPECT_TRUE(tolvane::ui::windows::main::secondary_window_ids().empty());
}

}  // namespace
