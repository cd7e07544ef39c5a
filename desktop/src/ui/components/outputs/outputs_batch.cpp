/*
 * Shows several outputs as one form and writes each choice to all of them. A render fetches the
 * outputs at the given positions, works out in view_of what they have in common, and notes their
 * ids and shared driver in a Shown object that the handlers hold as well. When a choice arrives,
 * the handlers turn those ids back into positions and pass them to the batch edits. The rows build
 * on each other: Device appears once the driver is shared, and the channel rows once the device
 * is.
 */
#include "ui/components/outputs/outputs_batch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/output.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/output_choices.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {
namespace {

namespace ops = engine::project_ops;
using engine::Output;

constexpr const char* order_help =
    "Sequential: one after another in list order, mono and stereo outputs each taking their width (1, 2, 3-4, 5). "
    "Same: all on one channel.";

// What the form shows of its outputs, worked out afresh at every render. Channel sums are 64-bit:
// offsets come from project files and may sit anywhere in the 32-bit range.
struct BatchView {
    std::vector<Output> batch;
    std::optional<std::string> common_driver;
    bool devices_differ = false;
    // Not the plain opposite of devices_differ: outputs that all have an empty device agree, yet
    // share no device. The Device row is then blank instead of "Mixed", and the channel rows are
    // left out.
    std::optional<std::string> common_device;
    // The shared device's channel count; stays 0 unless both the driver and the device are common.
    std::int64_t channels = 0;
    std::int64_t total = 0;
    // The channels the chosen order takes up: the sum of the widths for Sequential, the widest
    // output for Same. Mono, stereo and mono need 4 in the first case and 2 in the second.
    std::int64_t needed = 0;
    std::int64_t first = 0;
    // Whether the outputs already sit where the chosen order would put them, counted from the
    // first one's offset. If not, the Channel row reads "Mixed".
    bool in_place = false;
};

BatchView view_of(state::AppStore& store, const std::vector<std::uint64_t>& positions, bool sequential) {
    BatchView v;
    v.batch = ops::outputs_at(store, positions);
    // The selected outputs may all be gone by now. Everything below relies on a first output,
    // since front() of an empty vector is undefined.
    if (v.batch.empty()) return v;
    // Refers into v.batch, which must not grow or shrink from here on.
    const Output& head = v.batch.front();
    const auto all_same = [&](auto member) {
        return std::all_of(v.batch.begin(), v.batch.end(), [&](const Output& o) { return o.*member == head.*member; });
    };
    if (all_same(&Output::type)) v.common_driver = head.type;
    v.devices_differ = !all_same(&Output::device);
    if (!v.devices_differ && !head.device.empty()) v.common_device = head.device;
    if (v.common_driver && v.common_device)
        v.channels = state::device_channel_count(store, *v.common_driver, *v.common_device);

    std::vector<std::int32_t> widths;
    std::int64_t widest = 1;
    for (const Output& o : v.batch) {
        widths.push_back(state::output_width(o.mix));
        v.total += state::output_width(o.mix);
        widest = std::max<std::int64_t>(widest, state::output_width(o.mix));
    }
    v.first = head.offset;
    v.needed = sequential ? v.total : widest;
    if (sequential) {
        // The starts are laid out from the first output's own offset: widths 1, 1, 2 and 1 from
        // offset 0 start at 0, 1, 2 and 4. A gap or an overlap in the stored offsets therefore
        // counts as not in place.
        const std::vector<std::int32_t> starts = ops::sequential_channel_starts(widths, head.offset);
        // Given both ends of both ranges, std::equal also compares the lengths, so a list of
        // another size gives false and is not read past its end.
        v.in_place = std::equal(v.batch.begin(), v.batch.end(), starts.begin(), starts.end(),
                                [](const Output& o, std::int32_t s) { return o.offset == s; });
    } else {
        v.in_place =
            std::all_of(v.batch.begin(), v.batch.end(), [&](const Output& o) { return o.offset == head.offset; });
    }
    return v;
}

reactive::VNode label(std::string text) { return reactive::el("div").cls("label").text(std::move(text)).build(); }

// The text a dropdown shows in place of a value. Callers pass an empty value alongside it when the
// outputs disagree.
std::optional<std::string> mixed_unless(bool agree) {
    return agree ? std::nullopt : std::optional<std::string>("Mixed");
}

// The outputs the latest render showed, by id, and the driver they shared.
struct Shown {
    std::vector<std::string> ids;
    // Empty when the outputs have different drivers.
    std::string driver;
};

}  // namespace

