#pragma once
// Writer of the object notation used by "settings.ron" (multi-line form) and by the analysis
// cache's entries (compact form). A record is a parenthesised list of named fields, a list is
// bracketed, an enumeration value is a bare word, an optional value is None or Some(...).
//
// The output is exact: settings files are compared byte for byte, so the layout (CR LF, four
// spaces per level, a comma after every field including the last) is fixed here and nowhere else.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "core/expected.hpp"

namespace tolvane::engine::notation {

enum class Form : std::uint8_t { MultiLine, Compact };

// Deeper records and lists are refused, when writing and when reading.
inline constexpr std::size_t nesting_limit = 128;

struct WriteError {
    std::string message;
};

// Field writers take the key and the value; call them in the record's key order. After the first
// error every further call is ignored and result() gives that error.
class NotationWriter {
public:
    explicit NotationWriter(Form form) : form_(form) {}

    // Opens the top record, or a record that is the next element of the open list.
    void begin_record();
    // Opens a record that is the value of the field `key`.
    void begin_record(std::string_view key);
    void end_record();

    // Opens a list that is the value of the field `key`; add elements with the element writers.
    void begin_list(std::string_view key);
    void end_list();

    void field_bool(std::string_view key, bool value);
    void field_u16(std::string_view key, std::uint16_t value) { field_u64(key, value); }
    void field_u32(std::string_view key, std::uint32_t value) { field_u64(key, value); }
    void field_u64(std::string_view key, std::uint64_t value);
    void field_i64(std::string_view key, std::int64_t value);
    void field_f64(std::string_view key, double value);
    // Shortest text that reads back as the same 32-bit value.
    void field_f32(std::string_view key, float value);
    void field_optional_f64(std::string_view key, std::optional<double> value);
    // A pair of signed integers: "(first,second)".
    void field_i64_pair(std::string_view key, std::int64_t first, std::int64_t second);
    void field_string(std::string_view key, std::string_view value);
    void field_optional_string(std::string_view key, const std::optional<std::string>& value);
    void field_path(std::string_view key, const std::filesystem::path& value);
    void field_path_list(std::string_view key, std::span<const std::filesystem::path> values);
    void field_optional_path(std::string_view key, const std::optional<std::filesystem::path>& value);
    void field_duration(std::string_view key, core::Duration value);
    // An enumeration value: the variant's name as a bare word.
    void field_enum(std::string_view key, std::string_view variant_name);
    // A value as text that NotationReader::read_raw_value gave, written as it is (its line
    // breaks and indentation too); fails when it is not UTF-8.
    void field_raw(std::string_view key, std::string_view value_text);
    // Comment text (each line a "//" comment or part of a block comment) on lines of its own
    // after the last field or element, at its indentation; nothing in the compact form.
    void comment_lines(std::string_view text);

    void element_u64(std::uint64_t value);
    void element_f64(double value);
    void element_string(std::string_view value);
    void element_path(const std::filesystem::path& value);

    // The complete text, or the first error; after an error no text is produced.
    core::expected<std::string, WriteError> result() &&;

private:
    enum class Frame : std::uint8_t { Record, List };
    struct Open {
        Frame frame;
        bool has_item;
        bool commented = false;  // comment lines follow the last item (whose ',' they wrote)
    };

    bool ok() const { return !error_; }
    void fail(std::string message);
    // Separator, line break and indentation before the next field or element.
    void begin_item();
    void begin_field(std::string_view key);
    bool begin_element();
    void open(Frame frame, char opening);
    void close(Frame frame, char closing);
    void indent(std::size_t level);
    void path_text(const std::filesystem::path& value);
    // An optional field: `None` (false, nothing follows) or `Some(` (true: the caller writes the
    // value, then end_optional()).
    bool begin_optional(std::string_view key, bool has_value);
    void end_optional();

    Form form_;
    std::string out_;
    std::vector<Open> stack_;
    std::optional<WriteError> error_;
};

// Value texts shared by the writer's field and element forms.
// Shortest text that reads back as the same value, never in exponent form; "NaN", "inf", "-inf";
// a whole finite number gets ".0".
void append_float_text(std::string& out, double value);
void append_float_text(std::string& out, float value);
// The string in double quotes with escapes; false (and nothing usable) when `value` is not UTF-8.
bool append_quoted_string(std::string& out, std::string_view value);

}  // namespace tolvane::engine::notation
