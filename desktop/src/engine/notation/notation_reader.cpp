#include "engine/notation/notation_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/notation/field_scan.hpp"
#include "engine/notation/notation_writer.hpp"
#include "engine/notation/utf8.hpp"

namespace tolvane::engine::notation {

namespace {

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_continue(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string describe(const ReadError& error) {
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.message;
}

NotationReader::NotationReader(std::string_view text, std::size_t from, std::size_t line_start, std::size_t line,
                               std::size_t depth)
    : text_(text), pos_(from), token_(from), depth_(depth), line_start_(line_start), first_line_(line) {
    for (std::size_t at = from; at < text_.size();) {
        const auto d = decode_utf8(text_, at);
        if (d.length == 0) {
            token_ = at;
            fail("text is not valid UTF-8");
            return;
        }
        at += d.length;
    }
}

bool NotationReader::fail(std::string message) {
    if (error_) return false;
    ReadError e;
    e.message = std::move(message);
    e.line = first_line_;
    for (std::size_t i = line_start_; i < token_ && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++e.line;
            e.column = 1;
        } else {
            ++e.column;
        }
    }
    error_ = std::move(e);
    return false;
}

bool NotationReader::skip_space() {
    if (error_) return false;
    while (!at_end()) {
        const char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++pos_;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            const auto d = decode_utf8(text_, pos_);
            if (d.length != 0 && is_wide_space(d.code_point)) {
                pos_ += d.length;
                continue;
            }
            return true;
        }
        if (c != '/' || pos_ + 1 >= text_.size()) return true;
        const char next = text_[pos_ + 1];
        if (next == '/') {
            while (!at_end() && text_[pos_] != '\n') ++pos_;
        } else if (next == '*') {
            token_ = pos_;
            const std::size_t end = block_comment_end(text_, pos_);
            if (end == std::string_view::npos) return fail("unclosed block comment");
            pos_ = end;
        } else {
            return true;
        }
    }
    return true;
}

bool NotationReader::expect(char c, const char* what) {
    if (!skip_space()) return false;
    token_ = pos_;
    if (peek() != c || at_end()) return fail(std::string("expected ") + what);
    ++pos_;
    return true;
}

bool NotationReader::enter() {
    if (depth_ >= nesting_limit) return fail("nesting deeper than 128 levels");
    ++depth_;
    return true;
}

bool NotationReader::read_identifier(std::string_view& out) {
    if (!is_ident_start(peek()) || at_end()) return false;
    const std::size_t start = pos_;
    while (!at_end() && is_ident_continue(text_[pos_])) ++pos_;
    out = text_.substr(start, pos_ - start);
    return true;
}

bool NotationReader::open_record(std::string_view name) {
    if (!skip_space()) return false;
    token_ = pos_;
    std::string_view word;
    if (read_identifier(word) && word != name) {
        return fail(name.empty() ? std::string("unexpected record name")
                                 : "wrong record name, expected " + std::string(name));
    }
    return expect('(', "'('") && enter();
}

bool NotationReader::open_list() { return expect('[', "'['") && enter(); }

NotationReader::Next NotationReader::next_key(std::string_view& key) {
    if (!skip_space()) return Next::Fault;
    if (peek() == ')' && !at_end()) return Next::End;
    token_ = pos_;
    if (!read_identifier(key)) {
        fail(at_end() ? "unexpected end of text, expected ')'" : "expected a field name or ')'");
        return Next::Fault;
    }
    return expect(':', "':' after the field name") ? Next::Item : Next::Fault;
}

NotationReader::Next NotationReader::next_element() {
    if (!skip_space()) return Next::Fault;
    if (peek() == ']' && !at_end()) return Next::End;
    return Next::Item;
}

bool NotationReader::after_item(char closing) {
    if (!skip_space()) return false;
    token_ = pos_;
    if (!at_end() && peek() == ',') {
        ++pos_;
        return true;
    }
    if (!at_end() && peek() == closing) return true;
    return fail(std::string(at_end() ? "unexpected end of text, expected ',' or '" : "expected ',' or '") + closing +
                "'");
}

bool NotationReader::close(char closing) {
    if (!expect(closing, closing == ')' ? "')'" : closing == ']' ? "']'" : "'}'")) return false;
    leave();
    return true;
}

bool NotationReader::read_bool(bool& out) {
    if (!skip_space()) return false;
    token_ = pos_;
    std::string_view word;
    if (read_identifier(word)) {
        if (word == "true") return out = true, true;
        if (word == "false") return out = false, true;
    }
    return fail("expected true or false");
}

bool NotationReader::number_token(std::string_view& out, bool allow_fraction) {
    if (!skip_space()) return false;
    token_ = pos_;
    const std::size_t start = pos_;
    if (peek() == '-' && !at_end()) ++pos_;
    if (allow_fraction && pos_ == start && text_.substr(pos_, 4) == "+inf") ++pos_;
    if (allow_fraction && (text_.substr(pos_, 3) == "inf" || text_.substr(pos_, 3) == "NaN")) {
        pos_ += 3;
    } else {
        if (!is_digit(peek()) || at_end()) return fail(allow_fraction ? "expected a number" : "expected an integer");
        while (!at_end() && is_digit(text_[pos_])) ++pos_;
        if (allow_fraction && peek() == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
            ++pos_;
            while (!at_end() && is_digit(text_[pos_])) ++pos_;
        }
        if (allow_fraction && (peek() == 'e' || peek() == 'E') && !at_end()) {
            ++pos_;
            if (peek() == '-' || peek() == '+') ++pos_;
            if (!is_digit(peek()) || at_end()) return fail("malformed exponent");
            while (!at_end() && is_digit(text_[pos_])) ++pos_;
        }
    }
    if (!at_end() && (is_ident_continue(peek()) || peek() == '.')) {
        return fail(allow_fraction ? "malformed number" : "expected an integer");
    }
    out = text_.substr(start, pos_ - start);
    return true;
}

bool NotationReader::read_unsigned(std::uint64_t& out, std::uint64_t max) {
    std::string_view token;
    if (!number_token(token, false)) return false;
    if (token.front() == '-') return fail("negative value for an unsigned integer");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || end != token.data() + token.size() || value > max) return fail("integer out of range");
    out = value;
    return true;
}

