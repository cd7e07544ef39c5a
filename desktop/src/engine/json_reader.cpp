#include "engine/json_reader.hpp"

#include <optional>
#include <vector>

namespace tolvane::engine {

using nlohmann::json;

namespace {

// One pass over the text, outside strings: the deepest nesting and the number of values (each
// opening bracket and each comma starts at most one). Malformed text is left to the parser.
std::optional<std::string> beyond_bounds(std::string_view text) {
    std::size_t depth = 0;
    std::size_t values = 1;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > json_depth_limit)
                    return "nesting deeper than " + std::to_string(json_depth_limit) + " levels";
                ++values;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case ',': ++values; break;
            default: break;
        }
        if (values > json_value_limit) return "more than " + std::to_string(json_value_limit) + " values";
    }
    return std::nullopt;
}

}  // namespace

core::expected<JsonDocument, std::string> read_json_document(std::string_view text) {
    // The parser skips a byte-order mark; our peers allow nothing but blanks around the value.
    if (text.starts_with("\xEF\xBB\xBF")) return core::unexpected(std::string("a byte-order mark before the value"));
    if (auto beyond = beyond_bounds(text)) return core::unexpected(std::move(*beyond));
    JsonDocument out;
    std::vector<std::set<std::string>> seen;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                seen.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!seen.empty()) seen.pop_back();
                break;
            case json::parse_event_t::key:
                if (depth == 1 && seen.size() == 1) {
                    auto key = parsed.get<std::string>();
                    if (!seen.back().insert(key).second) out.doubled.insert(key);
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        out.value = json::parse(text.begin(), text.end(), callback);
    } catch (const json::exception& e) {
        return core::unexpected(std::string(e.what()));
    }
    return out;
}

}  // namespace tolvane::engine
