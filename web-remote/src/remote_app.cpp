/*
 * Ties the page's signals to the host and the snapshot. Selections go through `page_selection`
 * first and are then copied to `selected`, and host answers end up as a notice, a password prompt
 * or a console line.
 */
#include "web_remote/remote_app.hpp"

#include <algorithm>
#include <utility>

#include "runtime/time.hpp"

namespace web_remote {

// Missing or unknown text gives nullopt, which callers can tell from a stored "0".
std::optional<bool> stored_dark(const RemoteHost& host) {
    const std::optional<std::string> theme = host.stored(theme_storage_key);
    if (theme == "1") return true;
    if (theme == "0") return false;
    return std::nullopt;
}

void RemoteApp::select(std::string cue_id) {
    page_selection.select(cue_id);
    selected.set_if_different(std::optional<std::string>(std::move(cue_id)));
}

void RemoteApp::observe_snapshot() {
    page_selection.observe(snapshot.peek());
    selected.set_if_different(page_selection.cue_id());
}

runtime::Task<void> RemoteApp::check_password() {
    const int status = co_await host->login(host->stored(password_storage_key).value_or(""));
    if (status == 401) password_prompt.set_if_different(true);
    if (status == 429) notice.write(std::string(throttled_text));
}

// Loops without end. The cue list is fetched afresh after each sleep, as a reference kept across
// it could outlive the list.
runtime::Task<void> RemoteApp::run_playback_clock(runtime::Duration period) {
    for (;;) {
        co_await runtime::sleep(period);
        const auto& cues = snapshot.peek().cues;
        if (playback && std::any_of(cues.begin(), cues.end(), [](const RemoteCue& c) { return c.playing; }))
            playback->advance_clock();
    }
}

// The action is taken by value, so it lives in the coroutine and can still be read after the wait.
runtime::Task<int> RemoteApp::act(remote_protocol::RemoteAction action) {
    const int status = co_await host->send_action(action);
    const ActionFeedback shown = action_feedback(action, status);
    switch (shown.show) {
        case ActionShow::Nothing:
            break;
        case ActionShow::Notice:
            notice.write(shown.text);
            break;
        case ActionShow::PasswordPrompt:
            password_prompt.set_if_different(true);
            break;
        case ActionShow::ConsoleLog:
            host->console_log(shown.text);
            break;
    }
    co_return status;
}

}  // namespace web_remote
