#include "components/overlay_press/overlay_press.hpp"

#include <string>

#include "reactive/mounted_element.hpp"

namespace shared_ui::components {

// Overlays stack (a dropdown list opened from a popup's form lies over the popup's own overlay):
// the control is looked for under all of them.
const std::string_view overlay_press_script =
    "if (window._overlayPress) return;\n"
    "window._overlayPress = true;\n"
    "const open = '.press-overlay.open';\n"
    "window.addEventListener('click', (e) => {\n"
    "  if (!e.isTrusted || !(e.target instanceof Element) || !e.target.matches(open)) return;\n"
    "  const under = document.elementsFromPoint(e.clientX, e.clientY).find((at) => !at.matches(open));\n"
    "  const control = under ? under.closest('.fires-cues') : null;\n"
    "  if (!control || control.disabled) return;\n"
    "  control.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, view: window,\n"
    "                                                 clientX: e.clientX, clientY: e.clientY}));\n"
    "}, true);";

void keep_overlay_press_rule() { (void)reactive::eval(std::string(overlay_press_script)); }

}  // namespace shared_ui::components
