#pragma once
// Scripts handed to a page as a function body and its values. WebKit keeps every script text it
// has compiled in its code cache, up to some two thousand texts of several kilobytes each in
// memory, so a script sent again and again with other values in its text (a query's id, a row to
// scroll to) grows the page by the texts it has seen. A body that does not change is compiled
// once, whatever values it is called with.
#include <string>
#include <string_view>
#include <vector>

namespace webview_shell {

// One named argument of a script function; the page receives its value as a string.
struct ScriptArgument {
    std::string_view name;
    std::string value;
};

// The call as script text, for pages that take text only: an async function of the arguments'
// names, called with their values as string literals.
std::string function_call_script(std::string_view body, const std::vector<ScriptArgument>& arguments);

// The text as a double-quoted JavaScript string literal.
std::string js_string_literal(std::string_view text);

}  // namespace webview_shell
