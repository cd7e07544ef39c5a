/*
 * Builds the notation's text in one growing string while a stack of open records and lists decides
 * where separators, line breaks and indentation go. A field passes through begin_field and an
 * element through begin_element; both check the innermost open frame, let begin_item write the
 * separator, and leave the value's text to the caller. Opening pushes a frame and closing pops it,
 * so calls must be balanced and nested. The first failure is kept in error_ and makes later calls
 * do nothing. result() gives the text only when there is no error and no frame is open.
 */
#include "engine/notation/notation_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/notation/utf8.hpp"

namespace tolvane::engine::notation {

namespace {

constexpr std::string_view line_break = "\r\n";
constexpr std::string_view indent_unit = "    ";

struct Range {
    char32_t first;
    char32_t last;
};

// Characters written as \u{...}: control and format characters, separators that break lines,
// private-use and non-characters, and combining marks (which would otherwise attach to the
// quote or the previous character when the text is shown). Everything else is written as it is.
constexpr Range escaped_ranges[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0591, 0x05BD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x180E, 0x180E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x20D0, 0x20FF}, {0xD800, 0xF8FF}, {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF},
    {0xF0000, 0x10FFFF},
};

// Leaves at the first range that begins beyond cp, so the table must stay in ascending order
// without overlaps. For 'A' (0x41) the first range ends too early and the second begins at 0x7F,
// which answers false after two steps.
bool needs_unicode_escape(char32_t cp) {
    for (const auto& r : escaped_ranges) {
        if (cp < r.first) return false;
        if (cp <= r.last) return true;
    }
    return false;
}

void append_unicode_escape(std::string& out, char32_t cp) {
    char digits[8];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), static_cast<std::uint32_t>(cp), 16);
    (void)ec;
    out += "\\u{";
    out.append(digits, end);
    out += '}';
}

void append_unsigned(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the result code needs no check.
    char digits[24];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)ec;
    out.append(digits, end);
}

}  // namespace

namespace {

// Kept generic so that a float is converted as a float: 0.1f gives "0.1", while the same value
// widened to double first would give 0.10000000149011612.
template <class Float>
void append_float_text_of(std::string& out, Float value) {
    if (std::isnan(value)) {
        // A comparison with zero is false for NaN, so the sign has to come from the sign bit.
        out += std::signbit(value) ? "-NaN" : "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Fixed notation without a precision is the shortest text that reads back exactly; the
    // largest doubles take a little over 300 digits.
    char digits[400];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed);
    (void)ec;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));
    out += text;
    // A whole number comes out of to_chars without a point: 3 becomes "3.0" and negative zero
    // "-0.0", while 0.5 is left as it is.
    if (text.find('.') == std::string_view::npos) out += ".0";
}

void append_signed(std::string& out, std::int64_t value) {
    if (value < 0) {
        out += '-';
        // Negates in unsigned arithmetic because the lowest value has no positive counterpart in
        // 64 signed bits: for -9223372036854775808 the subtraction wraps to 9223372036854775808,
        // which is the digits wanted.
        append_unsigned(out, 0 - static_cast<std::uint64_t>(value));
    } else {
        append_unsigned(out, static_cast<std::uint64_t>(value));
    }
}

}  // namespace

void append_float_text(std::string& out, double value) { append_float_text_of(out, value); }
void append_float_text(std::string& out, float value) { append_float_text_of(out, value); }

bool append_quoted_string(std::string& out, std::string_view value) {
    out += '"';
    for (std::size_t at = 0; at < value.size();) {
        const auto d = decode_utf8(value, at);
        // Length 0 must end the loop here, since the position would not advance. The opening quote
        // and the characters before the fault stay in out, so the caller has to discard it.
        if (d.length == 0) return false;
        switch (d.code_point) {
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            case U'\'': out += "\\'"; break;
            case U'\t': out += "\\t"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (needs_unicode_escape(d.code_point)) {
                    append_unicode_escape(out, d.code_point);
                } else {
                    out += value.substr(at, d.length);
                }
        }
        at += d.length;
    }
    out += '"';
    return true;
}

// Callers may still append a value after a failure, so out_ is not guaranteed to stay empty;
// result() therefore looks at error_ and not at the text.
void NotationWriter::fail(std::string message) {
    if (!error_) error_ = WriteError{std::move(message)};
    out_.clear();
}

void NotationWriter::indent(std::size_t level) {
    for (std::size_t i = 0; i < level; ++i) out_ += indent_unit;
}

