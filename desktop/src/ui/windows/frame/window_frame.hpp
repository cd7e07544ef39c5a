#pragma once
// The frame of the secondary tool windows (Add Multitrack Cue, Import Cues, Send Project): the
// top component under the window's root. It
//   - creates the window's tooltip store, open-dropdown signal and alert store and offers them,
//     with the shared GlobalStore, to every component of the window;
//   - keeps the page's theme classes in step with the settings and shows the window once the
//     page is styled (brought to the front unless its opener asked otherwise);
//   - runs the window's keys (dialog_window_keys): an open alert takes Enter and Escape, Ctrl+N
//     and Ctrl+O go to the main window, the shared shortcuts, and Escape closes an open dropdown
//     list or else the window;
//   - renders the body with the window-wide overlays (tooltip, dropdown list, alert);
//   - with a busy flag (the multitrack window's), refuses the close button while a busy alert is
//     up and mirrors the alert's busy state into the flag;
//   - cleans up when the window goes away: the page listeners first, then a running progress is
//     asked to stop and the busy flag cleared, then the window's own teardown.
// While the page is being rebuilt after its web process ended, it renders nothing and keeps its
// state. UI thread only.
#include <atomic>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::frame {

struct WindowFrameProps {
    engine::state::AppStore* store = nullptr;
    reactive::Element body;
    bool dropdowns = true;   // the Send Project window has no dropdown lists
    std::atomic<bool>* busy_flag = nullptr;
    // Runs once when the window's tree is dropped, after the page listeners are gone.
    reactive::Callback<> on_teardown;
    friend bool operator==(const WindowFrameProps&, const WindowFrameProps&) = default;
};

reactive::Element window_frame(const WindowFrameProps& props);

// What a window root that draws its own frame starts from: the page's generation, the window
// (held by the hook, so the reference lives as long as the component) and the window's own alert.
struct WindowRoot {
    webview_shell::PageGeneration page;
    const webview_shell::DesktopHandle& window;
    engine::state::AlertLens alert;
};

// Hooks of such a root: reads the page generation and the window, creates the window's alert store
// and offers it, with the shared GlobalStore, to every component of the window.
WindowRoot use_window_root(engine::state::AppStore& store);

// Hooks of a window root: the page's theme classes in step with the settings, and again (with the
// page state probe) on a page rebuilt after its web process ended.
void use_window_theme(const engine::state::AppStore& store, const webview_shell::DesktopHandle& window,
                      const webview_shell::PageGeneration& page);

// The second half of that, for a root that follows the theme by its own effect (the main
// window's): on a page rebuilt after its web process ended, whose body has lost its classes, the
// theme again and the page state probe.
void use_theme_on_rebuilt_page(const engine::state::AppStore& store, const webview_shell::DesktopHandle& window,
                               const webview_shell::PageGeneration& page);

}  // namespace tolvane::ui::windows::frame
