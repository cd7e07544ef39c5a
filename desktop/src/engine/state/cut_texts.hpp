#pragma once
// What of an opened show the desk can only show cut: names and cue texts longer than the shown
// bounds (shared_ui::utility::shown_text). The file keeps them whole and so does the store; the
// operator is told once per opened show, with one notice that counts what is cut.
#include <optional>
#include <string>

#include "engine/project/project.hpp"

namespace tolvane::engine::state {

// "Some texts of this show are too long to show whole: 1 cue name, 2 cue texts. …", or none when
// everything shows whole.
std::optional<std::string> cut_texts_notice(const project::Project& project);

}  // namespace tolvane::engine::state
