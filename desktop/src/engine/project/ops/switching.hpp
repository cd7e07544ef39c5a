#pragma once
// The questions before the open show is replaced from outside the menus (a project handed over
// by a second launch), before quitting and before an update is installed. Playing cues are only
// stopped when the new project is installed; a cancelled question or a save that did not
// complete leaves the show open, unchanged and playing.
#include <filesystem>
#include <functional>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

// Opens `path` once no alert is showing (looked at now, then every 500 ms); while cues play it
// asks first whether they may be stopped, then the save question follows.
runtime::Task<void> request_open_project(AppStore& store, state::AlertLens alert, std::filesystem::path path);
// The answer to "Cues are playing…": Open goes on to the save question, anything else drops it.
runtime::Task<void> answer_open_while_playing(AppStore& store, state::AlertLens alert, std::filesystem::path path,
                                              state::AlertReplyReceiver reply);

// Ends the process (the application's last step of quitting).
using FinishQuit = std::function<void()>;
// Downloads, checks and installs the offered update and restarts the program.
using InstallUpdate = std::function<runtime::Task<void>()>;

// "Exit": the save question before quitting; quits only when nothing is unsaved, the save
// succeeded, or the user chose not to save.
runtime::Task<void> confirm_save_before_quit(AppStore& store, state::AlertLens alert, FinishQuit finish_quit);
// "Update": the same before the update is installed; the autosave is rescheduled afterwards.
runtime::Task<void> confirm_save_before_update(AppStore& store, state::AlertLens alert, InstallUpdate install_update);

}  // namespace tolvane::engine::project_ops
