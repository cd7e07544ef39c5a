#pragma once
// "Renumber Cues" from the File menu, and the notice of Batch Edit on an empty show. The
// question waits for any open alert to close before it shows (it never replaces another
// question); its answer is awaited by a task of the main window. UI thread only.
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// The cue at list position i gets number i + 1; the cue-number counter becomes the number of
// cues, so the next new cue follows the last one.
void renumber_cues(engine::state::AppStore& store);
// Renumbers on "Renumber"; Cancel, Escape or a replaced alert change nothing.
runtime::Task<void> answer_renumber_prompt(engine::state::AppStore& store, engine::state::AlertReplyReceiver reply);
// The menu command: shows "Renumber Cues" once no alert is open, then answers it.
runtime::Task<void> confirm_renumber_cues(engine::state::AppStore& store, engine::state::AlertLens alert);

// "Batch Edit Cues" / "The project has no cues to edit." with OK; the answer has no effect.
void show_no_cues_to_edit(const engine::state::AlertLens& alert);

}  // namespace tolvane::ui::windows::main