// Writes the separator before an item rather than after it, because the item before cannot know
// whether another follows. In the compact form two fields give "(a:1,b:2)"; the comma after the
// last item, used in the multi-line form, is left to close(). With no open frame the item is the
// top record and gets no separator.
void NotationWriter::begin_item() {
    if (stack_.empty()) return;
    auto& top = stack_.back();
    if (form_ == Form::MultiLine) {
        if (top.has_item) out_ += ',';
        out_ += line_break;
        indent(stack_.size());
    } else if (top.has_item) {
        out_ += ',';
    }
    top.has_item = true;
}

// The key is written as given, without quoting or checking. A failure is visible only through
// ok(), which a caller must ask before it pushes a frame.
void NotationWriter::begin_field(std::string_view key) {
    if (stack_.empty() || stack_.back().frame != Frame::Record) {
        fail("a field outside a record");
        return;
    }
    begin_item();
    out_ += key;
    out_ += form_ == Form::MultiLine ? ": " : ":";
}

void NotationWriter::open(Frame frame, char opening) {
    // Tested before the push, so 128 frames may be open at once and the 129th is refused.
    if (stack_.size() >= nesting_limit) {
        fail("nesting deeper than 128 levels");
        return;
    }
    out_ += opening;
    stack_.push_back({frame, false});
}

void NotationWriter::close(Frame frame, char closing) {
    if (!ok()) return;
    if (stack_.empty() || stack_.back().frame != frame) {
        fail("unbalanced record or list");
        return;
    }
    const bool had_items = stack_.back().has_item;
    const bool commented = stack_.back().commented;
    // Popped before indenting, so that the closing bracket stands at the level of the line that
    // opened the frame. An empty frame gets no line break and closes as "()" or "[]".
    stack_.pop_back();
    if (had_items && form_ == Form::MultiLine) {
        out_ += ',';
        out_ += line_break;
        indent(stack_.size());
    } else if (commented) {
        // The comment lines already wrote the last item's comma, so only the line break is due.
        // Without it the bracket would become part of a closing "//" comment.
        out_ += line_break;
        indent(stack_.size());
    }
    out_ += closing;
}

void NotationWriter::begin_record() {
    if (!ok()) return;
    // Without a key a record may stand at the top or in a list; directly inside a record it would
    // be a value without a name.
    if (!stack_.empty() && stack_.back().frame != Frame::List) {
        fail("a record inside a record needs a key");
        return;
    }
    begin_item();
    open(Frame::Record, '(');
}

void NotationWriter::begin_record(std::string_view key) {
    if (!ok()) return;
    begin_field(key);
    if (ok()) open(Frame::Record, '(');
}

void NotationWriter::end_record() { close(Frame::Record, ')'); }

void NotationWriter::begin_list(std::string_view key) {
    if (!ok()) return;
    begin_field(key);
    if (ok()) open(Frame::List, '[');
}

void NotationWriter::end_list() { close(Frame::List, ']'); }

void NotationWriter::field_bool(std::string_view key, bool value) {
    if (!ok()) return;
    begin_field(key);
    out_ += value ? "true" : "false";
}

void NotationWriter::field_u64(std::string_view key, std::uint64_t value) {
    if (!ok()) return;
    begin_field(key);
    append_unsigned(out_, value);
}

void NotationWriter::field_i64(std::string_view key, std::int64_t value) {
    if (!ok()) return;
    begin_field(key);
    append_signed(out_, value);
}

void NotationWriter::field_f64(std::string_view key, double value) {
    if (!ok()) return;
    begin_field(key);
    append_float_text(out_, value);
}

void NotationWriter::field_f32(std::string_view key, float value) {
    if (!ok()) return;
    begin_field(key);
    append_float_text(out_, value);
}

// False tells the caller to write nothing more, whether None was written or an earlier error
// stands. After true the caller must write the value and call end_optional().
bool NotationWriter::begin_optional(std::string_view key, bool has_value) {
    if (!ok()) return false;
    begin_field(key);
    if (!has_value) {
        out_ += "None";
        return false;
    }
    out_ += "Some(";
    return true;
}

// A value that failed to write leaves the field open: the writer's text is dropped anyway.
void NotationWriter::end_optional() {
    if (ok()) out_ += ')';
}

void NotationWriter::field_optional_f64(std::string_view key, std::optional<double> value) {
    if (!begin_optional(key, value.has_value())) return;
    append_float_text(out_, *value);
    end_optional();
}

void NotationWriter::field_i64_pair(std::string_view key, std::int64_t first, std::int64_t second) {
    if (!ok()) return;
    begin_field(key);
    out_ += '(';
    append_signed(out_, first);
    out_ += ',';
    append_signed(out_, second);
    out_ += ')';
}

