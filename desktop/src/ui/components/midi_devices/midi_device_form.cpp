/*
 * Builds the editing form for one MIDI device and turns its controls' events into writes to the
 * project. A render finds the device by id, reads that one entry together with the live port lists
 * and status, and lays the controls out as caption and control pairs. Events travel the other way:
 * a handler holds the store pointer and the device id, looks the position up again in edit_device
 * and updates the entry through the lens. The handlers sit in a hook slot between renders and are
 * replaced when the id changes.
 */
#include "ui/components/midi_devices/midi_device_form.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/record_form/record_form.hpp"
#include "components/stepper/stepper.hpp"
#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/midi_devices/midi_device_rules.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::midi_devices {

using engine::MidiDevice;
using engine::MidiDeviceKind;

namespace {

constexpr std::string_view loopback_warning =
    "If this port is a virtual loopback (IAC, loopMIDI), notes this device sends come back as cue triggers";
// Both examples fit (channel - 1) * 128 + note, so channel 2 note 5 would be cue 133.
constexpr std::string_view listen_hint =
    "MMC Play = play selected cue, Stop = stop all, FFwd/Rew = select next/previous cue. Note-on plays the cue with "
    "that number: channel 1 note 5 = cue 5, channel 2 note 0 = cue 128";

reactive::Lens<std::vector<MidiDevice>> devices_lens(state::AppStore& store) {
    return store.project().field(&engine::project::Project::mididevices, state::project_mididevices_step);
}

// The position holds only until the list next changes, so callers look it up right before using
// it. With no match the result is empty, and if two entries shared an id the first would win.
std::optional<std::size_t> device_index(const std::vector<MidiDevice>& devices, std::string_view id) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const MidiDevice& d) { return d.id == id; });
    if (found == devices.end()) return std::nullopt;
    return static_cast<std::size_t>(found - devices.begin());
}

// Applies `change` to the device `id` when it is still there and, for a control of one kind
// only, still of that kind.
template <class F>
void edit_device(state::AppStore& store, std::string_view id, std::optional<MidiDeviceKind> kind, F&& change) {
    // Uses peek because this runs from an event, where there is no render to subscribe.
    const auto lens = devices_lens(store);
    const auto index = device_index(lens.peek(), id);
    // The index test has to come first, since the second half dereferences it. An empty `kind`
    // skips the kind test, for the controls that both kinds of device show.
    if (!index || (kind && lens.peek()[*index].kind != *kind)) return;
    lens.at(*index).update(std::forward<F>(change));
}

// The form's handlers for one device id, made once per id so the controls keep their props.
struct FormHandlers {
    // The id these handlers were made for; the render compares it with its props to tell when they
    // are stale.
    std::string id;
    reactive::Callback<std::string> name, peer;
    controls::DropdownSelectHandler kind, input, output;
    reactive::Callback<double> port;
    reactive::EventHandler listen;
};

FormHandlers make_handlers(state::AppStore& store, const std::string& id) {
    // The handlers outlive this call, so they copy the pointer and the id instead of capturing the
    // parameters by reference. The store itself must outlive them. The inner lambdas do borrow the
    // handler's own argument, so they are valid only while that handler runs.
    state::AppStore* s = &store;
    static constexpr auto any = std::nullopt;
    static constexpr auto port_only = std::optional(MidiDeviceKind::Port);
    static constexpr auto network_only = std::optional(MidiDeviceKind::Network);
    FormHandlers h;
    h.id = id;
    h.name = [s, id](std::string text) { edit_device(*s, id, any, [&](MidiDevice& d) { d.name = std::move(text); }); };
    // Writes the kind alone: the port pair, the peer and the RTP port stay stored, so switching to
    // Network and back shows the earlier input and output again.
    h.kind = [s, id](const controls::DropdownOption& o) {
        edit_device(*s, id, any, [&](MidiDevice& d) { d.kind = kind_from_value(o.value); });
    };
    h.input = [s, id](const controls::DropdownOption& o) {
        edit_device(*s, id, port_only, [&](MidiDevice& d) { d.input = o.value; });
    };
    h.output = [s, id](const controls::DropdownOption& o) {
        edit_device(*s, id, port_only, [&](MidiDevice& d) { d.output = o.value; });
    };
    // Can change the port as well as the host, both within the one update.
    h.peer = [s, id](std::string text) {
        edit_device(*s, id, network_only, [&](MidiDevice& d) { set_peer(d, std::move(text)); });
    };
    h.port = [s, id](double value) {
        const auto port = rtp_port_from_stepper(value);
        if (port) edit_device(*s, id, network_only, [&](MidiDevice& d) { d.port = *port; });
    };
    // Flips the value stored when the event arrives, not the one last drawn, so two quick clicks
    // cancel out.
    h.listen = [s, id](reactive::Event&) { edit_device(*s, id, any, [](MidiDevice& d) { d.listen = !d.listen; }); };
    return h;
}

