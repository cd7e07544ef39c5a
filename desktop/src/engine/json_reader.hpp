#pragma once
// Reading JSON that arrives from other machines (remote route bodies, discovery datagrams) the
// way our peers expect: one value with nothing but white space around it, and the members given
// more than once in the top-level object noted, so a reader can refuse a doubled member while it
// ignores unknown ones. Pure; any thread.
//
// A sender picks the shape of what we build, so the reader bounds it before parsing: arrays and
// objects nest at most `json_depth_limit` deep and hold at most `json_value_limit` values in all.
// A few bytes of "[" would otherwise cost a parsed value (and a stack frame of the parser) each.
//
// Brings in nlohmann-json: include it only from .cpp files.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/expected.hpp"

namespace tolvane::engine {

inline constexpr std::size_t json_depth_limit = 64;
inline constexpr std::size_t json_value_limit = 65536;

struct JsonDocument {
    nlohmann::json value;
    std::set<std::string> doubled;  // members of the top-level object given more than once
};

// The error is the parser's own text, or says which bound the text passed.
core::expected<JsonDocument, std::string> read_json_document(std::string_view text);

}  // namespace tolvane::engine
