/*
 * Builds a fixed notice of two text lines; it reads nothing from its props and keeps no state.
 */
#include "components/focus_overlay/focus_overlay.hpp"

namespace shared_ui::components {

reactive::Element focus_overlay(const FocusOverlayProps&) {
    return reactive::el("div")
        .static_attr("class", "focus-overlay center-container vertical")
        .child(reactive::el("div").text("Window not in focus"))
        .child(reactive::el("div").text("Shortcuts won't work!"));
}

}  // namespace shared_ui::components