bool NotationReader::read_u16(std::uint16_t& out) {
    std::uint64_t value = 0;
    if (!read_unsigned(value, std::numeric_limits<std::uint16_t>::max())) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool NotationReader::read_u32(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!read_unsigned(value, std::numeric_limits<std::uint32_t>::max())) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool NotationReader::read_i64(std::int64_t& out) {
    std::string_view token;
    if (!number_token(token, false)) return false;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || end != token.data() + token.size()) return fail("integer out of range");
    out = value;
    return true;
}

bool NotationReader::read_f64(double& out) {
    std::string_view token;
    if (!number_token(token, true)) return false;
    const bool negative = token.front() == '-';
    const auto magnitude = negative || token.front() == '+' ? token.substr(1) : token;
    if (magnitude == "inf") {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (magnitude == "NaN") {
        out = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        return true;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || end != token.data() + token.size()) return fail("number out of range");
    out = value;
    return true;
}

bool NotationReader::read_f32(float& out) {
    double value = 0;
    if (!read_f64(value)) return false;
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return fail("number out of range");
    }
    out = static_cast<float>(value);
    return true;
}

bool NotationReader::begin_optional(bool& present) {
    if (!skip_space()) return false;
    token_ = pos_;
    std::string_view word;
    if (!read_identifier(word) || (word != "None" && word != "Some")) return fail("expected None or Some(...)");
    present = word == "Some";
    if (!present) return true;
    return expect('(', "'(' after Some") && enter();
}