reactive::Element outputs_batch(const OutputsBatchProps& props) {
    state::AppStore* store = props.store;
    reactive::Signal<bool> sequential = reactive::use_signal(true);
    // Shared with the handlers through the pointer, so a handler made in an earlier render still
    // sees what the latest one wrote.
    auto& shown = reactive::use_hook([] { return std::make_shared<Shown>(); });

    // The positions of the shown outputs now; those deleted meanwhile are left out.
    const auto current = [store, shown] { return ops::read_output_selection(*store, shown->ids); };
    controls::DropdownSelectHandler on_driver =
        reactive::use_callback<controls::DropdownOption>([store, current](const controls::DropdownOption& chosen) {
            ops::set_batch_driver(*store, current(), chosen.value);
        });
    controls::DropdownSelectHandler on_device = reactive::use_callback<controls::DropdownOption>(
        [store, current, shown, sequential](const controls::DropdownOption& chosen) {
            // The driver goes along because the chosen id comes from that driver's device list.
            // The order is peeked at the moment of the choice.
            ops::set_batch_device(*store, shown->driver, current(), chosen.value, sequential.peek());
        });
    controls::DropdownSelectHandler on_channel = reactive::use_callback<controls::DropdownOption>(
        [store, current, sequential](const controls::DropdownOption& chosen) {
            ops::set_batch_first_channel(*store, current(), chosen.value, sequential.peek());
        });
    // Changes the form's order and no output: the offsets stay as they are until a channel or
    // device is chosen.
    reactive::EventHandler flip_order =
        reactive::use_event_handler([sequential](reactive::Event&) { sequential.write(!sequential.peek()); });

    // This read subscribes the form to the order, so a flip renders it again and in_place is
    // judged by the new order.
    const bool in_sequence = sequential.read();
    const BatchView v = view_of(*store, props.positions, in_sequence);
    // Refilled from the outputs actually found, not from the positions in the props, so the
    // handlers act on what is on screen.
    shown->ids.clear();
    for (const Output& o : v.batch) shown->ids.push_back(o.id);
    shown->driver = v.common_driver.value_or(std::string());

    reactive::ElementBuilder grid = reactive::el("div");
    grid.cls("grid-2-stretch center-2 form-grid")
        .child(label("Driver"))
        .child(controls::fill_dropdown(state::driver_options(*store), v.common_driver.value_or(std::string()),
                                       on_driver, mixed_unless(v.common_driver.has_value())));
    if (v.common_driver) {
        std::vector<controls::DropdownOption> devices;
        for (const state::DeviceEntry& d : state::devices_for_host(*store, *v.common_driver))
            devices.push_back({d.id, d.name});
        grid.child(label("Device"))
            .child(controls::fill_dropdown(std::move(devices),
                                           v.devices_differ ? std::string() : v.batch.front().device, on_device,
                                           mixed_unless(!v.devices_differ)));
    }
    // A channel number can be compared between outputs only on one and the same device.
    if (v.common_device) {
        controls::ButtonProps order;
        order.label = in_sequence ? "Sequential" : "Same";
        order.tooltip = order_help;
        order.onclick = flip_order;
        grid.child(label("Channel Order"))
            .child(reactive::component(controls::default_button, std::move(order)))
            .child(label("Channel"))
            .child(controls::fill_dropdown(state::batch_channel_options(v.channels, v.needed),
                                           v.in_place ? std::to_string(v.first) : std::string(), on_channel,
                                           mixed_unless(v.in_place)));
        if (in_sequence) {
            // The empty cell fills the label column, which puts the note under the Channel
            // control.
            grid.child(reactive::el("div"))
                .child(label(state::batch_channel_note(v.total, v.channels, v.in_place, v.first)));
        }
    }

    // Counts the outputs found in this render, which can be fewer than the positions passed in.
    return reactive::el("div")
        .cls("vertical stretch-2")
        .child(reactive::el("div").cls("label text-center").text(fmt::format("{} outputs", v.batch.size())))
        .child(reactive::el("div").cls("content auto-scroll").child(std::move(grid)));
}

}  // namespace tolvane::ui::components::outputs
