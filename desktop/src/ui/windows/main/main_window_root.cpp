#include "ui/windows/main/main_window_root.hpp"

#include "core/log.hpp"
#include "events/key_events.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/row_playback.hpp"
#include "process/instance.hpp"
#include "process/menu.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/focus_overlay/focus_overlay.hpp"
#include "components/tooltip/tooltip.hpp"
#include "process/startup.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/bottom_bar/bottom_bar.hpp"
#include "ui/components/clock/clock.hpp"
#include "ui/components/pad_view/pad_view.hpp"
#include "ui/components/export_status/export_status.hpp"
#include "ui/components/group_tabs/group_tabs.hpp"
#include "ui/components/notifications/notifications.hpp"
#include "ui/components/top_bar/top_bar.hpp"
#include "ui/components/rows/row_types.hpp"
#include "engine/project/ops/switching.hpp"
#include "engine/state/remote_server.hpp"
#include "engine/state/show_file_watch.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/autosave_trigger.hpp"
#include "ui/windows/main/connections.hpp"
#include "ui/windows/main/device_changes.hpp"
#include "ui/windows/main/device_tasks.hpp"
#include "ui/windows/main/engine_tasks.hpp"
#include "ui/windows/main/event_loop.hpp"
#include "ui/windows/main/focus.hpp"
#include "ui/windows/main/keys.hpp"
#include "ui/windows/main/list_actions.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/main_cue_list.hpp"
#include "ui/windows/main/menu_commands.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/main/cue_text_panel.hpp"
#include "ui/windows/batch_edit/batch_edit_window.hpp"
#include "ui/windows/clock/clock_window.hpp"
#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"
#include "ui/windows/import_cues/import_cues_window.hpp"
#include "ui/windows/meters/meters_window.hpp"
#include "ui/windows/multitrack/open_multitrack_window.hpp"
#include "ui/windows/send_project/send_project_window.hpp"
#include "ui/windows/eq/eq_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/network_midi.hpp"
#include "ui/windows/main/placement.hpp"
#include "ui/windows/main/quit.hpp"
#include "ui/windows/main/recovery.hpp"
#include "ui/windows/main/settings_effects.hpp"
#include "ui/windows/settings/settings_window.hpp"
#include "ui/windows/main/title.hpp"
#include "ui/windows/main/update_prompts.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::main {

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

// The clock above the group tabs; the style sheet sizes its grid by the number of timecode sources.
reactive::Element inline_clock(state::AppStore& store) {
    const std::size_t sources =
        store.project().field(&engine::project::Project::timecodes, state::project_timecodes_step).read().size();
    return reactive::el("div")
        .cls("clock-window inline-clock overflow-hidden")
        .attr("style", "--tc-count: " + std::to_string(sources))
        .child(reactive::component(components::clock::clock_readout, components::clock::ClockReadoutProps{&store}))
        .build();
}

// A task of the root's scope, started on the first render.
template <class Make>
void use_root_task(Make&& make) {
    reactive::use_hook([&] { return reactive::spawn(make()); });
}

}  // namespace