void NotationWriter::field_optional_string(std::string_view key, const std::optional<std::string>& value) {
    if (!begin_optional(key, value.has_value())) return;
    if (!append_quoted_string(out_, *value)) fail("string contains invalid UTF-8 characters");
    end_optional();
}

void NotationWriter::field_string(std::string_view key, std::string_view value) {
    if (!ok()) return;
    begin_field(key);
    if (!append_quoted_string(out_, value)) fail("string contains invalid UTF-8 characters");
}

// Takes the path's native bytes without conversion, so a name that is not UTF-8 is refused rather
// than altered.
void NotationWriter::path_text(const std::filesystem::path& value) {
    if (!append_quoted_string(out_, value.native())) fail("path contains invalid UTF-8 characters");
}

void NotationWriter::field_path(std::string_view key, const std::filesystem::path& value) {
    if (!ok()) return;
    begin_field(key);
    path_text(value);
}

void NotationWriter::field_path_list(std::string_view key, std::span<const std::filesystem::path> values) {
    // No check of ok() is needed around the loop: after a failure each of these calls returns by
    // itself.
    begin_list(key);
    for (const auto& value : values) element_path(value);
    end_list();
}

void NotationWriter::field_optional_path(std::string_view key, const std::optional<std::filesystem::path>& value) {
    if (!begin_optional(key, value.has_value())) return;
    path_text(*value);
    end_optional();
}

// Written as a nested record, so it takes one nesting level. One and a half seconds in the compact
// form is "key:(secs:1,nanos:500000000)".
void NotationWriter::field_duration(std::string_view key, core::Duration value) {
    begin_record(key);
    field_u64("secs", value.secs);
    field_u32("nanos", value.nanos);
    end_record();
}

void NotationWriter::field_enum(std::string_view key, std::string_view variant_name) {
    if (!ok()) return;
    begin_field(key);
    out_ += variant_name;
}

void NotationWriter::comment_lines(std::string_view text) {
    if (!ok() || stack_.empty() || form_ != Form::MultiLine) return;
    if (!is_valid_utf8(text)) {
        fail("comment contains invalid UTF-8 characters");
        return;
    }
    auto& top = stack_.back();
    // The item before takes its ',' now: after a "//" comment it would be part of the comment.
    if (top.has_item) out_ += ',';
    // With the comma already written, clearing has_item keeps begin_item from adding a second one
    // before the next item; a second block of comments adds none either.
    top.has_item = false;
    top.commented = true;
    // The bound includes text.size(), so an empty text still gives one blank line and a text
    // ending in a line feed gives a blank line at its end. For "a\nb" the starts are 0 and 2, and
    // 4 ends the loop.
    for (std::size_t from = 0; from <= text.size();) {
        const auto end = std::min(text.find('\n', from), text.size());
        out_ += line_break;
        indent(stack_.size());
        out_ += text.substr(from, end - from);
        from = end + 1;
    }
}

void NotationWriter::field_raw(std::string_view key, std::string_view value_text) {
    if (!ok()) return;
    // Only the encoding is checked. Brackets inside the text do not reach stack_, so it must be
    // one complete, balanced value.
    if (!is_valid_utf8(value_text)) {
        fail("value text contains invalid UTF-8 characters");
        return;
    }
    begin_field(key);
    out_ += value_text;
}

// Reports failure by its result, so the element writers can stop before they append a value.
bool NotationWriter::begin_element() {
    if (stack_.empty() || stack_.back().frame != Frame::List) {
        fail("an element outside a list");
        return false;
    }
    begin_item();
    return true;
}

void NotationWriter::element_u64(std::uint64_t value) {
    if (!ok() || !begin_element()) return;
    append_unsigned(out_, value);
}

void NotationWriter::element_f64(double value) {
    if (!ok() || !begin_element()) return;
    append_float_text(out_, value);
}

void NotationWriter::element_string(std::string_view value) {
    if (!ok() || !begin_element()) return;
    if (!append_quoted_string(out_, value)) fail("string contains invalid UTF-8 characters");
}

void NotationWriter::element_path(const std::filesystem::path& value) {
    if (!ok() || !begin_element()) return;
    path_text(value);
}

core::expected<std::string, WriteError> NotationWriter::result() && {
    // The error goes first because a failure can leave frames open, and the unclosed message would
    // then hide the real cause.
    if (error_) return core::unexpected(std::move(*error_));
    if (!stack_.empty()) return core::unexpected(WriteError{"unclosed record or list"});
    return std::move(out_);
}

}  // namespace tolvane::engine::notation
