#include "ui/windows/edit_cue/edit_cue_window.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "components/dropdown/dropdown.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/row_playback.hpp"
#include "events/key_events.hpp"
#include "process/menu.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"
#include "ui/windows/edit_cue/edit_cue_keys.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"
#include "ui/windows/edit_cue/track_buttons.hpp"
#include "ui/windows/edit_cue/track_selection.hpp"
#include "ui/windows/edit_cue/window_parts.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/main_window_root.hpp"
#include "ui/windows/main/settings_effects.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::edit_cue {

namespace {

void apply_theme_now(state::AppStore& store, webview_shell::DesktopService& window, bool subscribe) {
    using engine::settings::Settings;
    using engine::settings::SettingsKey;
    const auto dark = main::settings_field(store, &Settings::dark_mode, SettingsKey::dark_mode);
    const auto size = main::settings_field(store, &Settings::ui_size, SettingsKey::ui_size);
    if (subscribe) {
        menu::apply_theme(window.webview(), dark.read(), size.read());
    } else {
        menu::apply_theme(window.webview(), dark.peek(), size.peek());
    }
}

// The window's own parts, each with the same props so a render of the root
// renders none of them again; the slot numbers are the page template's.
reactive::VNode window_page(const EditCueProps& parts, const state::AlertLens& alert) {
    using reactive::component;
    using reactive::el;
    auto left = el("div")
                    .cls("vertical stretch-2")
                    .child(el("div")
                               .cls("horizontal")
                               .child(component(track_buttons, parts))       // 4-9, in a row of their own
                               .child(component(zoom_marker_group, parts)))  // 10
                    .child(el("div")
                               .cls("inset-label")
                               .child(el("span").text("Cue"))
                               .child(component(cue_name_field, parts)))  // 11
                    .child(component(track_list, parts));                 // 12
    auto right = el("div")
                     .cls("vertical stretch-2")
                     .child(component(cue_toolbar, parts))  // 13-20, a right-aligned row
                     .child(component(track_panel, parts));                                        // 21
    return el("div")
        .static_attr("class", "edit-cue-window")
        .static_attr("style", "display: contents;")
        .child(components::alert::alert_layer(alert))  // 0
        .child(el("div")
                   .cls("container vertical stretch-2 padding")
                   .child(component(controls::global_tooltip, controls::GlobalTooltipProps{}))    // 1
                   .child(component(controls::global_dropdown, controls::GlobalDropdownProps{}))  // 2
                   .child(component(cue_strip, parts))                                            // 3
                   .child(el("div").cls("grid-2 fill").child(std::move(left)).child(std::move(right)))
                   .child(component(waveform_area, parts)))  // 22
        .build();
}

}  // namespace

