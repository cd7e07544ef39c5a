#include "ui/windows/main/main_window_root.hpp"

#include "core/log.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/row_playback.hpp"
#include "instance.hpp"
#include "menu.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "startup.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/page_bridge.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::main {

namespace state = engine::state;

namespace {

// The main window as the store's operations reach it (page scripts, reveal); weak, like every
// window handle of the store.
class MainWindowShell final : public state::WindowShell {
public:
    explicit MainWindowShell(const webview_shell::DesktopHandle& window)
        : window_(window), document_(std::make_shared<webview_shell::WindowDocument>(window)) {}
    reactive::Document* document() override { return document_.get(); }
    void close() override {
        if (auto window = window_.lock()) window->request_window_close(window->window_id());
    }
    void reveal() override {
        if (auto window = window_.lock()) {
            window->webview().set_visible(true);
            window->webview().present();
        }
    }

private:
    std::weak_ptr<webview_shell::DesktopService> window_;
    std::shared_ptr<webview_shell::WindowDocument> document_;
};

// The keyboard bridge of the window: installed on the first render, evaluated again after every
// page reload, removed with the root.
struct KeyBridge {
    std::string key;
    std::string script;
    std::uint32_t generation = 0;
    reactive::TaskId task = 0;
};

reactive::TaskId install_key_bridge(const webview_shell::DesktopHandle& window, const std::string& script,
                                    std::function<void(const std::string&)> handler) {
    return reactive::spawn(receive_bridge_messages(window->eval(script), std::move(handler)));
}

// A task of the root's scope, started on the first render.
template <class Make>
void use_root_task(Make&& make) {
    reactive::use_hook([&] { return reactive::spawn(make()); });
}

reactive::VNode alert_button(const state::AlertLens& alert, std::string label, state::AlertChoice choice,
                             std::string cls) {
    return reactive::el("button")
        .cls(std::move(cls))
        .on("click", reactive::EventHandler([alert, choice](reactive::Event&) { state::alert_respond(alert, choice); }))
        .text(std::move(label))
        .build();
}

}  // namespace

reactive::VNode alert_area(const state::AlertLens& alert) {
    const state::AlertStore shown = alert.read();
    if (!shown.open) return reactive::placeholder();
    auto box = reactive::el("div").cls("alert-popup");
    box.child(reactive::el("div").cls("alert-title").text(shown.title));
    if (shown.message_html) {
        box.child(reactive::el("div").cls("alert-message").inner_html(*shown.message_html));
    } else {
        box.child(reactive::el("div").cls("alert-message").text(shown.message));
    }
    auto buttons = reactive::el("div").cls("alert-buttons");
    if (!shown.busy) {
        const bool danger = shown.style == state::AlertButtonStyle::Danger;
        buttons.child(alert_button(alert, shown.confirm_label, state::AlertChoice::Confirm,
                                   danger ? "alert-confirm danger" : "alert-confirm"));
        if (shown.second_label) buttons.child(alert_button(alert, *shown.second_label, state::AlertChoice::Second, "alert-second"));
    }
    if (!shown.busy || shown.cancellable) buttons.child(alert_button(alert, "Cancel", state::AlertChoice::Cancel, "alert-cancel"));
    box.child(std::move(buttons));
    return box.build();
}

reactive::Element main_window_root(const MainWindowProps& props) {
    // The page generation first: the hooks below read it.
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();

    // The application state and the remote server, then the window's alert store.
    const auto& desk = reactive::use_hook([&] { return std::make_shared<DeskEngine>(*props.host); });
    state::AppStore& store = desk->store();
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();

    // The window's own shell context, held for the title and the reveal.
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });
    const auto& shell = reactive::use_hook([&] {
        auto made = std::make_shared<MainWindowShell>(window);
        store.field(&state::GlobalStore::main_window_context, state::StoreField::main_window_context).write(made);
        return made;
    });
    (void)shell;

    // First show: the Open Recent menu, the built flag, the theme and the reveal.
    reactive::use_hook([&] {
        const auto& settings = store.peek().settings;
        menu::rebuild_recent_menu(window->webview(), settings.recent_projects);
        startup::main_window_built.store(true);
        menu::apply_theme(window->webview(), settings.dark_mode, settings.ui_size);
        reactive::spawn(startup::reveal_window(window, true));
        return 0;
    });

    // The import store, kept for the event loop, the menu commands and file drops.
    const auto& imports = reactive::use_hook([] { return reactive::Store<state::ImportStore>(state::ImportStore{}); });

    // The engine's futures: started on the first render, ended with the root.
    use_root_task([&] { return desk->run_cue_manager(); });
    reactive::use_hook([&] {
        desk->start_engine_services();
        return 0;
    });
    use_root_task([&] { return desk->run_meters(); });
    use_root_task([&] { return desk->publish_waveforms(); });

    // Contexts for every component of the window.
    reactive::use_hook([&] {
        reactive::provide_context(GlobalStoreContext{&store});
        reactive::provide_context(std::make_shared<state::RowPlayback>(store, false));
        reactive::provide_context(alert);
        reactive::provide_context(ImportStoreContext{imports.lens()});
        return 0;
    });

    // The keyboard bridge with a key of its own.
    auto& bridge = reactive::use_hook([&] {
        KeyBridge made;
        made.key = random_bridge_key();
        made.script = key_bridge_script(made.key);
        made.generation = page.generation;
        return std::make_shared<KeyBridge>(std::move(made));
    });
    const auto key_handler = [&store, alert](const std::string& message) {
        TLOG_DEBUG(log_target, "key bridge: {}", message);
        (void)store;
        (void)alert;
    };
    reactive::use_hook([&] {
        bridge->task = install_key_bridge(window, bridge->script, key_handler);
        return 0;
    });
    if (page.generation != bridge->generation && !page.recovering) {
        reactive::current_scope().cancel_task(bridge->task);
        bridge->generation = page.generation;
        bridge->task = install_key_bridge(window, bridge->script, key_handler);
    }
    reactive::use_drop([bridge = bridge, window = std::weak_ptr<webview_shell::DesktopService>(window)] {
        if (auto live = window.lock()) (void)live->eval(remove_key_listeners_script(bridge->key));
    });

    // After a page recovery: the page's state in the log a second later.
    auto& seen_generation = reactive::use_hook([&] { return page.generation; });
    if (page.generation != seen_generation) {
        seen_generation = page.generation;
        reactive::spawn(startup::probe_page_state(window, page.generation));
    }

    // Which alert the window shows, in the log (the alert itself is only on the page).
    reactive::use_hook([&] {
        return std::make_shared<reactive::Effect>(
            [alert, last = std::make_shared<std::optional<std::string>>()] {
                const state::AlertStore shown = alert.read();
                std::optional<std::string> now;
                if (shown.open) now = shown.title;
                if (now && now != *last) TLOG_INFO(log_target, "main window: alert '{}'", *now);
                *last = now;
            },
            &reactive::current_scope());
    });

    if (page.recovering) return reactive::placeholder();
    const bool focused = store.field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused).read();
    return reactive::el("div")
        .cls("main-window")
        .child(focused ? reactive::placeholder() : reactive::el("div").cls("focus-overlay").build())
        .child(alert_area(alert))
        .child(reactive::el("div").cls("container").child(reactive::el("div").attr("id", "main")))
        .build();
}

}  // namespace tolvane::ui::windows::main