bool NotationReader::read_optional_f64(std::optional<double>& out) {
    bool present = false;
    if (!begin_optional(present)) return false;
    if (!present) {
        out.reset();
        return true;
    }
    double value = 0;
    if (!read_f64(value) || !end_some()) return false;
    out = value;
    return true;
}

bool NotationReader::read_optional_string(std::optional<std::string>& out) {
    bool present = false;
    if (!begin_optional(present)) return false;
    if (!present) {
        out.reset();
        return true;
    }
    std::string value;
    if (!read_string(value) || !end_some()) return false;
    out = std::move(value);
    return true;
}

bool NotationReader::read_i64_pair(std::int64_t& first, std::int64_t& second) {
    if (!expect('(', "'('") || !enter()) return false;
    if (!read_i64(first) || !expect(',', "','") || !read_i64(second)) return false;
    if (!skip_space()) return false;
    if (peek() == ',' && !at_end()) ++pos_;
    return close(')');
}

bool NotationReader::read_string(std::string& out) {
    if (!skip_space()) return false;
    token_ = pos_;
    if (peek() != '"' || at_end()) return fail("expected a string");
    ++pos_;
    out.clear();
    for (;;) {
        if (at_end()) return fail("unclosed string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c != '\\') {
            const std::size_t start = pos_;
            while (!at_end() && text_[pos_] != '"' && text_[pos_] != '\\') ++pos_;
            out.append(text_.substr(start, pos_ - start));
            continue;
        }
        token_ = pos_;
        if (pos_ + 1 >= text_.size()) return fail("unclosed string");
        const char kind = text_[pos_ + 1];
        pos_ += 2;
        switch (kind) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case 'u': {
                if (peek() != '{') return fail("malformed unicode escape");
                ++pos_;
                char32_t cp = 0;
                std::size_t digits = 0;
                while (!at_end() && hex_value(text_[pos_]) >= 0 && digits < 6) {
                    cp = cp * 16 + static_cast<char32_t>(hex_value(text_[pos_]));
                    ++pos_, ++digits;
                }
                if (digits == 0 || peek() != '}' || at_end()) return fail("malformed unicode escape");
                ++pos_;
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("invalid unicode escape");
                append_utf8(out, cp);
                break;
            }
            default: return fail("unknown escape");
        }
    }
}

bool NotationReader::read_path(std::filesystem::path& out) {
    std::string text;
    if (!read_string(text)) return false;
    out = std::filesystem::path(std::move(text));
    return true;
}

bool NotationReader::read_path_list(std::vector<std::filesystem::path>& out) {
    out.clear();
    return read_list([&] {
        std::filesystem::path path;
        if (!read_path(path)) return false;
        out.push_back(std::move(path));
        return true;
    });
}

bool NotationReader::read_optional_path(std::optional<std::filesystem::path>& out) {
    if (!skip_space()) return false;
    token_ = pos_;
    std::string_view word;
    if (!read_identifier(word) || (word != "None" && word != "Some")) return fail("expected None or Some(...)");
    if (word == "None") {
        out.reset();
        return true;
    }
    std::filesystem::path path;
    if (!expect('(', "'(' after Some") || !enter() || !read_path(path) || !close(')')) return false;
    out = std::move(path);
    return true;
}

bool NotationReader::read_duration(core::Duration& out) {
    std::optional<std::uint64_t> secs;
    std::optional<std::uint32_t> nanos;
    const bool read = read_record("Duration", [&](std::string_view key) {
        if (key == "secs") {
            if (secs) return fail("repeated field secs");
            std::uint64_t value = 0;
            if (!read_u64(value)) return false;
            secs = value;
            return true;
        }
        if (key == "nanos") {
            if (nanos) return fail("repeated field nanos");
            std::uint32_t value = 0;
            if (!read_u32(value)) return false;
            nanos = value;
            return true;
        }
        return fail("unexpected field in a duration");
    });
    if (!read) return false;
    if (!secs || !nanos) return fail("a duration needs secs and nanos");
    const std::uint64_t carry = *nanos / core::Duration::nanos_per_sec;
    if (*secs > std::numeric_limits<std::uint64_t>::max() - carry) return fail("overflow deserializing Duration");
    out = core::Duration{*secs + carry, *nanos % core::Duration::nanos_per_sec};
    return true;
}

