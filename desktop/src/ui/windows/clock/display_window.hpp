#pragma once
// What the display-only secondary windows (Clock, Cue Text, Meters) share at their root, as hooks
// called first by the root:
//   - the window's own alert store, offered with the GlobalStore to every component beneath;
//   - the page's theme classes in step with the settings (again on a page rebuilt after its web
//     process ended);
//   - the reveal once the page is styled (at the latest after 1.5 s), never taking the focus
//     from the window the operator works in;
//   - the window's stacking: always above the others, or above them only while the main window
//     has the focus (set once at the first render and again on every change of the flag);
//   - the keys: an open alert takes every key, then Ctrl+N and Ctrl+O reach the main window and
//     the shortcuts of every window apply, then Escape closes the window;
//   - a teardown that runs once when the window's tree goes, after its page listeners are gone.
// Keep-above is a window manager's hint: without one (a bare X server) or on Wayland it changes
// nothing. The root renders a placeholder while `page.recovering`. UI thread only.
#include <functional>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::display {

enum class KeepAbove { always, while_main_window_focused };

struct DisplayWindow {
    webview_shell::PageGeneration page;
    engine::state::AlertLens alert;
};

DisplayWindow use_display_window(engine::state::AppStore& store, KeepAbove keep_above,
                                 std::function<void()> on_teardown = {});

}  // namespace tolvane::ui::windows::display
