/*
 * Helpers for sending actions from a screen's handlers: page_scope finds a scope that outlasts the
 * screen, and send_action is the task to run there.
 */
#include "screen_actions.hpp"

#include <utility>

#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"

namespace web_remote::ui {

reactive::Scope& page_scope() {
    reactive::Scope* scope = &reactive::current_scope();
    while (scope->parent() != nullptr) scope = scope->parent();
    return *scope;
}

void provide_playback(RemoteApp* app) {
    reactive::use_hook([app] {
        if (app != nullptr && app->playback) reactive::provide_context(shared_ui::RowPlaybackHandle(app->playback));
        return true;
    });
}

// The action is taken by value so that the suspended task owns it; app is not checked and must
// outlive the task.
runtime::Task<void> send_action(RemoteApp* app, remote_protocol::RemoteAction action) {
    (void)co_await app->act(std::move(action));
}

std::optional<std::string> cue_id_at(const SnapshotStore& snapshot, std::size_t position) {
    const std::vector<RemoteCue>& cues = cues_lens(snapshot).peek();
    // Positions count from zero: with three cues, position 3 gives none.
    if (position >= cues.size()) return std::nullopt;
    return cues[position].id;
}

}  // namespace web_remote::ui
