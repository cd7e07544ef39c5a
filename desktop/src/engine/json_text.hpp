#pragma once
// Writing JSON strings: shared by the remote server's replies and the bodies a project send
// posts to another desk. Any thread.
#include <string>
#include <string_view>

namespace tolvane::engine {

// Appends `text` as a JSON string (quote, backslash and control characters escaped; other
// characters as UTF-8, invalid sequences as U+FFFD).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tolvane::engine
