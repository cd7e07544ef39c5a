/*
 * Draws one output's slider with its name, level and warning icon beside its EQ button, and
 * carries slider moves back to the project. A render copies the output out of its lens, works the
 * stored gain back to a slider position and gives the handlers the output's id. A move goes
 * through apply_fader_position, which drops values that are not finite and hands the rest to the
 * project operation.
 */
#include "ui/components/device_meters/output_fader.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/slider/slider.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::device_meters {
namespace {

// The first output with the id, by position; none once it has gone.
std::optional<std::size_t> output_position(const state::AppStore& store, std::string_view id) {
    const auto& outputs = store.peek().project.outputs;
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const engine::Output& o) { return o.id == id; });
    if (it == outputs.end()) return std::nullopt;
    return static_cast<std::size_t>(it - outputs.begin());
}

// The icon file serves as a mask, so it gives the shape while the colour comes from the element's
// own background. The property is written twice for engines that know only the -webkit- form; {0}
// puts the one path into both.
std::string icon_mask_style(const shared_ui::Asset& icon) {
    return fmt::format("mask: url({0}) center / contain no-repeat; -webkit-mask: url({0}) center / contain no-repeat",
                       shared_ui::served_path(icon));
}

}  // namespace

bool apply_fader_position(state::AppStore& store, std::string_view output_id, double position) {
    // False therefore also covers a NaN or infinite position, for which no output is looked up.
    if (!std::isfinite(position)) return false;
    // Passes on the slider position, not a gain: the squaring is left to the operation.
    return engine::project_ops::set_output_volume(store, output_id, position);
}

reactive::Element output_fader(const OutputFaderProps& props) {
    state::AppStore* store = props.store;
    // Null where no opener is provided; the button is still drawn then, and a click on it does
    // nothing.
    const eq_editor::EqWindowOpener* eq = reactive::try_use_context<eq_editor::EqWindowOpener>();
    if (!store || !props.output.exists()) return reactive::placeholder();
    const engine::Output output = props.output.read();
    const bool unavailable =
        store->field(&state::GlobalStore::device_status, state::StoreField::device_status)
            .with([&](const state::PlaybackDeviceStatus& status) {
                // An output with no status entry counts as available, so the warning needs an
                // explicit report.
                const auto it = status.outputs.find(output.id);
                return it != status.outputs.end() && it->second.unavailable;
            });

    const auto on_position = reactive::use_callback<double>([store, id = output.id](double position) {
        (void)apply_fader_position(*store, id, position);
    });
    const reactive::EventHandler on_eq = reactive::use_event_handler([store, eq, id = output.id](reactive::Event&) {
        if (!eq || !eq->open || !output_position(*store, id)) return;
        eq->open(eq_editor::EqTarget::output(id));
    });

    controls::SliderProps slider;
    // The inverse of the square law: a stored volume of 0.25 puts the slider at 0.5. A negative
    // volume is raised to 0 first, as its square root would be NaN.
    slider.value = std::sqrt(std::max(output.volume, 0.0));
    slider.min = 0.0;
    slider.max = 1.0;
    slider.on_change = on_position;

    auto labelled = reactive::el("div").cls("slider-labeled fill");
    labelled.child(reactive::component(controls::default_slider, std::move(slider)));
    if (unavailable) {
        labelled.child(reactive::el("div")
                           .cls("slider-warning-icon icon-error")
                           .attr("style", icon_mask_style(shared_ui::asset("icons/volume-x.svg"))));
    } else {
        // Holds the icon's place, so the labels after it keep their position among the children
        // when the warning comes or goes.
        labelled.child(reactive::placeholder());
    }
    labelled.child(reactive::el("div").cls("slider-overlay-label").text(output.name));
    labelled.child(reactive::el("div").cls("slider-overlay-label db").text(fader_db_text(output.volume)));

    controls::ButtonProps button;
    button.icon = &shared_ui::asset("icons/sliders-horizontal.svg");
    button.tooltip = "Output EQ";
    // Follows the output's stored EQ, not whether an EQ window is open.
    button.toggled = engine::eq_in_use(output.eq);
    button.onclick = on_eq;

    return reactive::el("div")
        .cls("horizontal")
        .child(labelled)
        .child(reactive::component(controls::default_button, std::move(button)))
        .build();
}

}  // namespace tolvane::ui::components::device_meters
