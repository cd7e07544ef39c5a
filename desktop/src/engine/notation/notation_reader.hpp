#pragma once
// Strict reader of the object notation written by NotationWriter. It works on the whole text in
// memory; every fault (syntax, wrong value kind, integer out of range, unknown variant, nesting
// deeper than 128 levels, text after the top record) rejects the whole text, and the error names
// the fault and its line and column. Error texts never quote the input, so a secret held in a
// malformed file does not reach a log through them.
//
// White space and comments ("//" to the end of the line, nestable "/* */") may stand before and
// after every token.
//
// A reader may also start inside a text, at one field's value (the settings file's reading of a
// damaged text, engine/notation/field_scan.hpp): it then reads from there to the end of the text
// it is given, and its errors still name the place in the whole text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"

namespace tolvane::engine::notation {

struct ReadError {
    std::string message;
    std::size_t line = 1;    // 1-based
    std::size_t column = 1;  // 1-based, in bytes
};

// "line 3, column 17: expected ',' or ')'"
std::string describe(const ReadError& error);

// Every read_* call returns false after a fault; the first fault is kept in error().
class NotationReader {
public:
    explicit NotationReader(std::string_view text) : NotationReader(text, 0, 0, 1) {}
    // Reads `text` from `from` on, inside `depth` records and lists; `line` is the number of the
    // line that begins at `line_start` (at or before `from`), so errors count lines and columns as
    // the whole text does. Only the part from `from` on must be valid UTF-8.
    NotationReader(std::string_view text, std::size_t from, std::size_t line_start, std::size_t line,
                   std::size_t depth = 0);

    // A record: an optional name that must equal `name`, "(", fields separated by commas with an
    // optional comma after the last, ")". For each field, on_field(key) must read the value with
    // one of the value readers (or skip_value()) and return false on a fault.
    template <class OnField>
    bool read_record(std::string_view name, OnField&& on_field) {
        if (!open_record(name)) return false;
        for (;;) {
            std::string_view key;
            const auto next = next_key(key);
            if (next == Next::End) return close(')');
            if (next == Next::Fault) return false;
            if (!on_field(key)) return false;
            if (!after_item(')')) return false;
        }
    }

    // A list: "[", values separated by commas with an optional comma after the last, "]".
    template <class OnElement>
    bool read_list(OnElement&& on_element) {
        if (!open_list()) return false;
        for (;;) {
            const auto next = next_element();
            if (next == Next::End) return close(']');
            if (next == Next::Fault) return false;
            if (!on_element()) return false;
            if (!after_item(']')) return false;
        }
    }

    bool read_bool(bool& out);
    bool read_unsigned(std::uint64_t& out, std::uint64_t max);
    bool read_u16(std::uint16_t& out);
    bool read_u32(std::uint32_t& out);
    bool read_u64(std::uint64_t& out) { return read_unsigned(out, ~std::uint64_t{0}); }
    bool read_i64(std::int64_t& out);
    // Also accepts whole numbers and exponent forms, "inf", "+inf", "-inf", "NaN" and "-NaN".
    bool read_f64(double& out);
    // The same forms; a finite value beyond the 32-bit range is out of range.
    bool read_f32(float& out);
    // None, or Some(...) holding a value of the given kind.
    bool read_optional_f64(std::optional<double>& out);
    bool read_optional_string(std::optional<std::string>& out);
    // "(first, second)" of two signed integers, with an optional comma after the second.
    bool read_i64_pair(std::int64_t& first, std::int64_t& second);
    bool read_string(std::string& out);
    bool read_path(std::filesystem::path& out);
    bool read_path_list(std::vector<std::filesystem::path>& out);
    bool read_optional_path(std::optional<std::filesystem::path>& out);
    // A record of exactly `secs` and `nanos`, in either order, optionally named "Duration";
    // nanoseconds of a second or more are carried into the seconds.
    bool read_duration(core::Duration& out);
    // A bare word that must be one of `variants`; `index` receives its position.
    bool read_enum(std::span<const std::string_view> variants, std::size_t& index);
    // Reads and discards a value of any form: numbers, strings, characters, words, records,
    // tuples, lists, maps, Some(...).
    bool skip_value();
    // The same, giving the value's text as written, from its first character to its last (the
    // comments inside it too, none after it).
    bool read_raw_value(std::string_view& out);
    // After the top record only white space and comments may remain.
    bool finish();
    // After a field's value, read on its own, only white space and comments may remain.
    bool finish_field();

    // Records a fault at the current token (the caller's own checks, such as a repeated key).
    bool fail(std::string message);
    const std::optional<ReadError>& error() const noexcept { return error_; }

private:
    enum class Next : std::uint8_t { Item, End, Fault };

    bool skip_space();
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool expect(char c, const char* what);
    bool enter();
    void leave() { --depth_; }
    bool open_record(std::string_view name);
    bool open_list();
    Next next_key(std::string_view& key);
    Next next_element();
    bool after_item(char closing);
    bool close(char closing);
    bool read_identifier(std::string_view& out);
    // The text of a number (sign, digits, fraction, exponent, or inf/NaN), not yet converted.
    bool number_token(std::string_view& out, bool allow_fraction);
    bool skip_bracketed(char closing, bool fields);
    bool skip_char_literal();
    // "None" (present = false) or "Some(" (present = true; end_some() reads the ")").
    bool begin_optional(bool& present);
    bool end_some() { return close(')'); }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t token_ = 0;  // start of the token being read, for error positions
    std::size_t depth_ = 0;
    std::size_t line_start_ = 0;  // errors count from here, where line `first_line_` begins
    std::size_t first_line_ = 1;
    std::optional<ReadError> error_;
};

}  // namespace tolvane::engine::notation