reactive::Element main_window_root(const MainWindowProps& props) {
    reactive::Scope& scope = reactive::current_scope();

    // The page generation first (the hooks below read it), then the application state
    // with the remote server, the alert store, first-show placement and the window context.
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();
    const auto& desk = reactive::use_hook([&] { return std::make_shared<DeskEngine>(*props.host); });
    state::AppStore& store = desk->store();
    runtime::UiExecutor& executor = *desk->host().executor;
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });
    reactive::use_hook([&] {
        prepare_first_show(window->webview(), store.peek().settings.recent_projects);
        return 0;
    });
    const auto& shell = reactive::use_hook([&] {
        auto made = std::make_shared<MainWindowShell>(window);
        store.field(&state::GlobalStore::main_window_context, state::StoreField::main_window_context).write(made);
        return made;
    });

    // The title and automatic labels, the autosave; the reveal and the start-up recovery; the
    // audio-device watcher.
    use_title_effects(store, main_window_title_sink(store));
    use_autosave_trigger(store);
    reactive::use_hook([&] {
        reactive::spawn(startup::reveal_window(window, true));
        RecoverySetup setup;
        setup.autosave = desk->autosave_files();
        setup.arguments = props.arguments;
        setup.main_window = shell;
        reactive::spawn(recover_autosave_prompt(store, alert, std::move(setup)));
        return 0;
    });
    use_root_task([&] { return device_watcher_hook(system_watcher_start(), desk->events(), desk->manager()); });
    use_root_task([&] { return state::watch_show_file(store); });

    // The import store, the launch hand-over, the theme, the cue manager, the timecode
    // trigger, the audio link, then Art-Net, the event slot and the MIDI threads.
    const auto& imports = reactive::use_hook([] { return reactive::Store<state::ImportStore>(state::ImportStore{}); });
    const auto open_project = [&store, alert, &scope](std::filesystem::path path) {
        scope.spawn(engine::project_ops::request_open_project(store, alert, std::move(path)));
    };
    reactive::use_hook([&] {
        if (auto launches = instance::take_handover_receiver()) {
            reactive::spawn(bring_main_window_to_front(std::move(*launches), gtk_main_window_native(window->webview()),
                                                       open_project));
        }
        return 0;
    });
    reactive::use_effect([&store, window = window] {
        theme_effect(store, [&window](bool dark, engine::settings::UiSize size) {
            menu::apply_theme(window->webview(), dark, size);
        });
    });
    reactive::use_effect([&store, window = window] {
        recent_menu_effect(store, [&window](const std::vector<std::filesystem::path>& recent) {
            menu::rebuild_recent_menu(window->webview(), recent);
        });
    });
    use_root_task([&] { return desk->run_cue_manager(); });
    use_root_task([&] { return desk->run_timecode_trigger(); });
    use_root_task([&] { return desk->run_link_service(); });
    reactive::use_hook([&] {
        desk->start_engine_services();
        return 0;
    });

    // Network MIDI sessions and the remote server follow their settings (600 ms quiet).
    auto& midi_sessions = reactive::use_hook([] { return std::make_shared<NetworkMidiEffectState>(); });
    reactive::use_effect([&store, &executor, state = midi_sessions, apply = desk->midi_devices_apply()] {
        network_midi_effect(store, *state, executor, apply);
    });
    auto& server_restart = reactive::use_hook([&] {
        auto made = std::make_shared<ServerRestartState>();
        made->applied = peek_server_settings(store);
        return made;
    });
    reactive::use_effect([&store, &executor, state = server_restart] {
        server_settings_effect(store, *state, executor,
                               [](state::AppStore& target) { return state::restart_remote_server(target); });
    });

    // The OSC input; the meters, waveforms, event loop and output devices; the control
    // connections.
    auto& osc_input = reactive::use_hook([] { return std::make_shared<OscInputEffectState>(); });
    reactive::use_effect([&store, state = osc_input, start = desk->osc_input_start()] {
        osc_input_effect(store, *state, start);
    });
    reactive::use_effect([&store] { cue_numbers_effect(store); });
    reactive::use_effect([&store] { playing_cues_effect(store); });
    use_root_task([&] { return desk->run_meters(); });
    use_root_task([&] { return desk->publish_waveforms(); });
    use_root_task([&] {
        EventLoopHooks hooks;
        hooks.raise_device_rescan = [] { engine::playback::device_wake().notify(); };
        hooks.focus_main_window = [native = gtk_main_window_native(window->webview())] {
            if (native) focus_main_window(*native);
        };
        hooks.send_project = [desk = desk](engine::SendProjectRequest request) { return desk->send_project(std::move(request)); };
        return main_window_event_loop(store, alert, scope, desk->take_event_receiver(), std::move(hooks));
    });
    use_root_task([&] { return output_device_loop(store, desk->device_context(), desk->timecode_input_check()); });
    auto& applied_outputs = reactive::use_hook([] { return std::make_shared<OutputAssignment>(); });
    // New device choices (a show loaded, an output moved): plays wait for the pass that opens them.
    reactive::use_effect([&store, applied = applied_outputs, desk = desk] {
        if (output_devices_effect(store, *applied)) desk->device_context().manager->outputs_ready.send_if_different(false);
    });
    reactive::use_effect([&store, desk = desk] { (void)control_devices_effect(store, desk->control_connections()); });

    // The timecode sources, the contexts, the update check once.
    auto& timecode_sources = reactive::use_hook([] { return std::make_shared<TimecodeSourcesEffectState>(); });
    reactive::use_effect([&store, &executor, state = timecode_sources, check = desk->timecode_input_check()] {
        timecode_sources_effect(store, *state, executor, check);
    });
    // The window's one tooltip, also hidden by the window system below.
    const auto& tooltips = reactive::use_hook([] { return shared_ui::components::TooltipStore(); });
    reactive::use_hook([&] {
        reactive::provide_context(GlobalStoreContext{&store});
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store, false)});
        reactive::provide_context(components::rows::DeskRowsContext{&store});
        reactive::provide_context(alert);
        reactive::provide_context(ImportStoreContext{imports.lens()});
        reactive::provide_context(tooltips);
        return 0;
    });
    // A hook of its own: it finds the window's dropdown signal again on every render.
    (void)shared_ui::components::provide_dropdown_signal();
    reactive::use_hook([&] {
        reactive::spawn(check_and_offer_update(store, alert, false, UpdateSetup{}, desk->install_offered(alert)));
        return 0;
    });

    // Page focus, native events, the close button, the keyboard bridge, the cue list lens.
    auto& focus_generation = reactive::use_hook([] { return std::make_shared<std::optional<std::uint32_t>>(); });
    if (!page.recovering && *focus_generation != page.generation) {
        *focus_generation = page.generation;
        reactive::spawn(track_webview_focus(store, window->eval(webview_focus_script)));
    }
    reactive::use_hook([&] {
        return watch_native_window_events(window->webview(), [open_project](const NativeWindowEvent& event) {
            handle_window_focus(event, open_project);
        });
    });
    reactive::use_hook([&] {
        QuitDependencies dependencies;
        dependencies.close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)](webview_shell::WindowId id) {
            if (auto live = target.lock()) live->post_window_close(id);
        };
        dependencies.spawn = [&scope](runtime::Task<void> task) { scope.spawn(std::move(task)); };
        dependencies.steps.cancel_export = [desk = desk] { return desk->cancel_export(); };
        auto quit = std::make_shared<QuitHandler>(store, alert, std::move(dependencies));
        window->set_close_request_handler([quit] { return quit->request_quit(); });
        return quit;
    });
    // The secondary windows' openers. Each window's root comes with that window's own issue of
    // work; until it is given, its menu item, key or button opens nothing.
    // A new window may map over the pointer while it rests on a button here (a window opened from
    // the menu or a key): the button then hears no leave, and its tooltip would stay over this
    // window. Every window that opens hides it.
    const auto& windows = reactive::use_hook([&] {
        return frame::shell_window_system(window, [tooltips] { shared_ui::components::hide_tooltip(tooltips); });
    });
    const auto& window_roots = reactive::use_hook([] {
        SecondaryWindowRoots roots;
        roots.edit_cue = edit_cue::edit_cue_window_root;
        roots.edit_cue_text = edit_cue_text::edit_cue_text_window;
        roots.open_eq = eq::open_eq_window;
        roots.batch_edit = batch_edit::batch_edit_window_root;
        roots.import_cues = import_cues::import_cues_window;
        roots.send_project = send_project::send_project_window;
        roots.clock = clock::clock_window;
        roots.cue_text = cue_text_viewer::cue_text_viewer_window;
        return roots;
    });
    const auto& openers =
        reactive::use_hook([&] { return window_openers(store, imports.lens(), scope, windows, window_roots); });
    // The EQ buttons of this window (the output-volume popup's faders) open the EQ window here.
    reactive::use_hook([&] {
        components::eq_editor::EqWindowOpener opener;
        opener.open = [&scope, &store, windows, open = window_roots.open_eq](components::eq_editor::EqTarget target) {
            if (open) scope.spawn(open(&store, windows, std::move(target)));
        };
        reactive::provide_context(std::move(opener));
        return 0;
    });
    const MainWindowHandles handles{&store, alert, imports.lens(), &scope, openers};
    // The menu bar's commands, each a task of this scope; the handler goes with the root.
    const auto& menu_handler = reactive::use_hook([&] {
        MenuHooks hooks;
        hooks.request_quit = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
            if (auto live = target.lock()) live->request_window_close(live->window_id());
        };
        hooks.export_project = [desk = desk] { return desk->export_project(); };
        hooks.check_for_updates = [&store, alert, desk = desk] {
            return check_and_offer_update(store, alert, true, UpdateSetup{}, desk->install_offered(alert));
        };
        hooks.open_window = menu_window_opener(store, scope, windows, window_roots);
        return window->add_window_event_handler([handles, hooks = std::move(hooks)](
                                                    const webview_shell::ShellLoopEvent& event) {
            menu_event_handler(event, handles, hooks);
        });
    });
    reactive::use_drop([index = menu_handler, window = std::weak_ptr<webview_shell::DesktopService>(window)] {
        if (auto live = window.lock()) live->remove_window_event_handler(index);
    });
    // The window input bridge; a rebuilt page gets it again with the same key handler.
    const auto& keys = reactive::use_hook([&] {
        return std::make_shared<MainWindowKeys>(handles);
    });
    // Escape is the panic key: it stops all from any focus, a popup's text field too.
    shared_ui::events::use_key_events([keys = keys](const shared_ui::events::WindowEvent& event) { keys->handle(event); },
                                      shared_ui::events::PopupEscape::Heard);
    const auto& list_callbacks = reactive::use_hook([&] {
        return std::make_shared<const CueListCallbacks>(
            main_cue_list_callbacks(handles));
    });
    // The windows the top bar opens.
    const auto& bar_openers = reactive::use_hook([&] {
        auto links = std::make_shared<MainWindowLinks>();
        links->open_eq = [store = &store, windows](components::eq_editor::EqTarget target) {
            return eq::open_eq_window(store, windows, std::move(target));
        };
        auto made = std::make_shared<components::top_bar::TopBarOpeners>();
        made->settings = [store = &store, windows, links = std::shared_ptr<const MainWindowLinks>(std::move(links))] {
            return settings::open_settings_window(store, windows, links);
        };
        made->meters = [store = &store, windows] { return meters::open_meters_window(store, windows); };
        made->multitrack = [store = &store, windows](std::vector<std::filesystem::path> files, bool from_dezuvodo) {
            return multitrack::open_multitrack_window(store, windows, std::move(files), std::nullopt, from_dezuvodo);
        };
        return std::shared_ptr<const components::top_bar::TopBarOpeners>(std::move(made));
    });
    // The status bar's slots are made once: they compare by identity.
    const auto& status_bar = reactive::use_hook([&] {
        return components::bottom_bar::BottomBarProps{
            &store,
            reactive::component(components::notifications::notifications, components::notifications::NotificationsProps{&store}),
            reactive::component(components::export_status::export_status, components::export_status::ExportStatusProps{desk->jobs()}),
            {}};
    });

    // After a page recovery: the theme again, and the page's state in the log a second later.
    frame::use_theme_on_rebuilt_page(store, window, page);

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
            &scope);
    });

    if (page.recovering) return reactive::placeholder();
    using reactive::component;
    namespace ui = shared_ui::components;
    const bool focused = store.field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused).read();
    using engine::settings::Settings;
    using engine::settings::SettingsKey;
    namespace pv = components::pad_view;
    const bool pads = settings_field(store, &Settings::pad_view, SettingsKey::pad_view).read();
    const bool show_pinned = settings_field(store, &Settings::show_pinned, SettingsKey::show_pinned).read();
    const bool show_clock = settings_field(store, &Settings::show_clock, SettingsKey::show_clock).read();
    return reactive::el("div")
        .cls("main-window")
        .child(focused ? reactive::placeholder() : component(ui::focus_overlay, ui::FocusOverlayProps{}))
        .child(components::alert::alert_layer(alert))
        .child(reactive::el("div")
                   .cls("container")
                   .child(component(ui::global_tooltip, ui::GlobalTooltipProps{}))
                   .child(component(ui::global_dropdown, ui::GlobalDropdownProps{}))
                   .child(component(components::top_bar::top_bar, components::top_bar::TopBarProps{&store, bar_openers}))
                   .child(show_pinned ? component(pv::pad_view, pv::PadViewProps{true}) : reactive::placeholder())
                   .child(show_clock ? inline_clock(store) : reactive::placeholder())
                   .child(component(components::group_tabs::group_tabs, components::group_tabs::GroupTabsProps{&store}))
                   .child(pads ? component(pv::pad_view, pv::PadViewProps{false})
                               : component(main_cue_list, MainCueListProps{&store, list_callbacks}))
                   .child(pads ? reactive::placeholder() : component(cue_text_panel, CueTextPanelProps{&store}))
                   .child(component(components::bottom_bar::bottom_bar, status_bar)))
        .build();
}

}  // namespace tolvane::ui::windows::main
