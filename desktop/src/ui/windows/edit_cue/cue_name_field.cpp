#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/element.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::windows::edit_cue {

// The cue's name as typed: no trimming, and an empty or repeated name is the operator's choice. A
// name too long to show is shown cut (shown_name) and stays whole until the operator types.
reactive::Element cue_name_field(const EditCueProps& props) {
    const EditedCue& cue = use_edited_cue(props);
    reactive::Callback<std::string> on_input = reactive::use_callback<std::string>(
        [cue](std::string text) { cue.write(&engine::Cue::name, cue_step::name, std::move(text)); });
    const auto lens = cue.rendered();
    if (!lens) return reactive::placeholder();
    shared_ui::components::TextInputProps field;
    field.value = lens->field(&engine::Cue::name, cue_step::name).with(
        [](const std::string& name) { return shared_ui::utility::shown_name(name); });
    field.on_input = std::move(on_input);
    field.class_name = "text-center";
    return reactive::component(shared_ui::components::text_input, std::move(field));
}

}  // namespace tolvane::ui::windows::edit_cue
