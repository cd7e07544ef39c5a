#pragma once
// Matching a text against a template with at most one placeholder "{}": the control track editor
// finds which of its command templates a command text follows, and the value in the placeholder.
// Pure functions, any thread.
#include <optional>
#include <string>
#include <string_view>

namespace shared_ui::utility {

// What stands in the template's first "{}" (possibly empty), or none when the candidate does not
// follow the template. White space (Unicode) at the candidate's start is ignored; at its end it
// is ignored only by a template without a placeholder, otherwise the template's tail must match
// it. A second "{}" is literal text. Comparisons are byte for byte, case included.
std::optional<std::string> match_text_template(std::string_view template_text, std::string_view candidate);

}  // namespace shared_ui::utility
