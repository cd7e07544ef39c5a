#pragma once
// How the screens send remote actions: as tasks of the page's root scope, so that leaving a screen
// (the mode picker unmounts it) never cuts an action short before its answer is shown. UI thread
// only; call during a render or from a handler of the calling component.
#include <cstddef>
#include <optional>
#include <string>

#include "reactive/scope.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "runtime/task.hpp"
#include "web_remote/remote_app.hpp"

namespace web_remote::ui {

// The root of the current scope's tree.
reactive::Scope& page_scope();

// Gives the calling component's subtree the app's row playback, where the shared rows and pads look
// for it. Once per component: pads hold the value they found, so it must not be replaced.
void provide_playback(RemoteApp* app);

// app.act(action), awaited and its status dropped (the app shows what the answer asks for).
runtime::Task<void> send_action(RemoteApp* app, remote_protocol::RemoteAction action);

// The id of the cue at `position` of the snapshot's list, none when there is no such cue. Read
// without subscribing (handlers run outside renders).
std::optional<std::string> cue_id_at(const SnapshotStore& snapshot, std::size_t position);

}  // namespace web_remote::ui
