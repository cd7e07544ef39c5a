#include "ui/components/outputs/device_volume_control.hpp"

#include <optional>
#include <utility>

#include "components/slider/slider.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/device_volume.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/watch.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {
namespace {

using Endpoints = std::shared_ptr<platform::EndpointVolume>;

// A level to set, with the texts of the output as they were when the slider moved: a write
// posted just before another output is selected still goes to the device it was meant for.
struct VolumeRequest {
    std::string type;
    std::string device;
    double level = 0;
};
using PendingRequest = std::optional<VolumeRequest>;

struct RowState {
    explicit RowState(runtime::watch::Sender<PendingRequest> sender) : requests(std::move(sender)) {}
    runtime::watch::Sender<PendingRequest> requests;
    // The texts of the latest render, for the slider handler.
    std::string type;
    std::string device;
    // The texts the running (or last) read was started for.
    std::optional<std::pair<std::string, std::string>> read_for;
    // The texts the level signal holds a level for (read or set); for other texts the row shows
    // the level last known for them until their read answers.
    std::optional<std::pair<std::string, std::string>> level_for;
    reactive::TaskId read = 0;
};

const DeviceVolumeEndpoints& desk_endpoints() {
    static const DeviceVolumeEndpoints desk{platform::make_pulse_endpoint_volume()};
    return desk;
}

std::optional<double> known_level(const DeviceVolumeLevels& known, const std::pair<std::string, std::string>& output) {
    const auto found = known.by_output.find(output);
    if (found == known.by_output.end()) return std::nullopt;
    return found->second;
}

// Keeps what the level signal now holds, for the row and for a row shown later.
void hold_level(RowState& row, DeviceVolumeLevels& known, std::pair<std::string, std::string> output,
                std::optional<double> level) {
    if (level)
        known.by_output[output] = *level;
    else
        known.by_output.erase(output);
    row.level_for = std::move(output);
}

// The jobs are made outside the coroutines: g++ 12 mishandles init-captures of a coroutine's
// locals (the moved strings would still point into the coroutine frame).
auto read_job(Endpoints endpoints, std::string type, std::string device) {
    return [endpoints = std::move(endpoints), type = std::move(type), device = std::move(device)] {
        return engine::read_device_volume(*endpoints, type, device);
    };
}
auto write_job(Endpoints endpoints, VolumeRequest request) {
    return [endpoints = std::move(endpoints), request = std::move(request)] {
        engine::set_device_volume(*endpoints, request.type, request.device, request.level);
    };
}

runtime::Task<void> read_level(DeviceVolumeEndpoints source, std::shared_ptr<RowState> row, std::string type,
                               std::string device, reactive::Signal<std::optional<double>> level) {
    // Never write the level inside the render that started the read.
    co_await runtime::yield_now{};
    auto read = co_await engine::run_blocking(read_job(source.endpoints, type, device));
    // A job that threw gives no level, like a device without one.
    const std::optional<double> answer = read ? *read : std::nullopt;
    hold_level(*row, *source.known, {std::move(type), std::move(device)}, answer);
    level.write(answer);
}

// One write at a time, always the newest request; ends when the row (the sender) is gone.
runtime::Task<void> write_levels(Endpoints endpoints, runtime::watch::Receiver<PendingRequest> requests) {
    while (co_await requests.changed()) {
        PendingRequest request = requests.borrow();
        if (!request) continue;
        // The outcome is not awaited for anything: a failed set logs its own warning.
        (void)co_await engine::run_blocking(write_job(endpoints, std::move(*request)));
    }
}

}  // namespace

reactive::Element device_volume_control(const DeviceVolumeProps& props) {
    const DeviceVolumeEndpoints* provided = reactive::try_use_context<DeviceVolumeEndpoints>();
    const DeviceVolumeEndpoints& source =
        reactive::use_hook([&] { return provided && provided->endpoints ? *provided : desk_endpoints(); });
    const Endpoints& endpoints = source.endpoints;
    const reactive::Signal<std::optional<double>> level = reactive::use_signal<std::optional<double>>(std::nullopt);
    const auto& row = reactive::use_hook([&] {
        auto [sender, receiver] = runtime::watch::channel<PendingRequest>(std::nullopt);
        reactive::spawn(write_levels(endpoints, std::move(receiver)));
        return std::make_shared<RowState>(std::move(sender));
    });
    row->type = props.output_type;
    row->device = props.device;

    if (!row->read_for || row->read_for->first != props.output_type || row->read_for->second != props.device) {
        reactive::Scope& scope = reactive::current_scope();
        if (row->read_for) scope.cancel_task(row->read);
        row->read_for.emplace(props.output_type, props.device);
        row->read = scope.spawn(read_level(source, row, props.output_type, props.device, level));
    }

    const auto on_change = reactive::use_callback<double>([row, level, known = source.known](double value) {
        hold_level(*row, *known, {row->type, row->device}, value);
        level.write(value);
        // Once the writer has ended (the row is going away) the request is dropped.
        if (row->requests.receiver_count() == 0) return;
        row->requests.send(VolumeRequest{row->type, row->device, value});
    });

    const std::optional<double> held = level.read();
    const std::pair<std::string, std::string> output{props.output_type, props.device};
    const std::optional<double> shown = row->level_for == output ? held : known_level(*source.known, output);
    const std::string state = shown ? "" : " disabled";
    controls::SliderProps slider;
    slider.value = shown.value_or(0.0);
    slider.min = 0.0;
    slider.max = 1.0;
    slider.on_change = on_change;
    return reactive::el("div")
        .style("display", "contents")
        .child(reactive::el("div").cls("label" + state).text("Device Volume"))
        .child(reactive::el("div")
                   .cls("horizontal" + state)
                   .child(reactive::component(controls::default_slider, std::move(slider)))
                   .child(reactive::el("div").cls("icon")));
}

}  // namespace tolvane::ui::components::outputs
