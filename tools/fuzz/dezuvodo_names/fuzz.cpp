// File names and folder paths of DeZuVodo uploads arrive percent-encoded from the network and
// end up joined onto the upload folder. What the rules keep must stay inside it: a kept name has
// no separator, no ':' and no leading '.'; a kept path is relative, and no piece is empty,
// "."-edged, a root or holds a separator.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/text_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::server;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const auto text = percent_decode(raw);
    if (text.size() > raw.size()) __builtin_trap();
    if (auto name = accepted_file_name(text)) {
        if (name->empty() || name->front() == '.' || name->find_first_of("/\\:") != std::string::npos) __builtin_trap();
    }
    if (auto path = split_relative_path(text)) {
        if (path->empty() || path->is_absolute() || path->has_root_path()) __builtin_trap();
        for (const auto& piece : *path) {
            const auto s = piece.string();
            if (s.empty() || s.front() == '.' || s.back() == '.' || s.find_first_of("/\\:") != std::string::npos)
                __builtin_trap();
        }
    }
    return 0;
}
