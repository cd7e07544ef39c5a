#include "core/debug_quote.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "core/utf8.hpp"

namespace core {
namespace {

// The escape of a control character, or nothing for a character that is written as it is.
// Quotes and backslashes are the caller's: a literal needs them escaped, an excerpt does not.
bool append_control_escape(std::string& out, char32_t cp) {
    switch (cp) {
        case U'\n': out += "\\n"; return true;
        case U'\r': out += "\\r"; return true;
        case U'\t': out += "\\t"; return true;
        case U'\0': out += "\\0"; return true;
        default: break;
    }
    // C0, DEL and C1 (U+0085 is a line break to some readers), and the Unicode line and paragraph
    // separators: none of them may end or rewrite a log line.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        return true;
    }
    return false;
}

constexpr std::string_view invalid_escape = "\\u{fffd}";

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    while (!text.empty()) {
        char32_t cp = 0;
        const std::size_t n = core::utf8_decode(text, cp);
        if (n == 0) {
            out += invalid_escape;
            text.remove_prefix(1);
            continue;
        }
        if (cp == U'"') out += "\\\"";
        else if (cp == U'\\') out += "\\\\";
        else if (!append_control_escape(out, cp)) out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    out.push_back('"');
    return out;
}

std::string log_excerpt(std::string_view text, std::size_t max_bytes) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes));
    std::string_view rest = text;
    std::string piece;
    while (!rest.empty()) {
        char32_t cp = 0;
        std::size_t n = core::utf8_decode(rest, cp);
        piece.clear();
        if (n == 0) {
            piece = invalid_escape;
            n = 1;
        } else if (!append_control_escape(piece, cp)) {
            piece = rest.substr(0, n);
        }
        // A character or an escape is written whole or not at all.
        if (out.size() + piece.size() > max_bytes) break;
        out += piece;
        rest.remove_prefix(n);
    }
    if (rest.empty()) return out;
    out += fmt::format("\u2026 ({} bytes in all)", text.size());
    return out;
}

}  // namespace core
