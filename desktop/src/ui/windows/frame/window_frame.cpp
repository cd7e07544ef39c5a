/*
 * Wraps a window's body in its overlays and ties theme, keys, closing and teardown to the
 * component's life through hooks. window_frame creates the stores and offers them as contexts,
 * then sets up the theme, the reveal, the teardown and the keys, and renders last. The alert lens
 * is what these parts share: the close handler, the busy flag, the key handling, the teardown and
 * the alert layer all work from it. use_window_root offers the alert and the shared store in the
 * same way to roots that draw their own frame.
 */
#include "ui/windows/frame/window_frame.hpp"

#include "components/dropdown/dropdown.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/alert_store.hpp"
#include "events/key_events.hpp"
#include "process/menu.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "process/startup.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/components/dialog_window_keys.hpp"
#include "ui/windows/main/main_window_root.hpp"
#include "ui/windows/main/settings_effects.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::frame {

// The effect follows the settings, while the call after it follows the page generation: a rebuilt
// page changes no setting, so the effect alone would not style it. The effect copies the window
// handle but refers to the store, which must outlive it.
void use_window_theme(const state::AppStore& store, const webview_shell::DesktopHandle& window,
                      const webview_shell::PageGeneration& page) {
    // The theme now and on every change of either setting, whichever window changed it; again
    // on a rebuilt page, whose body has lost its classes.
    reactive::use_effect([&store, window = window] {
        main::theme_effect(store, [&window](bool dark, engine::settings::UiSize size) {
            menu::apply_theme(window->webview(), dark, size);
        });
    });
    use_theme_on_rebuilt_page(store, window, page);
}

void use_theme_on_rebuilt_page(const state::AppStore& store, const webview_shell::DesktopHandle& window,
                               const webview_shell::PageGeneration& page) {
    // Starts at the generation of the first render, so that render does nothing here. If it was 3,
    // the theme is applied again when 4 arrives; 4 is then stored, and later renders with 4 skip
    // the block.
    auto& seen_generation = reactive::use_hook([&] { return page.generation; });
    if (page.generation != seen_generation) {
        seen_generation = page.generation;
        // Peeked, so that this render does not subscribe to the settings.
        const auto& settings = store.peek().settings;
        menu::apply_theme(window->webview(), settings.dark_mode, settings.ui_size);
        reactive::spawn(startup::probe_page_state(window, page.generation));
    }
}

WindowRoot use_window_root(state::AppStore& store) {
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();
    // Inside a hook so that the contexts are offered once, on the first render; the 0 is only a
    // value for the hook to hold. The store is passed on by address and must outlive the window's
    // components.
    reactive::use_hook([&] {
        reactive::provide_context(main::GlobalStoreContext{&store});
        reactive::provide_context(alert);
        return 0;
    });
    return {page, window, alert};
}

// props.store must not be null, as it is dereferenced at once.
reactive::Element window_frame(const WindowFrameProps& props) {
    state::AppStore& store = *props.store;
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });

    // The window's own stores, offered with the shared one to every component of the window.
    const auto& tooltips = reactive::use_hook([] { return controls::TooltipStore(controls::TooltipState{}); });
    // A window keeps its kind for its life, so this hook is either always there or never.
    const std::optional<controls::DropdownSignal> dropdown =
        props.dropdowns ? std::optional(controls::provide_dropdown_signal()) : std::nullopt;
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();
    reactive::use_hook([&] {
        reactive::provide_context(tooltips);
        reactive::provide_context(main::GlobalStoreContext{&store});
        reactive::provide_context(alert);
        return 0;
    });

    use_window_theme(store, window, page);
    const auto* opened = reactive::try_use_context<SecondaryWindowContext>();
    // Spawned from a hook, so later renders do not reveal the window again. A window without a
    // SecondaryWindowContext is shown with focus.
    reactive::use_hook([&] {
        return reactive::spawn(startup::reveal_window(window, opened == nullptr || opened->focused));
    });

    if (props.busy_flag != nullptr) {
        std::atomic<bool>* busy = props.busy_flag;
        reactive::use_hook([&] {
            // False refuses the close. The alert is peeked when the request comes, so the answer
            // reflects its state at that moment.
            window->set_close_request_handler([alert] { return !alert.peek().busy; });
            return 0;
        });
        // Reading, unlike peeking, subscribes the effect, so it runs again when the alert changes.
        reactive::use_effect([alert, busy] { busy->exchange(alert.read().busy); });
    }

    // Registered ahead of the key bridge, so it runs after the bridge has taken its listeners off
    // the page.
    reactive::use_drop([alert, busy = props.busy_flag, teardown = props.on_teardown] {
        // Progress is asked to stop before the flag is cleared, and the window's own teardown runs
        // after both. The flag is cleared directly here and not left to the mirroring effect.
        if (busy != nullptr) {
            state::cancel_alert_progress(alert);
            busy->store(false);
        }
        teardown();
    });
    const auto& keys = reactive::use_hook([&] {
        components::DialogWindow handled{&store, alert, nullptr, nullptr};
        if (dropdown) {
            // False tells the key handling that no list was open, so that Escape can go on to
            // close the window. Without dropdowns this function stays empty.
            handled.close_dropdown = [signal = *dropdown] {
                if (!signal.peek()) return false;
                signal.write(std::nullopt);
                return true;
            };
        }
        // Held weakly, so the key handler does not keep the window alive; once the window is gone
        // the call does nothing.
        handled.close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
            if (auto live = target.lock()) live->post_window_close(live->window_id());
        };
        return std::make_shared<const components::DialogWindow>(std::move(handled));
    });
    shared_ui::events::use_key_events([keys = keys](const shared_ui::events::WindowEvent& event) {
        components::dialog_window_keys(event, *keys);
    });

    // Comes after the last hook, so the stores and handlers stay in place while only the markup is
    // left out.
    if (page.recovering) return reactive::placeholder();
    return reactive::el("div")
        .cls("container import-window")
        .child(props.body.as_child())
        .child(reactive::component(controls::global_tooltip, controls::GlobalTooltipProps{}))
        .child(dropdown ? reactive::component(controls::global_dropdown, controls::GlobalDropdownProps{})
                        : reactive::placeholder())
        .child(components::alert::alert_layer(alert))
        .build();
}

}  // namespace tolvane::ui::windows::frame
