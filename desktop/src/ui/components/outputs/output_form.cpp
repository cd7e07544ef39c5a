/*
 * Renders one output as a flat list of label and control cells, and turns each control event into
 * an edit of the project. output_form looks up the output's position by id, copies that record and
 * the engine's status for it, and appends the rows from top to bottom before handing them to
 * record_form. The handlers outlive a single render: they sit in a hook and are made anew when the
 * form is given another id. Peer presence comes from the link registry under its own lock;
 * everything else is read from the store.
 */
#include "ui/components/outputs/output_form.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/record_form/record_form.hpp"
#include "components/slider/slider.hpp"
#include "engine/link/peer_registry.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "engine/state/output_choices.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/device_meters/output_fader.hpp"
#include "ui/components/outputs/device_volume_control.hpp"
#include "ui/components/outputs/link_latency.hpp"
#include "ui/components/outputs/link_name.hpp"
#include "ui/components/track_audio/audio_track_rules.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {

namespace ops = engine::project_ops;

namespace {

// Compared with the end of the engine's status text, so both wordings have to agree character for
// character. If one changes alone, the Link row loses its warning look.
constexpr std::string_view late_suffix = ": late, raise the Latency";

// The form's handlers for one output id, made once per id so the controls keep their props.
struct FormHandlers {
    // The id that the handlers below were made for. output_form compares it with its props to tell
    // when the whole set has to be made again.
    std::string id;
    reactive::Callback<std::string> name;
    controls::DropdownSelectHandler driver, device, mix, channel, backup;
    reactive::Callback<double> volume;
    reactive::EventHandler open_eq, reset_errors;
};

// Each closure gets its own copy of the id but a bare pointer to the store, so the store must
// outlive the handlers. The opener may be empty, which the EQ handler tests when it is clicked.
FormHandlers make_handlers(state::AppStore& store, std::string id, eq_editor::EqWindowOpener eq) {
    FormHandlers h;
    h.id = id;
    state::AppStore* s = &store;
    // Each write finds the output by id when the event arrives and changes nothing once it is gone.
    h.name = [s, id](std::string text) { ops::set_output_name(*s, id, std::move(text)); };
    h.driver = [s, id](const controls::DropdownOption& o) { ops::set_output_driver(*s, id, o.value); };
    h.device = [s, id](const controls::DropdownOption& o) { ops::set_output_device(*s, id, o.value); };
    h.mix = [s, id](const controls::DropdownOption& o) { ops::set_output_mix(*s, id, o.value); };
    h.channel = [s, id](const controls::DropdownOption& o) { ops::set_output_channel(*s, id, o.value); };
    h.backup = [s, id](const controls::DropdownOption& o) { ops::set_output_backup(*s, id, o.value); };
    // Receives the slider's position, from 0 to 1, and not a gain. The form places the slider at
    // the square root of the stored volume, so a volume of 0.25 sits at 0.5, and a negative volume
    // sits at 0.
    h.volume = [s, id](double position) { ops::set_output_volume(*s, id, position); };
    h.reset_errors = [s, id](reactive::Event&) { ops::reset_output_error_counters(*s, id); };
    // The EQ window looks its target up by id and opens nothing for an output that is gone.
    h.open_eq = [open = std::move(eq.open), id](reactive::Event&) {
        if (open) open(eq_editor::EqTarget::output(id));
    };
    return h;
}

// A peer whose name the operator may change: heard less than 5 whole seconds ago and announcing
// itself as a sender (status 1 or 2). Looked up under the registry's lock, released at once.
bool link_peer_live(std::string_view device) {
    auto& registry = engine::link::link_peer_registry();
    const auto now = engine::link::Clock::now();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.peers.find(engine::link::peer_key_of_device(device));
    if (found == registry.peers.end()) return false;
    // A reference into the registry's map, valid only while the lock is held. The result is worked
    // out before the lock is released on return, so nothing of the peer leaves this function.
    const auto& peer = found->second;
    return (peer.mode == 1 || peer.mode == 2) && engine::link::is_present(peer.last_seen, now);
}

VNode label(std::string text) { return el("div").cls("label").text(std::move(text)); }
VNode value_text(std::string text) { return el("div").cls("label row-height").text(std::move(text)); }
// Spans both grid columns, so it goes into the cell list alone, whereas a label has to be followed
// by its control.
VNode separator() { return el("div").cls("cue-row-separator grid-track-span-2"); }

VNode dropdown(state::OptionList options, std::string value, controls::DropdownSelectHandler on_select) {
    return component(controls::dropdown,
                     controls::DropdownProps{std::move(options), std::move(value), std::nullopt, std::move(on_select), true});
}

// The id is what a choice stores in the output, and the name is what the operator reads.
state::OptionList device_options(const state::AppStore& store, std::string_view driver) {
    state::OptionList options;
    for (auto& device : state::devices_for_host(store, driver))
        options.push_back({std::move(device.id), std::move(device.name)});
    return options;
}

// Gives the first match in list order, or none. A position holds only for the list it was found
// in, so it must not be kept across renders.
std::optional<std::size_t> output_index(const std::vector<engine::Output>& outputs, std::string_view id) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].id == id) return i;
    }
    return std::nullopt;
}

}  // namespace

