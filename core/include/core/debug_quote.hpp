#pragma once
// A text as a quoted, escaped literal for messages ("line \"a\\tb\""): double quotes around it,
// backslash escapes for \" \\ \n \r \t \0, other control characters (C0, DEL, C1, U+2028 and
// U+2029) as \u{hex}, invalid UTF-8 bytes as \u{fffd}; every other character as it is. And the
// excerpt of outside text that log lines quote.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

std::string debug_quoted(std::string_view text);

// How much of a text from outside (a client's id, an OSC address, a peer's name, an uploaded
// file's name) a log line quotes.
inline constexpr std::size_t log_excerpt_bytes = 256;

// Outside text as a log line may hold it: control characters and invalid UTF-8 escaped as
// debug_quoted escapes them (no quotes added, quotes and backslashes kept), so no sender can end a
// line and forge the next one; and at most `max_bytes` of that, so no sender can make one line as
// long as what it sent: a longer result is cut before the first character or escape that does not
// fit and marked with "… (N bytes in all)", N counting the bytes sent. Other text comes back as it is.
std::string log_excerpt(std::string_view text, std::size_t max_bytes = log_excerpt_bytes);

}  // namespace core
