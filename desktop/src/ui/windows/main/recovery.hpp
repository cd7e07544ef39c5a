#pragma once
// Which show the main window opens at start, with recovery of the last run's unsaved work.
//
// The start-up task (recover_autosave_prompt) runs once when the main window is first built: it
// takes the start-up path (the last file the system asked to open before the window existed,
// else the first command-line argument when it names a file), moves the previous run's autosave
// pair to the kept pair, and either asks "Recover Changes" about the kept pair or opens the
// start-up path, the `last_project` setting or a new project. The question never replaces an
// alert that is already open: it waits until that one is answered.
//
// UI thread tasks; the kept project is read on the UI thread (start-up), the media paths of a
// recovered project are resolved on the blocking pool. The autosave files belong to
// engine/autosave; with autosave off (no folder, another copy running) no file is touched.
#include <filesystem>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/autosave/autosave.hpp"
#include "engine/project/project.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// The kept autosave as it is offered back: its project (named after the stored path's file, or
// "New Project") and the project file it belonged to (empty when the show was never saved or the
// path file could not be read).
struct RecoveryCandidate {
    engine::project::Project project;
    std::filesystem::path project_path;
    std::optional<std::chrono::system_clock::time_point> written;
    std::vector<std::filesystem::path> older;  // copies kept from earlier crashes
};

// "The last run ended with unsaved changes to gala.tvproject, autosaved 5 minutes ago. Recover
// them?", and where older copies are kept.
std::string recovery_message(const RecoveryCandidate& candidate, std::chrono::system_clock::time_point now);

struct RecoverySetup {
    engine::autosave::AutosaveFiles* autosave = nullptr;  // none: autosave off
    std::vector<std::string> arguments;                   // the command line after the program name
    // Files the system asked to open before the main window was built (all of them, taken).
    std::function<std::vector<std::filesystem::path>()> take_pending_open_paths;
    engine::state::WindowHandle main_window;              // stored as the store's main_window_context
};

// The last pending path, else the first argument when it names a show as a second copy's
// hand-over does (instance::names_a_project: a file, or anything named with a project extension,
// there or not), made absolute: opening a folder, a FIFO or a show on a drive that is gone then
// says why, rather than another show opening in silence. Later arguments are never looked at.
std::optional<std::filesystem::path> explicit_startup_path(const std::vector<std::filesystem::path>& pending,
                                                           const std::vector<std::string>& arguments);

// The kept pair read into a candidate ("New Project" when its path has no file name).
RecoveryCandidate recovery_candidate(engine::autosave::KeptAutosave kept);

runtime::Task<void> recover_autosave_prompt(engine::state::AppStore& store, engine::state::AlertLens alert,
                                            RecoverySetup setup);
// Recover installs the kept project under its stored path as unsaved and writes it as the new
// autosave (the kept pair goes after that write); Discard deletes the kept pair; cancel leaves it
// for the next start. Then the explicit path (after Recover) or the candidate path (otherwise)
// opens behind its save question. A reply channel closed without an answer does nothing.
runtime::Task<void> answer_recovery_prompt(engine::state::AppStore& store, engine::state::AlertLens alert,
                                           engine::state::AlertReplyReceiver reply, RecoveryCandidate candidate,
                                           std::optional<std::filesystem::path> explicit_path,
                                           std::optional<std::filesystem::path> candidate_path,
                                           engine::autosave::AutosaveFiles* autosave);

}  // namespace tolvane::ui::windows::main
