#pragma once
// The page-side interpreter script (reactive/page/interpreter.js): it defines `Interpreter`
// (applies edit batches, reports events, answers element queries) and `NativeInterpreter`
// (adds the window transport). The shell and the web remote put it into their pages.
#include <string_view>

namespace reactive {

std::string_view interpreter_script();

}  // namespace reactive
