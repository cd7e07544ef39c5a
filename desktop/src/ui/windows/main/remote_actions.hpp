#pragma once
// The main window's side of the remote-control server: one RemoteAction carried out against the
// store, answered yes or no through its reply channel (the server turns that into 204 or 409).
// A play or seek is answered as soon as its check has decided, before the cue starts; every
// other action is answered once its effect is done. An unknown cue or output id is logged and
// answered no, and changes nothing.
#include <memory>

#include "engine/state/global_store.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// A task of the main window; a reply whose requester stopped waiting is dropped silently and the
// action still takes place.
runtime::Task<void> run_remote_action(engine::state::AppStore& store, remote_protocol::RemoteAction action,
                                      std::shared_ptr<runtime::oneshot::Sender<bool>> reply);

}  // namespace tolvane::ui::windows::main
