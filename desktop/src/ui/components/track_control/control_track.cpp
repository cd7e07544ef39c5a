/*
 * Renders the editor form of a control track, or a placeholder when there is no store or the track
 * does not exist or is of another kind. Each render looks up the track's device, asks for the OSC
 * preset that device names, and traces a custom OSC text back to a preset message. The result is
 * collected in one FormInputs value, from which the device, command and value rows are built in
 * that order.
 */
#include "ui/components/track_control/control_track.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/state/track_selectors.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/track_control/control_form.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_control {
namespace {

// What the track's device gives the form: a console model and a preset file,
// both only from an OSC control device.
struct DeviceFacts {
    bool digico = false;
    std::string preset_file;
};

DeviceFacts device_facts(state::AppStore& store, const std::string& device) {
    return store.project()
        .field(&engine::project::Project::control_devices, state::project_control_devices_step)
        .with([&](const std::vector<engine::ControlDevice>& devices) {
            for (const engine::ControlDevice& d : devices) {
                if (d.id != device) continue;
                const auto* osc = std::get_if<engine::DeviceOSC>(&d.kind);
                // The device was found but is not an OSC one, so the search ends and the defaults
                // below apply, as they do for an unknown id.
                if (!osc) break;
                return DeviceFacts{osc->preset == engine::ConsoleModel::DigicoS, osc->preset_file};
            }
            return DeviceFacts{};
        });
}

// The pointer refers into `command` and is valid no longer than that command is.
const engine::ActionCustom* osc_custom(const ControlCommand& command) {
    const auto* action = std::get_if<engine::ControlAction>(&command);
    return action ? std::get_if<engine::ActionCustom>(action) : nullptr;
}

}  // namespace

reactive::Element control_track(const track_editor::TrackEditorProps& props) {
    // The hooks come in one order whatever the track is, so a track that changes
    // kind and back keeps the editor's state.
    state::AppStore* store = rows::use_desk_rows_context().store;
    // Braced initialisation evaluates its elements from left to right, which fixes the order of
    // the three use_signal calls.
    const EditorSignals signals{reactive::use_signal(false), reactive::use_signal(false),
                                reactive::use_signal(std::optional<PresetPick>{})};
    std::optional<state::KindSelector<engine::ControlTrack>> selector;
    if (store && props.track.exists()) selector = state::control_track_selector(props.track);
    DeviceFacts facts;
    if (selector) facts = device_facts(*store, selector->with([](const engine::ControlTrack& c) { return c.device; }));
    // Has to stay above the early return, as it is a hook too. Without a selector the name is
    // empty, and use_osc_preset then loads nothing and returns null.
    SharedPreset preset = use_osc_preset(facts.preset_file);
    if (!selector) return reactive::placeholder();

    FormInputs in{
        store,       ControlWriter(props.track, props.track.peek().id), signals, facts.digico, std::move(preset),
        std::nullopt};
    return selector->with([&](const engine::ControlTrack& control) {
        // `shown` stays empty unless the command is a custom OSC text, the preset has arrived and
        // the custom_command signal is off.
        if (const auto* custom = osc_custom(control.command); custom && in.preset && !signals.custom_command.read())
            in.shown = match_preset(*in.preset, custom->text, signals.preset_choice.read());
        Grid grid;
        device_row(grid, in, control.device);
        command_section(grid, in, control.command);
        value_rows(grid, in, control.command);
        return grid.build();
    });
}

}  // namespace tolvane::ui::components::track_control
