#pragma once
// The control strip under the EQ graph: the whole-EQ switch, remove-all, and the selected band's
// type, frequency, gain, Q, cut kind, slope, switch and remove controls (those that apply to its
// type), or a help text while no band is selected. UI thread only.
#include <cstddef>
#include <optional>

#include "engine/eq.hpp"
#include "reactive/virtual_dom.hpp"
#include "ui/components/eq_editor/eq_input.hpp"

namespace tolvane::ui::components::eq_editor {

// `selected` is already known to lie inside the band list.
reactive::VNode eq_strip(const Links& links, const engine::Equalizer& eq, std::optional<std::size_t> selected);

}  // namespace tolvane::ui::components::eq_editor
