#pragma once
// Where the fields of a record stand in notation text that may be damaged, so that a reader can
// take each field that reads and go past one that does not (the settings file keeps what it can
// of a damaged text). These functions only find places; NotationReader reads the values. They
// never fail and never read past the text; a position they take may be anywhere in it.
//
// A field as the writer lays it out stands on a line of its own, indented by its depth:
//
//     stop_fade_out_time: (
//         secs: 1,
//         nanos: 0,
//     ),
//     stop_fade_curve: EqualPower,
//
// so after a value whose brackets or quotes do not close, the next line that starts a field no
// deeper than the broken one is where the text goes on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::engine::notation {

// Past the nested block comment ("/* /* */ */") whose "/*" stands at `at`; npos when it does not
// close.
std::size_t block_comment_end(std::string_view text, std::size_t at);

// `at` moved past white space and comments; an unclosed block comment runs to the end, and sets
// `unclosed` when given.
std::size_t skip_space_and_comments(std::string_view text, std::size_t at, bool* unclosed = nullptr);

// The field name at `at` when white space and a ':' follow it; `value` then gets the position
// after the ':'. None when `at` holds no field name.
std::optional<std::string_view> field_name_at(std::string_view text, std::size_t at, std::size_t& value);

enum class ValueEnd : std::uint8_t {
    Comma,      // at a ',' of the record's own level
    Close,      // at the ')' that closes the record
    NextField,  // at the end of a line after which the next field starts, with no ',' between
    TextEnd,    // the text ends first, or the record's ')' was taken into the value
    Broken,     // a string, comment or bracket that does not close, or closes with the wrong kind
};

struct ValueExtent {
    std::size_t end = 0;  // the value's text ends here; a ',' or ')' found stands here
    ValueEnd how = ValueEnd::TextEnd;
};

// Where the value that starts at `from` ends, its field's name standing at `name_at`. A broken
// value, and one that runs to the end of the text, ends at the start of the first line after the
// name's that starts a field indented no deeper than the name, else at the end of the text.
ValueExtent value_extent(std::string_view text, std::size_t name_at, std::size_t from);

// The start of the first line after the one holding `at` that starts a field; the text's size
// when there is none.
std::size_t next_field_line(std::string_view text, std::size_t at);

}  // namespace tolvane::engine::notation
