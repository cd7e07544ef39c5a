#pragma once
// The openers of the single-instance secondary windows: Send Project, Batch Edit Cues, Clock and
// Cue Text (from the menu), Edit Cue, Edit cue text and Import Cues (from the list, the keys and
// the import flows). Each opener runs as a task on the UI thread and opens its window through
// frame::WindowSystem, sized at least 80 % of the reference window's client area and centred
// over it (the Clock and Cue Text windows keep a fixed size where the system puts them).
//
// One process-wide in-progress mark per window kind keeps two requests that interleave at the
// awaits from creating two windows: a request that finds the mark set ends and leaves it alone
// (only the request that set it clears it), and the setter clears it on every way out: window
// created, shell refusing it, or the task dropped with its window or scope.
//
// A request while the window is open: Send Project, Batch Edit Cues and Import Cues bring it
// forward; Clock and Cue Text do nothing; Edit Cue closes it and opens a new one unless it shows a
// progress alert (then it only comes forward); Edit cue text always replaces it.
//
// Each window's root component is a parameter: a window whose root is not given opens nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "reactive/element.hpp"
#include "reactive/scope.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/list_actions.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::main {

// The props of the windows' roots (window_props.hpp).
using windows::CueWindowProps;
using windows::CueWindowRoot;
using windows::ImportWindowProps;
using windows::ImportWindowRoot;
using windows::MainWindowLinks;
using windows::StoreWindowProps;
using windows::StoreWindowRoot;

struct SecondaryWindowRoots {
    StoreWindowRoot send_project = nullptr;
    StoreWindowRoot batch_edit = nullptr;
    StoreWindowRoot clock = nullptr;
    StoreWindowRoot cue_text = nullptr;
    CueWindowRoot edit_cue = nullptr;
    CueWindowRoot edit_cue_text = nullptr;
    ImportWindowRoot import_cues = nullptr;
    // Opens the EQ window of a target (the window keeps to one instance itself); the Edit Cue
    // window's "Track EQ" runs it.
    runtime::Task<void> (*open_eq)(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                   components::eq_editor::EqTarget target) = nullptr;
};

enum class SecondaryWindow { send_project, batch_edit, clock, cue_text, edit_cue, edit_cue_text, import_cues };

// The in-progress mark of a window kind.
std::atomic<bool>& opening_mark(SecondaryWindow kind);

// The window a menu id opens: "file_send", "file_batch_edit", "view_clock_window",
// "view_cue_text_window"; none for any other id.
std::optional<SecondaryWindow> menu_window_of(std::string_view id);

using Windows = std::shared_ptr<frame::WindowSystem>;

// A dialog-like window's request: at least `size` and 80 % of the reference's client area,
// centred over it (open it with the reference as `centre_over` to centre it again once it is shown
// with its frame).
frame::WindowRequest centred_request(frame::WindowSystem& windows, frame::ReferenceWindow reference, std::string title,
                                     frame::LogicalSize size, reactive::VNode root);

// Send Project, Batch Edit Cues, Clock or Cue Text (another kind does nothing).
runtime::Task<void> open_menu_window(SecondaryWindow kind, engine::state::AppStore* store, Windows windows,
                                     StoreWindowRoot root);
// Edit Cue for the cue at `index` of the cue list; nothing past its end. `links` go to the
// window's root with the cue's id.
runtime::Task<void> open_edit_cue_window(engine::state::AppStore* store, Windows windows, CueWindowRoot root,
                                         std::uint64_t index, std::shared_ptr<const MainWindowLinks> links = {});
// Edit cue text for `cue_id`, measured against the main window or (from_main false) the window the
// request runs in; nothing while the project has no cues.
runtime::Task<void> open_edit_cue_text_window(std::string cue_id, engine::state::AppStore* store, Windows windows,
                                              CueWindowRoot root, bool from_main);
// Import Cues for the project the import store holds; nothing while it holds none.
runtime::Task<void> open_import_cues_window(engine::state::AppStore* store, engine::state::ImportLens imports,
                                            Windows windows, ImportWindowRoot root);

// The root's wiring: openers whose tasks belong to `scope` (they end with the main window).
WindowOpeners window_openers(engine::state::AppStore& store, engine::state::ImportLens imports, reactive::Scope& scope,
                             Windows windows, const SecondaryWindowRoots& roots);
// For MenuHooks::open_window: the window of a menu id as a task of `scope`.
std::function<void(const std::string& id)> menu_window_opener(engine::state::AppStore& store, reactive::Scope& scope,
                                                              Windows windows, const SecondaryWindowRoots& roots);

}  // namespace tolvane::ui::windows::main
