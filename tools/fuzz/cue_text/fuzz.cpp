// Cue texts come from project files, the remote and pasted text, and the sanitised form is set as
// a page's inner HTML. Whatever the input, the output may hold only the allowed tags, with only a
// "color" and a "style" attribute on opening tags, each double-quoted and free of anything that
// could end the value or open a URL, an expression or a further declaration outside the rules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utility/cue_text_format.hpp"

namespace {

bool is_written_tag(std::string_view name) {
    static constexpr std::array<std::string_view, 13> written = {"b",  "i",  "u",   "p",    "br",   "em",    "ul",
                                                                 "ol", "li", "div", "span", "font", "strong"};
    for (std::string_view w : written)
        if (w == name) return true;
    return false;
}

bool value_is_clean(std::string_view value, bool style) {
    for (char c : value) {
        if (c == '"' || c == '<' || c == '>' || c == '\'' || c == '&' || c == '\\' || c == '/' || c == '!')
            return false;
        if (!style && (c == ':' || c == ';')) return false;
    }
    return value.find("url(") == std::string_view::npos && value.find("expression(") == std::string_view::npos;
}

// Checks every "<" of the output: a written tag, its attributes and its ">".
void check_output(std::string_view out) {
    for (std::size_t at = out.find('<'); at != std::string_view::npos; at = out.find('<', at + 1)) {
        std::size_t i = at + 1;
        const bool closing = i < out.size() && out[i] == '/';
        if (closing) ++i;
        const std::size_t name_start = i;
        while (i < out.size() && ((out[i] >= 'a' && out[i] <= 'z') || (out[i] >= '0' && out[i] <= '9'))) ++i;
        if (!is_written_tag(out.substr(name_start, i - name_start))) __builtin_trap();
        int attributes = 0;
        while (i < out.size() && out[i] == ' ') {
            if (closing) __builtin_trap();
            const std::string_view rest = out.substr(i);
            bool style = false;
            if (rest.starts_with(" color=\"") && attributes == 0) {
                i += 8;
            } else if (rest.starts_with(" style=\"")) {
                i += 8;
                style = true;
            } else {
                __builtin_trap();
            }
            const std::size_t end = out.find('"', i);
            if (end == std::string_view::npos) __builtin_trap();
            const std::string_view value = out.substr(i, end - i);
            if (!value_is_clean(value, style)) __builtin_trap();
            if (!style && !shared_ui::utility::is_safe_css_value(value)) __builtin_trap();
            i = end + 1;
            ++attributes;
            if (style) break;  // the style attribute is always the last one
        }
        if (i >= out.size() || out[i] != '>') __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared_ui::utility;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string normalized = normalize_cue_html(text);
    check_output(normalized);
    check_output(cue_text_display_html(text));
    (void)cue_text_is_empty(text);
    (void)looks_like_html(text);
    return 0;
}
