#pragma once
// Reading JSON that arrives from other machines (remote route bodies, discovery datagrams) the
// way our peers expect: one value with nothing but white space around it, and the members given
// more than once in the top-level object noted, so a reader can refuse a doubled member while it
// ignores unknown ones. Pure; any thread.
//
// Brings in nlohmann-json: include it only from .cpp files.
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/expected.hpp"

namespace tolvane::engine {

struct JsonDocument {
    nlohmann::json value;
    std::set<std::string> doubled;  // members of the top-level object given more than once
};

// The error is the parser's own text.
core::expected<JsonDocument, std::string> read_json_document(std::string_view text);

}  // namespace tolvane::engine
