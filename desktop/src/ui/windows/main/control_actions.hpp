#pragma once
// The playback commands of the control inputs (the OSC input, an audio-link peer's buttons):
// Go and Stop of a numbered cue or of the selected cue, Next, Previous, Stop All and Force Stop
// All, turned into the same play, stop and selection operations as the keyboard's. Go and Stop
// without a number act on the selection and are ignored while the pad view is shown.
#include <memory>
#include <string>

#include "engine/events/transport_command.hpp"
#include "engine/events/trouble_notices.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// A task of the main window. The cue is chosen (and its id taken) before the first wait. A Go or
// Stop that the play interval refuses is written in a rate-limited warning naming `sender` (the
// OSC sender's address; empty for a peer), so that an engineer sees why it did nothing. With
// `refused_gos`, refused GOs are also told in the notification list: one notice when they start
// from a sender and one when they have stopped; the task of the first refusal stays until then.
runtime::Task<void> run_control_action(engine::state::AppStore& store, engine::PlaybackAction action,
                                       std::string sender = {},
                                       std::shared_ptr<engine::TroubleNotices> refused_gos = nullptr);

// The command as log records show it: "Go(Some(3))", "Go(None)", "Next", ...
std::string playback_action_text(const engine::PlaybackAction& action);

}  // namespace tolvane::ui::windows::main
