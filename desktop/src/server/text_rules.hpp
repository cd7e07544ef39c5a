#pragma once
// Text rules of the remote server that clients rely on: the host filter, header decoding and the
// DeZuVodo name and folder rules. Pure functions over bytes; any thread.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dezuvodo_names.hpp"

namespace tolvane::server {

// Trims Unicode White_Space at both ends of UTF-8 text (bytes that are not valid UTF-8 stay).
std::string_view trim_unicode_space(std::string_view text) noexcept;

// Whether a request may go on: `host_header` is the Host value when the request has one,
// `target` the request target (its authority counts when the Host value is unusable). IP
// literals, single-label names and names under .local, .lan, .home, .home.arpa and .internal
// pass; other domain names and an empty host are refused.
bool host_allowed(std::optional<std::string_view> host_header, std::string_view target);

// "%XY" with two hex digits becomes that byte; everything else, '+' included, stays.
std::string percent_decode(std::string_view bytes);

// The DeZuVodo name rules, shared with the desk that sends a project.
using engine::accepted_file_name;
using engine::split_relative_path;

// Whether a Content-Type value names JSON: application/json (parameters allowed) or
// application/<anything>+json.
bool is_json_content_type(std::string_view value);

// The length of the request header at the start of `bytes` (from the request line to the blank
// line that ends it, both included), or none while its blank line has not arrived. `from` is
// where the previous look at a growing buffer stopped, so a header that arrives in pieces is
// scanned once.
std::optional<std::size_t> header_length(std::string_view bytes, std::size_t from = 0) noexcept;

// Whether a header goes on from one line to the next (a line that begins with a space or a tab).
// Such obsolete folding is refused rather than unfolded: a proxy in front of the desk may read the
// fields otherwise, and the two would disagree on what was asked.
bool has_folded_line(std::string_view header) noexcept;

// Whether the values of a request's Transfer-Encoding fields, in order, name chunked once and
// alone: the only coding the server reads a body in (empty list elements do not count).
bool transfer_coding_acceptable(std::span<const std::string_view> values) noexcept;

}  // namespace tolvane::server
