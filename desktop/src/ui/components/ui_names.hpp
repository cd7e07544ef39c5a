#pragma once

// The names the desk's components and windows write without their namespace: the UI framework's
// element builder, child component and node, the engine's state stores and the shared controls.
// They are declared once in tolvane::ui, so every component's and window's namespace below it sees
// them; a source that includes this declares none of them again. UI sources only: the engine and
// the shared controls never include it.

#include "reactive/component.hpp"
#include "reactive/element.hpp"

namespace tolvane::engine::state {}
namespace shared_ui::components {}

namespace tolvane::ui {

namespace state = engine::state;
namespace controls = shared_ui::components;
using reactive::component;
using reactive::el;
using reactive::VNode;

}  // namespace tolvane::ui
