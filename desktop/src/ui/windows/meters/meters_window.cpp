/*
 * Draws the device meters in a window of their own and opens that window. Opening mounts
 * meters_window as the root, then records the window's id in the list of secondary windows and its
 * handle in the store's meters_window field. The field is the state both sides share: the opener
 * fills it once the window exists, and the close callback handed to use_display_window empties it
 * again.
 */
#include "ui/windows/meters/meters_window.hpp"

#include <utility>

#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/device_meters/device_meters.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/clock/display_window.hpp"
#include "ui/windows/main/quit_state.hpp"

namespace tolvane::ui::windows::meters {

reactive::Element meters_window(const StoreWindowProps& props) {
    state::AppStore& store = *props.store;
    const auto& tooltips = reactive::use_hook([] { return controls::TooltipStore(controls::TooltipState{}); });
    // The provide step sits in a hook so that it runs once, on the first render, and later renders
    // keep the same tooltip store in the context.
    reactive::use_hook([&] {
        reactive::provide_context(tooltips);
        return 0;
    });
    // The window floats over the main window while the operator works there, and lets other
    // applications' windows cover it once the main window has lost the focus. Closing it empties
    // its handle at once, so the top bar offers its button again.
    const display::DisplayWindow window =
        display::use_display_window(store, display::KeepAbove::while_main_window_focused, [&store] {
            store.field(&state::GlobalStore::meters_window, state::StoreField::meters_window).write({});
        });
    // This return comes after every hook above it, so a render that shows the placeholder still
    // runs the same hooks in the same order as one that shows the meters.
    if (window.page.recovering) return reactive::placeholder();
    namespace dm = components::device_meters;
    return reactive::el("div")
        .attr("style", "display: contents;")
        .child(components::alert::alert_layer(window.alert))
        .child(reactive::el("div")
                   .cls("meters-window full overflow-hidden")
                   .child(reactive::component(dm::device_meters, dm::DeviceMetersProps{&store, true, false, {}})))
        .child(reactive::component(controls::global_tooltip, controls::GlobalTooltipProps{}))
        .build();
}

runtime::Task<void> open_meters_window(state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows) {
    frame::WindowRequest request;
    request.title = "Meters";
    request.size = meters_window_size;
    request.min_size = meters_window_min_size;
    request.focused = false;
    request.root = reactive::component(meters_window, StoreWindowProps{store});
    auto opened = co_await windows->open(std::move(request), std::nullopt);
    // A refused window ends the task before anything is recorded, so neither the id list nor the
    // store points at a window that does not exist.
    if (!opened) co_return;
    main::secondary_window_ids().push_back(opened->id);
    store->field(&state::GlobalStore::meters_window, state::StoreField::meters_window).write(opened->handle);
}

}  // namespace tolvane::ui::windows::meters