VNode icon_button(std::string_view icon, std::string tooltip, reactive::EventHandler onclick, bool toggled) {
    controls::ButtonProps b;
    // The props take the asset's address and no copy, so the asset has to outlive the button.
    b.icon = &shared_ui::asset(fmt::format("icons/{}.svg", icon));
    b.tooltip = std::move(tooltip);
    b.toggled = toggled;
    b.onclick = std::move(onclick);
    return component(controls::default_button, std::move(b));
}

std::string output_errors_text(std::string_view type, std::uint32_t buffer, std::uint32_t network, std::uint32_t disk) {
    if (buffer == 0 && network == 0 && disk == 0) return "None";
    // With 2 buffer, 0 network and 1 disk errors a link output reads "2 buffer, 0 network, 1
    // disk", and another output reads "1 disk".
    if (type == state::link_driver_text) return fmt::format("{} buffer, {} network, {} disk", buffer, network, disk);
    return fmt::format("{} disk", disk);
}

std::string bit_depth_text(std::string_view sample_format) {
    // The engine names widths as "24-bit" and "32-bit float"; the form reads "24 bit".
    std::string text(sample_format);
    // Only the hyphen is replaced and the rest stays, so "32-bit float" reads "32 bit float".
    if (const auto at = text.find("-bit"); at != std::string::npos) {
        text[at] = ' ';
        return text;
    }
    // A text without "-bit" gets the unit added: "16" reads "16 bit".
    return fmt::format("{} bit", text);
}

// Looks at the end of the text alone, so whatever stands before the suffix makes no difference,
// and an empty status gets the plain class. The views returned point at literals and stay valid.
std::string_view link_status_class(std::string_view link_status) {
    return link_status.ends_with(late_suffix) ? "label row-height warning" : "label row-height";
}

