/*
 * Builds the Settings window and opens it. open_settings_window closes the window recorded in the
 * store, asks the window system for a new one with settings_window as its root, and records the
 * result. At its first render the root provides the contexts and creates the tab bar with its
 * pages, then wraps that body in the shared frame at each render. The store pointer is handed down
 * to every page, so the store must outlive the window.
 */
#include "ui/windows/settings/settings_window.hpp"

#include <utility>

#include "components/tabs/tabs.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/control_devices/control_devices_list.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/general_settings/general_settings_page.hpp"
#include "ui/components/midi_devices/midi_devices_list.hpp"
#include "ui/components/outputs/outputs_list.hpp"
#include "ui/components/remote_settings/remote_settings_page.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/timecode_sources/timecode_sources_list.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/main/window_openers.hpp"

namespace tolvane::ui::windows::settings {

namespace {

// The tabs in their order; each page holds only its page component, built when its tab is chosen,
// and gives it the height below the tab bar (the lists scroll inside it).
reactive::Element settings_tabs(state::AppStore& store) {
    using components::control_devices::control_devices_list;
    using components::control_devices::ControlDevicesListProps;
    using components::midi_devices::midi_devices_list;
    using components::midi_devices::MidiDevicesListProps;
    using components::timecode_sources::timecode_sources_list;
    using components::timecode_sources::TimecodeSourcesListProps;
    using components::outputs::outputs_list;
    using components::outputs::OutputsListProps;
    // Takes the content by value and moves it on, since each page element is made for this one
    // place.
    const auto page = [](auto content) {
        return reactive::el("div").cls("content-no-scroll").child(std::move(content)).build();
    };
    shared_ui::components::TabBarProps tabs;
    using components::remote_settings::remote_settings;
    using components::remote_settings::RemoteSettingsProps;
    // Titles and pages are matched by position: the six titles here stand in the same order as the
    // six pages added below. A new tab needs its title and its page at the same index, or the tabs
    // after it show the wrong page.
    tabs.titles = {"Outputs", "Control Devices", "MIDI Devices", "Timecode", "Remote", "General"};
    tabs.pages.push_back(page(reactive::component(outputs_list, OutputsListProps{&store})));
    tabs.pages.push_back(page(reactive::component(control_devices_list, ControlDevicesListProps{&store})));
    tabs.pages.push_back(page(reactive::component(midi_devices_list, MidiDevicesListProps{&store})));
    tabs.pages.push_back(page(reactive::component(timecode_sources_list, TimecodeSourcesListProps{&store})));
    tabs.pages.push_back(page(reactive::component(remote_settings, RemoteSettingsProps{&store})));
    tabs.pages.push_back(
        page(reactive::component(components::general_settings, components::GeneralSettingsProps{&store})));
    return reactive::Element(reactive::component(shared_ui::components::tab_bar, std::move(tabs)));
}

}  // namespace

reactive::Element settings_window(const SettingsWindowProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    // Made before the next hook, which provides it as a context.
    const auto& eq_opener = reactive::use_hook([&] { return eq_opener_of(props.links, scope); });
    // Provided once, and before the body that relies on these contexts is created. The returned 0
    // carries no meaning; it only gives the hook a value to keep.
    reactive::use_hook([&] {
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store)});
        reactive::provide_context(components::rows::DeskRowsContext{&store});
        reactive::provide_context(eq_opener);
        return 0;
    });
    // Made once: the frame compares its body by identity, so the root's renders keep the pages.
    const auto& body = reactive::use_hook([&] { return settings_tabs(store); });
    frame::WindowFrameProps frame_props;
    frame_props.store = &store;
    frame_props.body = body;
    return reactive::Element(reactive::component(frame::window_frame, std::move(frame_props)));
}

// The shared handle to the window system is a parameter of the coroutine, so it stays alive while
// the open is awaited. The store comes as a raw pointer and must outlive the task.
runtime::Task<void> open_settings_window(state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                         std::shared_ptr<const MainWindowLinks> links) {
    // The field holds a weak handle: once the old window is gone, lock() gives null and there is
    // nothing to close.
    const auto handle = store->field(&state::GlobalStore::settings_window, state::StoreField::settings_window);
    // Posted ahead of the new window, so the shell closes the old one first.
    if (auto open = handle.peek().lock()) open->close();
    auto request = main::centred_request(*windows, frame::ReferenceWindow::main, "Settings", settings_window_min_size,
                                         reactive::component(settings_window, SettingsWindowProps{store, std::move(links)}));
    // Shown once styled without taking the focus from the window the operator works in.
    request.focused = false;
    auto opened = co_await windows->open(std::move(request), frame::ReferenceWindow::main);
    // When the open fails, neither the list of ids nor the store's field is touched, so the field
    // still holds whatever handle it had before.
    if (!opened) co_return;
    main::secondary_window_ids().push_back(opened->id);
    handle.write(opened->handle);
}

}  // namespace tolvane::ui::windows::settings
