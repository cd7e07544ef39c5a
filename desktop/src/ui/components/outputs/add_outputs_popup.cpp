/*
 * Turns a small form into one call of ops::add_several_outputs. add_outputs_popup creates the
 * form's signals once and passes them down in the props, so the handlers, the form and the popup
 * button all work on the same values. Each render of the form works out where the channel block
 * starts and whether it fits, and leaves both in a shared Shown. Create, run by the button or by
 * Enter in the name field, takes the start from there and the rest from the signals, then writes
 * the page's signals and closes the popup.
 */
#include "ui/components/outputs/add_outputs_popup.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/popup_button/popup_button.hpp"
#include "components/stepper/stepper.hpp"
#include "components/text_input/text_input.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/output_choices.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_scroll.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {
namespace {

namespace ops = engine::project_ops;

// The upper end of the clamp in output_count_from_input. The count signal is written only through
// that function, so it stays within 1..128.
constexpr std::int32_t most_outputs_at_once = 128;

// The popup's own values: created with the component, kept while the page shows it.
struct FormValues {
    // Shared with the popup button; Create closes the popup by writing false here.
    reactive::Signal<bool> open{false};
    reactive::Signal<std::string> name{std::string("Output")};
    reactive::Signal<std::int32_t> count{8};
    reactive::Signal<bool> mono{true};
    // Empty means no driver. It matches the value of the "None" entry in the driver list.
    reactive::Signal<std::string> driver;
    // Empty means no device; the outputs can still be created, and the channel checks are then
    // skipped.
    reactive::Signal<std::string> device;
    // Counted from 0. It may lie past the last start that fits, so use the clamped start from the
    // render and not this value.
    reactive::Signal<std::int32_t> first_channel{0};
    friend bool operator==(const FormValues&, const FormValues&) = default;
};

// What Create needs from the latest render: the start it showed and whether it let Create run.
// Create acts on exactly what the form showed, not on a layout worked out again later.
struct Shown {
    std::int32_t start = 0;
    bool fits = true;
};

struct FormProps {
    state::AppStore* store = nullptr;
    FormValues values;
    reactive::Signal<std::uint64_t> current_row;
    reactive::Signal<std::vector<std::string>> selected_ids;
    friend bool operator==(const FormProps&, const FormProps&) = default;
};

reactive::VNode label(std::string text) { return reactive::el("div").cls("label").text(std::move(text)).build(); }

reactive::Element add_outputs_form(const FormProps& p) {
    const FormValues& v = p.values;
    state::AppStore* store = p.store;
    // One object for the life of the mounted form: every render overwrites it and the Create
    // handler holds the same pointer, so the handler finds the latest render's figures.
    auto& shown = reactive::use_hook([] { return std::make_shared<Shown>(); });

    reactive::Callback<std::string> set_name =
        reactive::use_callback<std::string>([v](std::string text) { v.name.write(std::move(text)); });
    // The form is mounted at each opening. Escape in the name field closes the popup
    // (text_input.hpp) and drops the name typed since it opened.
    const std::string& opened_name = reactive::use_hook([&] { return v.name.peek(); });
    reactive::Callback<> drop_name =
        reactive::use_callback<>([v, opened_name] { v.name.write(opened_name); });
    reactive::Callback<double> set_count =
        reactive::use_callback<double>([v](double value) { v.count.write(output_count_from_input(value)); });
    controls::DropdownSelectHandler set_mix =
        reactive::use_callback<controls::DropdownOption>([v](const controls::DropdownOption& chosen) {
            v.mono.write(state::mix_from_text(chosen.value) == engine::OutputLayout::Mono);
        });
    // Devices belong to a driver, so a new driver clears the device. The Channels row then
    // disappears, and the first channel is reset once a device is picked.
    controls::DropdownSelectHandler set_driver =
        reactive::use_callback<controls::DropdownOption>([v](const controls::DropdownOption& chosen) {
            v.driver.write(chosen.value);
            v.device.write(std::string());
        });
    controls::DropdownSelectHandler set_device =
        reactive::use_callback<controls::DropdownOption>([v, store](const controls::DropdownOption& chosen) {
            // A one-channel device (or one no longer listed) cannot take a Stereo output.
            if (state::device_channel_count(*store, v.driver.peek(), chosen.value) <= 1) v.mono.write(true);
            // The old first channel was chosen for another device, so the new one starts again at
            // 0.
            v.device.write(chosen.value);
            v.first_channel.write(0);
        });
    controls::DropdownSelectHandler set_first_channel = reactive::use_callback<controls::DropdownOption>(
        [v](const controls::DropdownOption& chosen) { v.first_channel.write(ops::parse_channel_text(chosen.value)); });
    // Enter in the name field calls this directly, past the button's disabled state, so the fit
    // has to be tested here as well.
    reactive::Callback<> create = reactive::use_callback<>([p, shown] {
        const Shown at_render = *shown;
        if (!at_render.fits) return;
        const FormValues& f = p.values;
        ops::AddedOutputs added = ops::add_several_outputs(
            *p.store, ops::SeveralOutputs{f.name.peek(), f.count.peek(), f.mono.peek(), f.driver.peek(),
                                          f.device.peek(), at_render.start});
        p.current_row.write(added.first_index);
        // A single new output is only made the current row and the selection is emptied; several
        // are all selected. The ids are copied, not moved, because the first one is still needed
        // for scrolling.
        p.selected_ids.write(added.ids.size() > 1 ? added.ids : std::vector<std::string>{});
        // Nothing may have been added, and front() on an empty list is undefined.
        if (!added.ids.empty()) rows::scroll_row_into_view(added.ids.front());
        f.open.write(false);
    });
    reactive::EventHandler click_create = reactive::use_event_handler([create](reactive::Event&) { create(); });

    const std::string driver = v.driver.read();
    const std::string device = v.device.read();
    const engine::OutputLayout layout = v.mono.read() ? engine::OutputLayout::Mono : engine::OutputLayout::Stereo;
    // Channels for the whole block: the count times the width of one output in this layout.
    const std::int64_t needed = std::int64_t{v.count.read()} * state::output_width(layout);
    const std::int64_t channels = device.empty() ? 0 : state::device_channel_count(*store, driver, device);
    // Without a device there is nothing to overrun, so any count fits. With one, the start below
    // is limited from both sides: 16 channels needed on a device of 20 with first channel 10
    // chosen gives min(10, 4) = 4, so the block takes 4 to 19. When the block is too large, or
    // there is no device, channels - needed is negative and the outer max gives 0.
    const bool fits = device.empty() || channels >= needed;
    // The chosen first channel is kept as chosen; the block starts where it still fits.
    const std::int64_t start =
        std::max(std::min(std::int64_t{v.first_channel.read()}, channels - needed), std::int64_t{0});
    *shown = Shown{static_cast<std::int32_t>(start), fits};

    controls::TextInputProps name;
    name.value = v.name.read();
    name.on_input = set_name;
    name.on_enter = create;
    name.on_escape = drop_name;
    controls::StepperProps count;
    count.value = v.count.read();
    count.step = 1;
    count.on_change = set_count;
    count.fill = true;

    std::vector<controls::DropdownOption> drivers{{"", "None"}};
    for (controls::DropdownOption& o : state::driver_options(*store)) drivers.push_back(std::move(o));

    reactive::ElementBuilder grid = reactive::el("div");
    grid.cls("grid-2-stretch center-2 popup-form")
        .child(label("Name"))
        .child(reactive::component(controls::text_input, std::move(name)))
        .child(label("Count"))
        .child(reactive::component(controls::default_stepper, std::move(count)))
        .child(label("Mix"))
        .child(controls::fill_dropdown(state::new_output_mix_options(static_cast<std::uint32_t>(channels)),
                                       std::string(state::mix_text(layout)), set_mix))
        .child(label("Driver"))
        .child(controls::fill_dropdown(std::move(drivers), driver, set_driver));
    if (!driver.empty()) {
        std::vector<controls::DropdownOption> devices;
        for (const state::DeviceEntry& d : state::devices_for_host(*store, driver)) devices.push_back({d.id, d.name});
        grid.child(label("Device")).child(controls::fill_dropdown(std::move(devices), device, set_device));
    }
    if (!device.empty()) {
        grid.child(label("Channels"));
        // The list selects the clamped start and not the stored choice, so the field shows the
        // channel Create will use. When the block is too large there is no valid start to offer,
        // and a text takes the list's place.
        if (fits) {
            grid.child(controls::fill_dropdown(state::popup_channel_options(channels, needed), std::to_string(start),
                                               set_first_channel));
        } else {
            grid.child(label(state::needs_channels_text(needed, channels)));
        }
    }
    controls::ButtonProps button;
    button.label = "Create";
    button.disabled = !fits;
    button.onclick = click_create;
    // The empty div fills the label column, which puts the button under the controls.
    grid.child(reactive::el("div")).child(reactive::component(controls::default_button, std::move(button)));
    return grid;
}

}  // namespace

// NaN is handled first because clamp would pass it through and converting it to an integer is
// undefined. Clamping before the conversion keeps huge and infinite values in range: 0.4 gives 1,
// 2.5 gives 3 and 1e12 gives 128.
std::int32_t output_count_from_input(double value) noexcept {
    if (std::isnan(value)) return 1;
    return static_cast<std::int32_t>(std::clamp(std::round(value), 1.0, static_cast<double>(most_outputs_at_once)));
}

reactive::Element add_outputs_popup(const AddOutputsPopupProps& props) {
    // Made in a hook so that later renders reuse the same signals; plain locals would reset the
    // form each time the page renders.
    const FormValues& values = reactive::use_hook([] { return FormValues{}; });
    controls::PopupButtonProps button;
    button.children = reactive::Element(reactive::component(
        add_outputs_form, FormProps{props.store, values, props.current_row, props.selected_ids}));
    button.tooltip = "Add several outputs";
    button.open = values.open;
    button.icon = &shared_ui::asset("icons/list-plus.svg");
    return reactive::component(controls::popup_button, std::move(button));
}

}  // namespace tolvane::ui::components::outputs
