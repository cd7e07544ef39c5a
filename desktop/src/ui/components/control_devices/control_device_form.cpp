#include "ui/components/control_devices/control_device_form.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/record_form/record_form.hpp"
#include "components/text_input/text_input.hpp"
#include "core/overloaded.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/control_devices/control_device_edits.hpp"
#include "ui/components/pending_text.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::control_devices {

using engine::DeviceAllenHeathSQ;
using engine::DeviceBehringerWing;
using engine::DeviceGrandMA2;
using engine::DeviceGrandMA3;
using engine::DeviceNone;
using engine::DeviceOSC;

namespace {

constexpr std::string_view wing_hint = "Play/stop/select cues from Wing user buttons assigned to GPIO A-D (push)";
constexpr std::string_view sq_hint =
    "Play = play selected cue, Stop = stop "
    "all, FFwd/Rew = select next/previous cue";
constexpr std::string_view triggers_intro = "Assign Wing user buttons to GPIO A-D (push). The app listens for:";
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> wing_triggers{{
    {"/$ctl/gpio/1/gpstate", "Play"},
    {"/$ctl/gpio/2/gpstate", "Stop"},
    {"/$ctl/gpio/3/gpstate", "Previous"},
    {"/$ctl/gpio/4/gpstate", "Next"},
}};

using TextEdit = reactive::Callback<std::string>;

// The device's address as typed and not yet applied. Every applied address restarts the device's
// connection (the OSC device's with a name lookup and a keep-alive, a console's with its log-in or
// subscription), so it waits for Enter, focus leaving the field, a change of type, a switch to
// another device or the form going away. Each kind has one address field, so one text is pending
// at a time, with the edit of the field it was typed into.
using components::PendingText;

// The handlers of one device id, made once per id so the controls keep their props between renders.
// Each finds the device by id when its event arrives.
struct FormHandlers {
    std::string id;
    TextEdit name, ma2_ip, ma2_user, ma2_pass, ma3_ip, ma3_port, osc_ip, osc_port, wing_ip, sq_ip;
    controls::DropdownSelectHandler type, preset;
    reactive::EventHandler wing_transport, sq_transport;
    reactive::Callback<> ip_enter;
    reactive::EventHandler ip_leave;
};

template <class Kind, class Field>
TextEdit text_edit(state::AppStore* store, const std::string& id, Field Kind::*field) {
    return [store, id, field](std::string text) {
        edit_control_device_kind<Kind>(*store, id, [&](Kind& k) { k.*field = std::move(text); });
    };
}

// The address field's edit: the typed text waits in `pending` for its commit to the field of Kind.
template <class Kind>
TextEdit address_edit(state::AppStore* store, const std::string& id, std::string Kind::*field,
                      const std::shared_ptr<PendingText>& pending) {
    return [pending, apply = text_edit(store, id, field)](std::string text) { pending->hold(std::move(text), apply); };
}

template <class Kind>
reactive::EventHandler flag_toggle(state::AppStore* store, const std::string& id, bool Kind::*flag) {
    return [store, id, flag](reactive::Event&) {
        edit_control_device_kind<Kind>(*store, id, [&](Kind& k) { k.*flag = !(k.*flag); });
    };
}

FormHandlers make_handlers(state::AppStore& store, std::string id, const std::shared_ptr<PendingText>& ip) {
    state::AppStore* s = &store;
    FormHandlers h;
    h.id = id;
    h.name = [s, id](std::string text) { set_control_device_name(*s, id, std::move(text)); };
    // The address typed for the old type goes with the device into the new one.
    h.type = [s, id, ip](const controls::DropdownOption& o) {
        ip->commit();
        set_control_device_type(*s, id, o.value);
    };
    h.preset = [s, id](const controls::DropdownOption& o) { choose_osc_preset(*s, id, o.value); };
    h.ma2_ip = address_edit(s, id, &DeviceGrandMA2::ip, ip);
    h.ma2_user = text_edit(s, id, &DeviceGrandMA2::user);
    h.ma2_pass = text_edit(s, id, &DeviceGrandMA2::pass);
    h.ma3_ip = address_edit(s, id, &DeviceGrandMA3::ip, ip);
    h.ma3_port = text_edit(s, id, &DeviceGrandMA3::port);
    h.osc_ip = address_edit(s, id, &DeviceOSC::ip, ip);
    h.osc_port = text_edit(s, id, &DeviceOSC::port);
    h.wing_ip = address_edit(s, id, &DeviceBehringerWing::ip, ip);
    h.sq_ip = address_edit(s, id, &DeviceAllenHeathSQ::ip, ip);
    h.ip_enter = [ip] { ip->commit(); };
    h.ip_leave = [ip](reactive::Event&) { ip->commit(); };
    h.wing_transport = flag_toggle(s, id, &DeviceBehringerWing::osc_transport);
    h.sq_transport = flag_toggle(s, id, &DeviceAllenHeathSQ::midi_transport);
    return h;
}

VNode dropdown(std::vector<controls::DropdownOption> options, std::string value,
               controls::DropdownSelectHandler on_select) {
    return component(controls::dropdown, controls::DropdownProps{std::move(options), std::move(value), std::nullopt,
                                                                 std::move(on_select), true});
}

VNode text_field(std::string value, TextEdit on_input, bool masked = false) {
    return component(
        controls::text_input,
        controls::TextInputProps{.value = std::move(value), .on_input = std::move(on_input), .masked = masked});
}

// An address field: its text is applied on Enter or as focus leaves the form's fields.
VNode address_field(std::string value, const FormHandlers& on, TextEdit on_input) {
    return component(controls::text_input, controls::TextInputProps{.value = std::move(value),
                                                                    .on_input = std::move(on_input),
                                                                    .on_enter = on.ip_enter});
}

VNode toggle(bool on, std::string_view hint, reactive::EventHandler onclick) {
    controls::ButtonProps b;
    b.toggled = on;
    b.label = on ? "Enabled" : "Disabled";
    b.tooltip = std::string(hint);
    b.onclick = std::move(onclick);
    return component(controls::default_button, std::move(b));
}

std::string triggers_text() {
    std::string text(triggers_intro);
    for (const auto& [address, action] : wing_triggers) text += fmt::format("\n{} = {}", address, action);
    return text;
}

// The rows of the device's type, below "Device Type".
void type_rows(const engine::ControlDeviceKind& kind, const FormHandlers& on, std::vector<VNode>& rows) {
    const auto row = [&rows](std::string_view caption, VNode control) {
        rows.push_back(el("div").cls("label").text(std::string(caption)));
        rows.push_back(std::move(control));
    };
    std::visit(core::Overloaded{
                   [](const DeviceNone&) {},
                   [&](const DeviceGrandMA2& d) {
                       row("IP", address_field(d.ip, on, on.ma2_ip));
                       row("User", text_field(d.user, on.ma2_user));
                       row("Password", text_field(d.pass, on.ma2_pass, true));
                   },
                   [&](const DeviceGrandMA3& d) {
                       row("IP", address_field(d.ip, on, on.ma3_ip));
                       row("OSC Port", text_field(d.port, on.ma3_port));
                   },
                   [&](const DeviceOSC& d) {
                       row("IP", address_field(d.ip, on, on.osc_ip));
                       row("OSC Port", text_field(d.port, on.osc_port));
                       row("Preset", dropdown(osc_preset_dropdown_options(d), osc_preset_value(d), on.preset));
                   },
                   [&](const DeviceBehringerWing& d) {
                       row("IP", address_field(d.ip, on, on.wing_ip));
                       row("OSC Transport", toggle(d.osc_transport, wing_hint, on.wing_transport));
                       if (d.osc_transport)
                           row("Triggers", el("div").style("white-space", "pre-line").text(triggers_text()));
                   },
                   [&](const DeviceAllenHeathSQ& d) {
                       row("IP", address_field(d.ip, on, on.sq_ip));
                       row("MIDI Transport", toggle(d.midi_transport, sq_hint, on.sq_transport));
                   },
               },
               kind);
}

}  // namespace