bool NotationReader::read_enum(std::span<const std::string_view> variants, std::size_t& index) {
    if (!skip_space()) return false;
    token_ = pos_;
    std::string_view word;
    if (!read_identifier(word)) return fail("expected a variant name");
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == word) {
            index = i;
            return true;
        }
    }
    return fail("unknown variant");
}

bool NotationReader::skip_char_literal() {
    ++pos_;  // the opening quote
    if (at_end()) return fail("unclosed character literal");
    if (text_[pos_] == '\\') {
        ++pos_;
        if (peek() == 'u') {
            while (!at_end() && text_[pos_] != '}' && text_[pos_] != '\'') ++pos_;
            if (peek() == '}') ++pos_;
        } else if (!at_end()) {
            ++pos_;
        }
    } else {
        const auto d = decode_utf8(text_, pos_);
        pos_ += d.length == 0 ? 1 : d.length;
    }
    if (peek() != '\'' || at_end()) return fail("unclosed character literal");
    ++pos_;
    return true;
}

bool NotationReader::skip_bracketed(char closing, bool fields) {
    for (;;) {
        if (!skip_space()) return false;
        if (!at_end() && peek() == closing) {
            ++pos_;
            leave();
            return true;
        }
        if (closing == '}') {
            if (!skip_value() || !expect(':', "':' in a map") || !skip_value()) return false;
        } else if (fields && is_ident_start(peek())) {
            const std::size_t start = pos_;
            std::string_view word;
            read_identifier(word);
            if (!skip_space()) return false;
            if (peek() == ':' && !at_end()) {
                ++pos_;
                if (!skip_value()) return false;
            } else {
                pos_ = start;
                if (!skip_value()) return false;
            }
        } else if (!skip_value()) {
            return false;
        }
        if (!after_item(closing)) return false;
    }
}

bool NotationReader::skip_value() {
    if (!skip_space()) return false;
    token_ = pos_;
    if (at_end()) return fail("unexpected end of text, expected a value");
    const char c = peek();
    if (c == '"') {
        std::string ignored;
        return read_string(ignored);
    }
    if (c == '\'') return skip_char_literal();
    if (c == '(' || c == '[' || c == '{') {
        ++pos_;
        if (!enter()) return false;
        return skip_bracketed(c == '(' ? ')' : c == '[' ? ']' : '}', c == '(');
    }
    if (is_digit(c) || c == '-') {
        std::string_view ignored;
        return number_token(ignored, true);
    }
    std::string_view word;
    if (!read_identifier(word)) return fail("expected a value");
    const std::size_t after_word = pos_;
    if (!skip_space()) return false;
    if (peek() == '(' && !at_end()) {
        ++pos_;
        if (!enter()) return false;
        return skip_bracketed(')', true);
    }
    // A bare word ends with it: what follows is read by whoever reads on.
    pos_ = after_word;
    return true;
}

bool NotationReader::read_raw_value(std::string_view& out) {
    if (!skip_space()) return false;
    const std::size_t start = pos_;
    if (!skip_value()) return false;
    out = text_.substr(start, pos_ - start);
    return true;
}

bool NotationReader::finish() {
    if (!skip_space()) return false;
    token_ = pos_;
    if (!at_end()) return fail("unexpected text after the record");
    return true;
}

bool NotationReader::finish_field() {
    if (!skip_space()) return false;
    token_ = pos_;
    if (!at_end()) return fail("expected ',' or ')'");
    return true;
}

}  // namespace tolvane::engine::notation
