/*
 * Builds the two halves of a record page from ready-made nodes; it keeps no state, and the parts
 * are moved into the tree, so each is used once.
 */
#include "components/record_form/record_form.hpp"

#include <utility>

#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"

namespace shared_ui::components {

reactive::Element record_form(RecordFormParts parts) {
    auto grid = reactive::el("div");
    grid.cls("grid-2-stretch center-2 form-grid");
    // Focus-out bubbles, so this one handler hears every field in the cells. The name field sits
    // outside the grid, and leaving it does not reach the handler.
    if (parts.on_focusout) grid.on("focusout", std::move(parts.on_focusout));
    grid.children(std::move(parts.cells));
    return reactive::el("div")
        .cls("vertical stretch-2")
        .child(reactive::component(text_input, TextInputProps{.value = std::move(parts.name),
                                                              .on_input = std::move(parts.on_name),
                                                              .class_name = "text-center"}))
        .child(reactive::el("div").cls("content auto-scroll").child(std::move(grid)))
        .build();
}

reactive::Element record_list_page(reactive::VNode commands, reactive::VNode list, reactive::VNode form) {
    return reactive::el("div")
        .cls("grid-2 fill")
        .child(reactive::el("div").cls("vertical stretch-2").child(std::move(commands)).child(std::move(list)))
        .child(std::move(form))
        .build();
}

}  // namespace shared_ui::components
