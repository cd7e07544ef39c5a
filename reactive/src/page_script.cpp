#include "reactive/page_script.hpp"

namespace reactive {
namespace embedded {
extern const std::string_view page_script[1];  // generated from page/interpreter.js
}

std::string_view interpreter_script() { return embedded::page_script[0]; }

}  // namespace reactive
