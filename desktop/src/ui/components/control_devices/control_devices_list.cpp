#include "ui/components/control_devices/control_devices_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/button/button.hpp"
#include "components/cue_list/cue_list.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/control_devices/control_device_form.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/rows/row_types.hpp"

namespace tolvane::ui::components::control_devices {

namespace state = engine::state;
namespace ops = engine::project_ops;
namespace controls = shared_ui::components;
using controls::CueListProps;
using device_panels::DeleteForm;
using device_panels::DevicePanel;
using reactive::component;
using reactive::el;
using reactive::VNode;
using rows::ControlDeviceRows;

namespace {

struct PageHandlers {
    CueListProps<ControlDeviceRows> list;  // everything but the selected row, which each render sets
    reactive::EventHandler add_device;
};

PageHandlers make_handlers(const std::shared_ptr<const DevicePanel>& panel) {
    state::AppStore& store = *panel->store;
    PageHandlers h{{.items = store.project().field(&engine::project::Project::control_devices,
                                                   state::project_control_devices_step)},
                   {}};
    h.list.on_row_click = [selected = panel->selected](std::size_t row, bool) { selected.write(row); };
    h.list.on_reorder = [&store](std::size_t from, std::size_t to) { ops::move_control_device(store, from, to); };
    h.list.on_remove = [panel](std::size_t row) { panel->ask_delete(row, DeleteForm::Button); };
    h.list.list_kind = controls::ListKind::Panel;
    h.add_device = [&store](reactive::Event&) { ops::add_control_device(store); };
    return h;
}

}  // namespace

reactive::Element control_devices_list(const ControlDevicesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Control);
    const auto& on = reactive::use_hook([&] { return make_handlers(panel); });

    // The form follows the selected position: whichever device sits there now.
    const std::uint64_t current = panel->selected.read();
    const std::optional<std::string> device_id =
        on.list.items.with([&](const std::vector<engine::ControlDevice>& devices) -> std::optional<std::string> {
            if (current >= devices.size()) return std::nullopt;
            return devices[current].id;
        });

    controls::ButtonProps add;
    add.icon = &shared_ui::asset("icons/plus.svg");
    add.tooltip = "Add new device";
    add.onclick = on.add_device;

    CueListProps<ControlDeviceRows> list = on.list;
    list.selected = static_cast<std::size_t>(current);

    // Keyed by the device: another device gets a fresh form with its own handlers.
    VNode side = device_id ? component(control_device_form, ControlDeviceFormProps{&store, *device_id},
                                       "control-device-form-" + *device_id)
                           : reactive::placeholder();
    return el("div")
        .cls("grid-2 fill")
        .child(el("div")
                   .cls("vertical stretch-2")
                   .child(el("div").cls("horizontal start").child(component(controls::default_button, std::move(add))))
                   .child(component(controls::cue_list<ControlDeviceRows>, std::move(list))))
        .child(std::move(side))
        .build();
}

}  // namespace tolvane::ui::components::control_devices