// The context and handler hooks are called before the early return for a missing output, so a
// render without the output makes the same calls in the same order as one with it.
reactive::Element output_form(const OutputFormProps& props) {
    state::AppStore& store = *props.store;
    const auto* eq = reactive::try_use_context<eq_editor::EqWindowOpener>();
    auto& on = reactive::use_hook(
        [&] { return make_handlers(store, props.output_id, eq ? *eq : eq_editor::EqWindowOpener{}); });
    // The hook keeps the handlers of the first render. Without this comparison, a form given
    // another id would go on editing the former output.
    if (on.id != props.output_id) on = make_handlers(store, props.output_id, eq ? *eq : eq_editor::EqWindowOpener{});

    // Found by id, then read alone: a write to another output does not render the form, a write
    // of the whole list (a move, a deletion) does, and the form finds its output again.
    const auto outputs = store.project().field(&engine::project::Project::outputs, state::project_outputs_step);
    const auto index = output_index(outputs.peek(), props.output_id);
    if (!index) {
        // The position was found with peek, which subscribes to nothing. This empty read of the
        // whole list is what renders the form again should an output with the id appear; without
        // it the placeholder would stay.
        outputs.with([](const std::vector<engine::Output>&) {});
        return reactive::placeholder();
    }
    const engine::Output output = outputs.at(*index).read();
    // An output the engine reports nothing about gets a default status, so the rows below need no
    // separate case for it.
    const engine::playback::OutputStatus device =
        store.field(&state::GlobalStore::device_status, state::StoreField::device_status)
            .with([&](const state::PlaybackDeviceStatus& status) {
                const auto found = status.outputs.find(output.id);
                return found == status.outputs.end() ? engine::playback::OutputStatus{} : found->second;
            });
    const bool is_link = output.type == state::link_driver_text;
    // A rate of 0 counts as not running. This one flag decides on the Sample Rate, Bit Depth and
    // Errors rows, so the form never shows "0 Hz".
    const bool device_running = !device.unavailable && device.sample_rate != 0;
    // Sets the range of both the Mix and the Channel choices below.
    const std::uint16_t channels = state::device_channel_count(store, output.type, output.device);

    std::vector<VNode> rows;
    // Adds a label and its control together, which keeps the two grid columns in step.
    const auto row = [&rows](std::string caption, VNode control) {
        rows.push_back(label(std::move(caption)));
        rows.push_back(std::move(control));
    };
    row("Driver", dropdown(state::driver_options(store), output.type, on.driver));
    row("Device", dropdown(device_options(store, output.type), output.device, on.device));
    // Keyed by the device: another peer gets fresh rows with their own state.
    if (is_link && link_peer_live(output.device)) {
        // The component brings its own label and field cells, so it is pushed without a caption.
        // Presence is checked while rendering, so the row comes and goes with a render of this
        // form.
        rows.push_back(component(link_name, LinkNameProps{&store, output.device}, "link-name-" + output.device));
    }
    if (is_link && !output.device.empty()) {
        rows.push_back(
            component(link_latency, LinkLatencyProps{&store, output.device}, "link-latency-" + output.device));
    }
    row("Mix", dropdown(state::output_mix_options(channels), std::string(state::mix_text(output.mix)), on.mix));
    // The choices depend on the mix as well as on the device's channel count, so a new Mix can
    // change this list. The selected value is the stored offset as decimal text.
    row("Channel",
        dropdown(state::output_channel_options(output.mix, channels), std::to_string(output.offset), on.channel));
    rows.push_back(separator());
    row("Backup", dropdown(state::backup_output_options(store, output.id), output.backup, on.backup));
    // The level in dB over the slider, as the output's fader in the volume popup says it.
    row("Volume",
        el("div")
            .cls("horizontal")
            .child(el("div")
                       .cls("slider-labeled fill")
                       .child(component(controls::default_slider,
                                        controls::SliderProps{std::sqrt(std::max(output.volume, 0.0)), 0.0, 1.0,
                                                              std::nullopt, on.volume}))
                       .child(el("div").cls("slider-overlay-label db").text(device_meters::fader_db_text(output.volume))))
            .child(icon_button("sliders-horizontal", "Output EQ", on.open_eq, track_audio::eq_in_use(output.eq))));
    rows.push_back(component(device_volume_control, DeviceVolumeProps{output.type, output.device}));
    if (device_running) {
        rows.push_back(separator());
        row("Sample Rate", value_text(fmt::format("{} Hz", device.sample_rate)));
        row("Bit Depth", value_text(bit_depth_text(device.sample_format)));
    }
    // A link output has this row even before there is anything to report, and then reads "Not
    // connected". An output of another type gets it only when its status carries a link text.
    if (is_link || !device.link_status.empty()) {
        row("Link", el("div")
                        .cls(std::string(link_status_class(device.link_status)))
                        .text(device.link_status.empty() ? "Not connected" : device.link_status));
    }
    if (device_running) {
        row("Errors", el("div")
                          .cls("horizontal")
                          .child(el("div").cls("label fill").text(output_errors_text(
                              output.type, device.buffer_dropouts, device.network_dropouts, device.disk_dropouts)))
                          .child(icon_button("rotate-ccw", "Reset error counters", on.reset_errors)));
    }

    // The name is not one of the cells: record_form takes it apart from them, with its own
    // handler.
    return controls::record_form({.name = output.name, .on_name = on.name, .cells = std::move(rows)});
}

}  // namespace tolvane::ui::components::outputs