reactive::Element control_device_form(const ControlDeviceFormProps& props) {
    state::AppStore& store = *props.store;
    const auto& ip = reactive::use_hook([] { return std::make_shared<PendingText>(); });
    reactive::use_drop([ip] { ip->commit(); });
    auto& on = reactive::use_hook([&] { return make_handlers(store, props.device_id, ip); });
    if (on.id != props.device_id) {
        ip->commit();  // to the device it was typed for
        on = make_handlers(store, props.device_id, ip);
    }

    // Read alone once found: an edit of another device does not render this form.
    const auto devices =
        store.project().field(&engine::project::Project::control_devices, state::project_control_devices_step);
    const auto index = control_device_index(store, props.device_id);
    if (!index) {
        devices.with([](const std::vector<engine::ControlDevice>&) {});
        return reactive::placeholder();
    }
    const engine::ControlDevice device = devices.at(*index).read();

    std::vector<VNode> rows;
    rows.push_back(el("div").cls("label").text("Device Type"));
    rows.push_back(dropdown(control_device_type_options(), std::string(control_device_type_id(device.kind)), on.type));
    type_rows(device.kind, on, rows);

    // Focus leaving a field of the form commits the typed address.
    return controls::record_form(
        {.name = device.name, .on_name = on.name, .cells = std::move(rows), .on_focusout = on.ip_leave});
}

}  // namespace tolvane::ui::components::control_devices
