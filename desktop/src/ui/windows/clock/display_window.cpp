/*
 * Sets up the root of a display-only window through a fixed series of hooks: window root, theme,
 * reveal, stacking, teardown and keys. The caller gets back the page state and the alert it needs
 * to render. Callbacks that may run later hold the window weakly and do nothing once it has gone.
 */
#include "ui/windows/clock/display_window.hpp"

#include <memory>
#include <utility>

#include "events/key_events.hpp"
#include "process/startup.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/dialog_window_keys.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/frame/window_frame.hpp"

namespace tolvane::ui::windows::display {

// A caller must pass the same keep_above on every render: the two branches below call different
// hooks, and hooks have to keep their order.
DisplayWindow use_display_window(state::AppStore& store, KeepAbove keep_above, std::function<void()> on_teardown) {
    const frame::WindowRoot root = frame::use_window_root(store);
    const webview_shell::PageGeneration page = root.page;
    const webview_shell::DesktopHandle& window = root.window;
    const state::AlertLens alert = root.alert;

    frame::use_window_theme(store, window, page);
    reactive::use_hook([&] { return reactive::spawn(startup::reveal_window(window, false)); });

    if (keep_above == KeepAbove::always) {
        reactive::use_hook([&] {
            window->webview().set_keep_above(true);
            // use_hook stores what its lambda returns, so a call made only for its effect still
            // returns a value.
            return 0;
        });
    } else {
        // The flag is read inside the effect, so a focus change runs the effect again and not the
        // root's render.
        reactive::use_effect([&store, target = std::weak_ptr<webview_shell::DesktopService>(window)] {
            const bool focused =
                store.field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused).read();
            if (auto live = target.lock()) live->webview().set_keep_above(focused);
        });
    }

    // Registered ahead of the key bridge, so it runs after the bridge has taken its listeners off
    // the page.
    reactive::use_drop([teardown = std::move(on_teardown)] {
        if (teardown) teardown();
    });
    const auto& keys = reactive::use_hook([&] {
        components::DialogWindow handled{&store, alert, nullptr, nullptr};
        handled.close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
            if (auto live = target.lock()) live->post_window_close(live->window_id());
        };
        return std::make_shared<const components::DialogWindow>(std::move(handled));
    });
    shared_ui::events::use_key_events([keys = keys](const shared_ui::events::WindowEvent& event) {
        components::dialog_window_keys(event, *keys);
    });
    return {page, alert};
}

}  // namespace tolvane::ui::windows::display