reactive::Element edit_cue_window_root(const CueWindowProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    const webview_shell::PageGeneration page = webview_shell::use_page_generation();
    const auto& window = reactive::use_hook([] { return webview_shell::current_window_context(); });
    std::atomic<bool>* busy = props.links ? props.links->busy : nullptr;

    // The contexts, in this order: tooltips, the dropdown list, the store, the
    // row playback, the alert; then the window's props for its parts.
    const auto& tooltips = reactive::use_hook([] { return controls::TooltipStore(controls::TooltipState{}); });
    const controls::DropdownSignal dropdown = controls::provide_dropdown_signal();
    const auto& alerts = reactive::use_hook([] { return reactive::Store<state::AlertStore>(state::AlertStore{}); });
    const state::AlertLens alert = alerts.lens();
    const auto& parts = reactive::use_hook([&] { return EditCueProps{&store, props.cue_id, EditCueState{}, alert}; });
    // The main window's "Edit cue text" opener, run in this window's scope: Ctrl+T and the
    // toolbar's button both open it.
    const auto& cue_text = reactive::use_hook([&] {
        EditCueTextOpener opener;
        if (props.links && props.links->open_cue_text) {
            opener.open = [&scope, links = props.links](const std::string& id) { scope.spawn(links->open_cue_text(id)); };
        }
        return opener;
    });
    const auto& eq_opener = reactive::use_hook([&] { return eq_opener_of(props.links, scope); });
    // "Add multitrack": the main window's opener, for the files picked into this cue.
    const auto& multitrack = reactive::use_hook([&] {
        MultitrackOpener opener;
        if (props.links && props.links->open_multitrack) opener.open = props.links->open_multitrack;
        return opener;
    });
    reactive::use_hook([&] {
        reactive::provide_context(tooltips);
        reactive::provide_context(main::GlobalStoreContext{&store});
        // A track previewed on its own does not make its cue live here: the cue's
        // row then still offers to play the whole cue.
        reactive::provide_context(
            shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store, true)});
        reactive::provide_context(components::rows::DeskRowsContext{&store});
        reactive::provide_context(alert);
        reactive::provide_context(parts);
        reactive::provide_context(cue_text);
        reactive::provide_context(eq_opener);
        reactive::provide_context(multitrack);
        return 0;
    });

    // The theme now and on every change of either setting; again on a rebuilt
    // page.
    reactive::use_effect([&store, window = window] { apply_theme_now(store, *window, true); });
    auto& seen_generation = reactive::use_hook([&] { return page.generation; });
    if (page.generation != seen_generation) {
        seen_generation = page.generation;
        apply_theme_now(store, *window, false);
        reactive::spawn(startup::probe_page_state(window, page.generation));
    }
    const auto* opened = reactive::try_use_context<frame::SecondaryWindowContext>();
    reactive::use_hook(
        [&] { return reactive::spawn(startup::reveal_window(window, opened == nullptr || opened->focused)); });
    // The close button waits for a job that shows its progress here.
    reactive::use_hook([&] {
        window->set_close_request_handler([alert] { return !alert.peek().busy; });
        return 0;
    });

    const EditCueState& state = parts.state;
    use_track_selection_by_id(store, props.cue_id, state);

    const auto close_window = [target = std::weak_ptr<webview_shell::DesktopService>(window)] {
        if (auto live = target.lock()) live->post_window_close(live->window_id());
    };
    // The cue left the project: its running job is asked to stop, then the window
    // goes, once.
    const auto& removed = reactive::use_hook(
        [] { return std::make_shared<std::pair<std::uint64_t, bool>>(state::unknown_cue_index, false); });
    reactive::use_effect([&store, id = props.cue_id, alert, removed, close_window] {
        if (auto at = find_edited_cue(store, id, removed->first)) {
            removed->first = *at;
            return;
        }
        if (std::exchange(removed->second, true)) return;
        state::cancel_alert_progress(alert);
        close_window();
    });
    reactive::use_effect([alert, busy] {
        const bool progress = alert.read().busy;
        if (busy != nullptr) busy->exchange(progress);
    });
    // Registered ahead of the key bridge, so it runs once the bridge has left the
    // page.
    reactive::use_drop([busy] {
        if (busy != nullptr) busy->store(false);
    });
    const auto& keys = reactive::use_hook([&] {
        EditCueKeyTargets targets{&store, alert, props.cue_id, state, &scope, nullptr, close_window, nullptr};
        targets.close_dropdown = [dropdown] {
            if (!dropdown.peek()) return false;
            dropdown.write(std::nullopt);
            return true;
        };
        if (cue_text.open) targets.open_cue_text = [open = cue_text.open, id = props.cue_id] { open(id); };
        return std::make_shared<const EditCueKeyTargets>(std::move(targets));
    });
    shared_ui::events::use_key_events(
        [keys = keys](const shared_ui::events::WindowEvent& event) { handle_edit_cue_key(event, *keys); });

    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    if (page.recovering) return reactive::placeholder();
    const auto index = find_edited_cue(store, props.cue_id, hint);
    if (!index) return reactive::placeholder();
    hint = *index;
    return reactive::Element(window_page(parts, alert));
}

}  // namespace tolvane::ui::windows::edit_cue
