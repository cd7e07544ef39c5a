/*
 * Makes text fit for a single log line, either by quoting it with escapes or by cutting it and
 * stating its full size.
 */
#include "core/debug_quote.hpp"

#include <fmt/core.h>

#include "core/utf8.hpp"

namespace core {

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    while (!text.empty()) {
        char32_t cp = 0;
        const std::size_t n = core::utf8_decode(text, cp);
        // Zero means no character could be decoded here. One byte is dropped and marked as U+FFFD,
        // so the loop always advances and decoding resumes at the next byte.
        if (n == 0) {
            out += "\\u{fffd}";
            text.remove_prefix(1);
            continue;
        }
        switch (cp) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                } else {
                    out.append(text.substr(0, n));
                }
        }
        text.remove_prefix(n);
    }
    out.push_back('"');
    return out;
}

// max_bytes bounds the excerpt alone; the ellipsis and the size note come on top.
std::string log_excerpt(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    return fmt::format("{}\u2026 ({} bytes in all)", core::utf8_prefix(text, max_bytes), text.size());
}

}  // namespace core
