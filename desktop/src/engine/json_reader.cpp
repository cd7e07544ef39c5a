#include "engine/json_reader.hpp"

#include <vector>

namespace tolvane::engine {

using nlohmann::json;

core::expected<JsonDocument, std::string> read_json_document(std::string_view text) {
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