VNode label(std::string_view text) { return el("div").cls("label").text(std::string(text)); }

VNode dropdown(std::vector<controls::DropdownOption> options, std::string value,
               controls::DropdownSelectHandler on_select) {
    controls::DropdownProps p{std::move(options), std::move(value), std::nullopt, std::move(on_select), true};
    return component(controls::dropdown, std::move(p));
}

}  // namespace

reactive::Element midi_device_form(const MidiDeviceFormProps& props) {
    state::AppStore& store = *props.store;
    // The initialiser runs on the first render only, so the line below must catch an instance that
    // is handed another id; otherwise its controls would go on editing the former device. Both
    // stand above the early return so that each render reaches the hook.
    auto& on = reactive::use_hook([&] { return make_handlers(store, props.device_id); });
    if (on.id != props.device_id) on = make_handlers(store, props.device_id);

    // Found by id, then read alone: a write to another device does not render the form.
    const auto devices = devices_lens(store);
    const auto index = device_index(devices.peek(), props.device_id);
    if (!index) {
        // The empty reader is there for its subscription to the whole list. The look-up above only
        // peeks, so without this a form whose device is missing would not render again when the
        // device appears.
        devices.with([](const std::vector<MidiDevice>&) {});
        return reactive::placeholder();
    }
    const MidiDevice device = devices.at(*index).read();
    const MidiPortLists ports = props.live.ports.read();
    const std::optional<MidiStatus> status = props.live.status.read();

    std::vector<VNode> rows;
    // The cells form one flat list in which caption and control alternate, so whatever is added
    // must fill both columns or the later rows shift.
    const auto row = [&rows](std::string_view caption, VNode control) {
        rows.push_back(label(caption));
        rows.push_back(std::move(control));
    };
    row("Connection", dropdown({{"Port", "MIDI Port"}, {"Network", "Network (RTP-MIDI)"}},
                               std::string(kind_value(device.kind)), on.kind));
    // Shows the controls of the current kind only, matching the kind their handlers demand.
    if (device.kind == MidiDeviceKind::Port) {
        row("Input", dropdown(midi_device_options(device.input, ports.inputs), device.input, on.input));
        row("Output", dropdown(midi_device_options(device.output, ports.outputs), device.output, on.output));
    } else {
        row("Peer", component(controls::text_input,
                              controls::TextInputProps{
                                  .value = device.host, .on_input = on.peer, .placeholder = "Empty = accept invitations"}));
        row("Port", el("div").cls("horizontal").child(component(
                        controls::default_stepper,
                        controls::StepperProps{.value = static_cast<double>(device.port), .on_change = on.port})));
    }
    controls::ButtonProps listen;
    listen.label = device.listen ? "Enabled" : "Disabled";
    listen.toggled = device.listen;
    listen.tooltip = std::string(listen_hint);
    listen.onclick = on.listen;
    row("Transport & Cue Notes", component(controls::default_button, std::move(listen)));
    if (shows_loopback_warning(device)) {
        // An empty cell stands in for the caption, which puts the warning in the control column.
        rows.push_back(el("div"));
        rows.push_back(el("div").cls("label warning").text(std::string(loopback_warning)));
    }
    rows.push_back(el("div").cls("cue-row-separator grid-track-span-2"));
    row("Status", el("div").cls("label").text(status ? status->text : std::string(starting_text)));

    return controls::record_form({.name = device.name, .on_name = on.name, .cells = std::move(rows)});
}

}  // namespace tolvane::ui::components::midi_devices
