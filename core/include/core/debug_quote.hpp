#pragma once
// A text as a quoted, escaped literal for messages ("line \"a\\tb\""): double quotes around it,
// backslash escapes for \" \\ \n \r \t \0, other control characters as \u{hex}, invalid UTF-8
// bytes as \u{fffd}; every other character as it is. And the excerpt of outside text that log
// lines quote.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

std::string debug_quoted(std::string_view text);

// How much of a text from outside (a client's id, an OSC address, a peer's name, an uploaded
// file's name) a log line quotes.
inline constexpr std::size_t log_excerpt_bytes = 256;

// At most `max_bytes` of `text` for a log line, so no sender can make one line as long as what it
// sent: a longer text is cut at the last character boundary within the limit and marked with
// "… (N bytes in all)". A shorter text comes back as it is.
std::string log_excerpt(std::string_view text, std::size_t max_bytes = log_excerpt_bytes);

}  // namespace core
