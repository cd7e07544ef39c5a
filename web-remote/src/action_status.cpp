#include "web_remote/action_status.hpp"

#include <variant>

namespace web_remote {

ActionFeedback action_feedback(const remote_protocol::RemoteAction& action, int status) {
    const std::string type(remote_protocol::remote_action_types[action.index()]);
    switch (status) {
        case 200:
        case 204:
            return {};
        case 409:
            // The desk refuses a stop too soon after a play or stop: the cue keeps playing, which
            // the user must hear about. A refused play shows in the snapshot (nothing starts).
            if (std::holds_alternative<remote_protocol::StopCue>(action)) return {ActionShow::Notice, "not stopped"};
            return {ActionShow::ConsoleLog, "remote action " + type + " refused by the desk"};
        case 503:
            return {ActionShow::Notice, "desk busy"};
        case 401:
            return {ActionShow::PasswordPrompt, {}};
        case 429:
            return {ActionShow::Notice, std::string(throttled_text)};
        case 422:
            return {ActionShow::ConsoleLog, "remote action " + type + " not understood by the desk (422)"};
        case 0:
            return {ActionShow::ConsoleLog, "remote action " + type + " got no answer"};
        default:
            return {ActionShow::ConsoleLog, "remote action " + type + " answered " + std::to_string(status)};
    }
}

}  // namespace web_remote
