/*
 * Cuts an over-long text at a character boundary, keeping room for the mark.
 */
#include "utility/shown_text.hpp"

#include <string_view>

#include "core/utf8.hpp"

namespace shared_ui::utility {

std::string shown_text(std::string_view text, std::size_t max_bytes) {
    if (!is_cut(text, max_bytes)) return std::string(text);
    static constexpr std::string_view mark = "\u2026";
    // A 4096-byte bound leaves 4093 bytes for text.
    std::string out(core::utf8_prefix(text, max_bytes > mark.size() ? max_bytes - mark.size() : 0));
    out += mark;
    return out;
}

}  // namespace shared_ui::utility
