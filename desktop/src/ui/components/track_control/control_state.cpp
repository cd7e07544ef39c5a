// The editor's writer and its preset resource.
#include <utility>

#include "engine/blocking_jobs.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/hooks.hpp"
#include "runtime/executor.hpp"
#include "ui/components/track_control/control_form.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_control {
namespace {

struct LoadedPreset {
    std::string name;
    SharedPreset preset;
    friend bool operator==(const LoadedPreset&, const LoadedPreset&) = default;
};

struct PresetResource {
    reactive::Signal<LoadedPreset> loaded{LoadedPreset{}};
    std::string requested;
    bool started = false;
};

// The read on the blocking pool. Made outside the coroutine: g++ 12 destroys a lambda that owns
// its captures twice when the lambda is a temporary inside a co_await expression.
auto read_on_pool(std::string name) {
    return engine::run_blocking([name = std::move(name)] { return engine::load_osc_preset(name); });
}

runtime::Task<void> load_preset(std::string name, std::shared_ptr<PresetResource> resource) {
    // Never inside the render that asked: the result is written from a later
    // turn.
    co_await runtime::yield_now{};
    std::optional<engine::OscPreset> preset;
    if (runtime::UiExecutor::current().blocking_pool()) {
        auto loaded = co_await read_on_pool(name);
        if (loaded) preset = std::move(*loaded);
    } else {
        preset = engine::load_osc_preset(name);
    }
    // A name asked for meanwhile wins over this one.
    if (resource->requested != name) co_return;
    resource->loaded.write(
        {std::move(name), preset ? std::make_shared<const engine::OscPreset>(std::move(*preset)) : nullptr});
}

}  // namespace

ControlWriter::ControlWriter(reactive::Lens<engine::Track> track, std::string id)
    : track_(std::move(track)), id_(std::move(id)) {}

const engine::ControlTrack* ControlWriter::peek() const {
    if (!track_.exists()) return nullptr;
    const engine::Track& now = track_.peek();
    return now.id == id_ ? now.control() : nullptr;
}

bool ControlWriter::update(const std::function<void(engine::ControlTrack&)>& edit) const {
    if (!peek()) return false;
    state::KindSelector<engine::ControlTrack>(track_.field(&engine::Track::kind, state::track_kind_step)).update(edit);
    return true;
}

bool ControlWriter::replace(ControlCommand command) const {
    return update([&](engine::ControlTrack& control) { control.command = std::move(command); });
}

SharedPreset use_osc_preset(const std::string& name) {
    auto& resource = reactive::use_hook([] { return std::make_shared<PresetResource>(); });
    if (!resource->started || resource->requested != name) {
        resource->started = true;
        resource->requested = name;
        if (!name.empty()) reactive::spawn(load_preset(name, resource));
    }
    const LoadedPreset now = resource->loaded.read();
    return !name.empty() && now.name == name ? now.preset : nullptr;
}

}  // namespace tolvane::ui::components::track_control
