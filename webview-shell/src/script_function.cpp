/*
 * Builds one JavaScript expression that calls an async function with string arguments. Argument
 * values go through the literal writer, while names and the body are inserted as given, so the
 * caller must supply valid JavaScript for those.
 */
#include "webview_shell/script_function.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace webview_shell {

std::string js_string_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t n = core::utf8_decode(text.substr(i), c);
        if (n == 0) {  // not UTF-8: keep the byte's value visible rather than passing it raw
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        i += n;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    core::utf8_append(out, c);
        }
    }
    return out + "\"";
}

std::string function_call_script(std::string_view body, const std::vector<ScriptArgument>& arguments) {
    std::string names;
    std::string values;
    for (const auto& argument : arguments) {
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += argument.name;
        values += js_string_literal(argument.value);
    }
    // The line break after the body keeps a trailing // comment in it from swallowing the closing
    // brace.
    return fmt::format("(async function({}) {{\n{}\n}})({});", names, body, values);
}

}  // namespace webview_shell
