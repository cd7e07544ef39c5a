/*
 * Builds a quoted JSON string at the end of the caller's buffer, decoding the input one UTF-8
 * character at a time so that broken bytes are replaced instead of passed on.
 */
#include "engine/json_text.hpp"

#include "core/utf8.hpp"

namespace tolvane::engine {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    while (!text.empty()) {
        char32_t c = 0;
        auto n = core::utf8_decode(text, c);
        if (n == 0) {
            core::utf8_append(out, U'\uFFFD');
            // Dropping a single byte lets decoding resume at the very next one, so a good
            // character after a bad byte survives.
            text.remove_prefix(1);
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.append(text.substr(0, n));
                }
        }
        text.remove_prefix(n);
    }
    out.push_back('"');
}

}  // namespace tolvane::engine
