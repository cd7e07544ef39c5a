#pragma once
// The JSON body of POST /api/action for a remote action: {"type": ..., then the variant's members},
// e.g. {"type":"play_cue","id":"c1","pad":true}.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "remote_protocol/remote_messages.hpp"

namespace web_remote {

std::string action_body(const remote_protocol::RemoteAction& action);

// The password header of a guarded request ("x-remote-password"), none for an empty password.
std::optional<std::pair<std::string, std::string>> password_header(std::string_view password);

}  // namespace web_remote
