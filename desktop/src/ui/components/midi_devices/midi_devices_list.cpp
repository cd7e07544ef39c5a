#include "ui/components/midi_devices/midi_devices_list.hpp"

#include <utility>

#include "components/button/button.hpp"
#include "components/cue_list/cue_list.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/midi_devices/midi_device_form.hpp"
#include "ui/components/rows/row_types.hpp"

namespace tolvane::ui::components::midi_devices {

namespace state = engine::state;
namespace ops = engine::project_ops;
namespace controls = shared_ui::components;
using controls::CueListProps;
using reactive::component;
using reactive::el;
using rows::MidiDeviceRows;

namespace {

struct PageHandlers {
    CueListProps<MidiDeviceRows> list;  // everything but the row selection, which each render sets
    reactive::EventHandler add_device;
};

PageHandlers make_handlers(const std::shared_ptr<const device_panels::DevicePanel>& panel) {
    state::AppStore& store = *panel->store;
    PageHandlers h{{.items = store.project().field(&engine::project::Project::mididevices,
                                                   state::project_mididevices_step)},
                   {}};
    h.list.on_row_click = [panel](std::size_t row, bool) { panel->selected.write(row); };
    h.list.on_reorder = [&store](std::size_t from, std::size_t to) { ops::move_midi_device(store, from, to); };
    h.list.on_remove = [panel](std::size_t row) { panel->ask_delete(row, device_panels::DeleteForm::Button); };
    h.list.list_kind = controls::ListKind::Panel;
    h.add_device = [&store](reactive::Event&) { ops::add_midi_device(store); };
    return h;
}

}  // namespace

reactive::Element midi_devices_list(const MidiDevicesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Midi);
    const auto& on = reactive::use_hook([&] { return make_handlers(panel); });
    const MidiLive live{reactive::use_signal(MidiPortLists{}), reactive::use_signal(std::optional<MidiStatus>())};
    const auto* registries = reactive::try_use_context<MidiRegistries>();
    reactive::use_hook([&] {
        return reactive::spawn(
            poll_midi_ports_and_status(store, panel->selected, live, registries ? *registries : MidiRegistries{}));
    });

    const std::uint64_t selected = panel->selected.read();
    CueListProps<MidiDeviceRows> list = on.list;
    list.selected = selected;
    // Read alone: a write to one device renders its row and the form, not the page.
    const auto devices = on.list.items;
    const std::string id = devices.with([&](const std::vector<engine::MidiDevice>& d) {
        return selected < d.size() ? d[selected].id : std::string();
    });

    controls::ButtonProps add;
    add.icon = &shared_ui::asset("icons/plus.svg");
    add.tooltip = "Add new MIDI device";
    add.onclick = on.add_device;

    reactive::VNode side = reactive::placeholder();
    // Keyed by the device: another device gets a fresh form.
    if (!id.empty())
        side = component(midi_device_form, MidiDeviceFormProps{&store, id, live}, "midi-device-form-" + id);

    return el("div")
        .cls("grid-2 fill")
        .child(el("div")
                   .cls("vertical stretch-2")
                   .child(el("div").cls("horizontal start").child(component(controls::default_button, std::move(add))))
                   .child(component(controls::cue_list<MidiDeviceRows>, std::move(list))))
        .child(std::move(side))
        .build();
}

}  // namespace tolvane::ui::components::midi_devices
