/*
 * Turns a remote action into the text of its JSON body and a password into an optional request
 * header; both functions are pure and keep no state.
 */
#include "web_remote_browser/action_body.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "web_remote/password_header.hpp"

namespace web_remote {

std::string action_body(const remote_protocol::RemoteAction& action) {
    // The variant's index picks the type name, so remote_action_types must stay in the order of
    // RemoteAction's alternatives.
    nlohmann::json body = {{"type", remote_protocol::remote_action_types[action.index()]}};
    std::visit(
        [&body](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            // The members are tested by name at compile time, so a new alternative with an id or a
            // pad is written without a change here.
            if constexpr (requires { a.id; }) body["id"] = a.id;
            if constexpr (requires { a.pad; }) body["pad"] = a.pad;
            if constexpr (std::is_same_v<A, remote_protocol::SeekCue>) body["position"] = a.position;
            if constexpr (std::is_same_v<A, remote_protocol::SetOutputVolume>) body["volume"] = a.volume;
        },
        action);
    // Invalid UTF-8 in an id cannot come from the desk's snapshot; replacing it keeps dump() from
    // throwing.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::pair<std::string, std::string>> password_header(std::string_view password) {
    if (password.empty()) return std::nullopt;
    return std::pair{std::string(password_header_name), password_header_value(password)};
}

}  // namespace web_remote
