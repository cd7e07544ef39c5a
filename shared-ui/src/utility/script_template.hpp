#pragma once
// Page scripts are written out in full with numbered slots "{0}".."{9}" for the values a
// component inserts (already quoted by the caller: JSON string literals, single-quoted strings,
// true/false). Every other brace belongs to the script, so its text reads as it runs.
#include <initializer_list>
#include <string>
#include <string_view>

namespace shared_ui::utility {

// The template with each "{n}" replaced by values[n]; a slot without a value stays as it is.
std::string fill_script(std::string_view script, std::initializer_list<std::string_view> values);

}  // namespace shared_ui::utility
