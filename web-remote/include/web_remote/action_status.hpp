#pragma once
// What the page shows for the desk's answer to a remote action. The snapshot shows every effect,
// so a success shows nothing; the answers that need the user (a refused stop, a busy desk, a
// password) show a notice or the password prompt; the rest only go to the browser console.
// A status of 0 stands for a request that got no answer at all.
#include <cstdint>
#include <string>
#include <string_view>

#include "remote_protocol/remote_messages.hpp"

namespace web_remote {

// What the page says when the desk's lock-out refuses a password, whatever sent it (an action, a
// login, an upload).
inline constexpr std::string_view throttled_text = "Too many wrong passwords: wait a few seconds";

enum class ActionShow : std::uint8_t {
    Nothing,
    Notice,          // a short notice with `text`
    PasswordPrompt,  // ask for the password (the stored one was refused or is missing)
    ConsoleLog,      // only a line in the browser console with `text`
};

struct ActionFeedback {
    ActionShow show = ActionShow::Nothing;
    std::string text;
    friend bool operator==(const ActionFeedback&, const ActionFeedback&) = default;
};

ActionFeedback action_feedback(const remote_protocol::RemoteAction& action, int status);

}  // namespace web_remote
