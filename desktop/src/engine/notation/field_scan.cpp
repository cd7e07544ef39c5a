#include "engine/notation/field_scan.hpp"

#include <string>

#include "engine/notation/utf8.hpp"

namespace tolvane::engine::notation {

namespace {

constexpr std::size_t none = std::string_view::npos;

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_continue(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The indentation of the line starting at `start` when that line starts a field.
std::optional<std::size_t> field_line_indent(std::string_view text, std::size_t start) {
    std::size_t at = start;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || !is_ident_start(text[at])) return std::nullopt;
    const std::size_t indent = at - start;
    while (at < text.size() && is_ident_continue(text[at])) ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    return indent;
}

// Past the string whose quote stands at `at`; none when it does not close before the end of the
// text or before a line that starts a field no deeper than `indent`. The writer never breaks a
// line inside a string, so such a line is where the field after an unclosed string stands.
std::size_t skip_string(std::string_view text, std::size_t at, std::size_t indent) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        } else if (text[at] == '\n') {
            const auto field = field_line_indent(text, at + 1);
            if (field && *field <= indent) return none;
        }
    }
    return none;
}

// Past a character literal ('x', '\n', '\u{e9}') at `at`, or just past the quote when none stands
// there: a lone quote is no reason to call a value broken.
std::size_t skip_char(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '\\') {
        end += 2;
        while (end < text.size() && end < at + 12 && text[end] != '\'') ++end;
    } else if (end < text.size()) {
        const auto d = decode_utf8(text, end);
        end += d.length == 0 ? 1 : d.length;
    }
    return end < text.size() && text[end] == '\'' ? end + 1 : at + 1;
}

std::size_t line_start_of(std::string_view text, std::size_t at) {
    const auto newline = text.rfind('\n', at == 0 ? 0 : at - 1);
    return at == 0 || newline == none ? 0 : newline + 1;
}

// Where a broken value ends: before the next line that starts a field no deeper than its name.
std::size_t broken_value_end(std::string_view text, std::size_t name_at) {
    const std::size_t indent = name_at - line_start_of(text, name_at);
    for (auto newline = text.find('\n', name_at); newline != none; newline = text.find('\n', newline + 1)) {
        const auto field = field_line_indent(text, newline + 1);
        if (field && *field <= indent) return newline + 1;
    }
    return text.size();
}

bool closes(char open, char close) {
    return (open == '(' && close == ')') || (open == '[' && close == ']') || (open == '{' && close == '}');
}

}  // namespace

std::size_t block_comment_end(std::string_view text, std::size_t at) {
    std::size_t open = 1;
    for (at += 2; open > 0;) {
        if (at + 1 >= text.size()) return none;
        if (text[at] == '/' && text[at + 1] == '*') {
            ++open;
            at += 2;
        } else if (text[at] == '*' && text[at + 1] == '/') {
            --open;
            at += 2;
        } else {
            ++at;
        }
    }
    return at;
}

std::size_t skip_space_and_comments(std::string_view text, std::size_t at, bool* unclosed) {
    while (at < text.size()) {
        const char c = text[at];
        if (is_ascii_space(c)) {
            ++at;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const auto d = decode_utf8(text, at);
            if (d.length == 0 || !is_wide_space(d.code_point)) return at;
            at += d.length;
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
            at = text.find('\n', at);
            if (at == none) return text.size();
        } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
            at = block_comment_end(text, at);
            if (at == none) {
                if (unclosed) *unclosed = true;
                return text.size();
            }
        } else {
            return at;
        }
    }
    return text.size();
}

std::optional<std::string_view> field_name_at(std::string_view text, std::size_t at, std::size_t& value) {
    if (at >= text.size() || !is_ident_start(text[at])) return std::nullopt;
    std::size_t end = at;
    while (end < text.size() && is_ident_continue(text[end])) ++end;
    const std::size_t colon = skip_space_and_comments(text, end);
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;
    value = colon + 1;
    return text.substr(at, end - at);
}

ValueExtent value_extent(std::string_view text, std::size_t name_at, std::size_t from) {
    std::string open;  // the brackets not yet closed, innermost last
    const std::size_t indent = name_at - line_start_of(text, name_at);
    const auto broken = [&] { return ValueExtent{broken_value_end(text, name_at), ValueEnd::Broken}; };
    for (std::size_t at = from; at < text.size();) {
        const char c = text[at];
        switch (c) {
            case '"':
                at = skip_string(text, at, indent);
                if (at == none) return broken();
                continue;
            case '\'':
                at = skip_char(text, at);
                continue;
            case '/':
                if (at + 1 < text.size() && text[at + 1] == '/') {
                    at = text.find('\n', at);
                    if (at == none) at = text.size();
                    continue;
                }
                if (at + 1 < text.size() && text[at + 1] == '*') {
                    at = block_comment_end(text, at);
                    if (at == none) return broken();
                    continue;
                }
                break;
            case '(':
            case '[':
            case '{':
                open.push_back(c);
                break;
            case ')':
            case ']':
            case '}':
                if (open.empty()) {
                    if (c == ')') return {at, ValueEnd::Close};
                    return broken();
                }
                if (!closes(open.back(), c)) return broken();
                open.pop_back();
                break;
            case ',':
                if (open.empty()) return {at, ValueEnd::Comma};
                break;
            case '\n':
                if (open.empty() && field_line_indent(text, at + 1)) return {at, ValueEnd::NextField};
                break;
            default:
                break;
        }
        ++at;
    }
    if (!open.empty()) return broken();
    // The record's ')' never came: the text is cut off in this value, or the value took that ')'
    // for its own (a bracket of its own lost); the field after it stands where a broken one would.
    return {broken_value_end(text, name_at), ValueEnd::TextEnd};
}

std::size_t next_field_line(std::string_view text, std::size_t at) {
    for (auto newline = text.find('\n', at); newline != none; newline = text.find('\n', newline + 1)) {
        if (field_line_indent(text, newline + 1)) return newline + 1;
    }
    return text.size();
}

}  // namespace tolvane::engine::notation
