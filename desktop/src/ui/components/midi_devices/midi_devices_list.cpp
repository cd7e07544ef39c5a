/*
 * Ties the shared device list page to the MIDI poll and the device form. The panel's selected
 * position steers both: the poll task looks up that device's status and writes the live signals,
 * and the render picks the form that reads them.
 */
#include "ui/components/midi_devices/midi_devices_list.hpp"

#include <utility>

#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/device_panels/device_list_page.hpp"
#include "ui/components/midi_devices/midi_device_form.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::midi_devices {

namespace ops = engine::project_ops;
using rows::MidiDeviceRows;

reactive::Element midi_devices_list(const MidiDevicesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Midi);
    const auto& on = reactive::use_hook([&] {
        return device_panels::device_page_handlers<MidiDeviceRows>(
            panel, store.project().field(&engine::project::Project::mididevices, state::project_mididevices_step), ops::move_midi_device, ops::add_midi_device);
    });
    const MidiLive live{reactive::use_signal(MidiPortLists{}), reactive::use_signal(std::optional<MidiStatus>())};
    // Null when no host provides readers; the task then gets a default MidiRegistries, which reads
    // the engine.
    const auto* registries = reactive::try_use_context<MidiRegistries>();
    // Spawned inside a hook so that one loop starts with the first render, not another with each
    // later one.
    reactive::use_hook([&] {
        return reactive::spawn(
            poll_midi_ports_and_status(store, panel->selected, live, registries ? *registries : MidiRegistries{}));
    });

    // Subscribes the render to the selection. When the position yields no id, the placeholder
    // stays beside the list.
    const std::uint64_t selected = panel->selected.read();
    const std::string id = device_panels::selected_id(on, selected).value_or(std::string());
    reactive::VNode side = reactive::placeholder();
    // Keyed by the device: another device gets a fresh form.
    if (!id.empty())
        side = component(midi_device_form, MidiDeviceFormProps{&store, id, live}, "midi-device-form-" + id);
    return device_panels::device_list_page("Add new MIDI device", on, selected, std::move(side));
}

}  // namespace tolvane::ui::components::midi_devices
