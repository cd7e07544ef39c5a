#pragma once
// What the secondary windows' roots are given by their openers
// (ui/windows/main/window_openers): a copy of the GlobalStore handle, the cue a
// cue window shows, and the import store. It sits here, below both the main
// window and the windows it opens, so that a window's library can take its
// props without linking the main window's. UI thread only.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "reactive/element.hpp"
#include "reactive/scope.hpp"
#include "runtime/task.hpp"
#include "ui/components/eq_editor/eq_target.hpp"

namespace tolvane::ui::windows {

struct StoreWindowProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const StoreWindowProps&, const StoreWindowProps&) = default;
};

// What the Edit Cue window reaches of the main window that opened it.
struct MainWindowLinks {
    // The process-wide flag the opener and the quit flow read: set while the
    // window shows a progress alert, cleared when the window goes.
    std::atomic<bool>* busy = nullptr;
    // The main window's "Edit cue text" opener for a cue, sized against and
    // centred over the window it runs in: the caller spawns it in its own scope.
    // Empty: nothing opens.
    std::function<runtime::Task<void>(std::string cue_id)> open_cue_text;
    // The EQ window for a track of the edited cue, run as the Edit Cue window's own task. Empty:
    // "Track EQ" opens nothing.
    std::function<runtime::Task<void>(components::eq_editor::EqTarget target)> open_eq;
    // The Add Multitrack window for files picked in the window, adding to the cue
    // `target_cue_id`; run as the window's own task. Empty: "Add multitrack" opens nothing.
    std::function<runtime::Task<void>(std::vector<std::filesystem::path> files, std::string target_cue_id)>
        open_multitrack;
};

// The EQ opener a window opened from the main window gives its EQ buttons: the links' `open_eq`
// as a task of the window's `scope`; without links or `open_eq` the buttons open nothing.
inline components::eq_editor::EqWindowOpener eq_opener_of(const std::shared_ptr<const MainWindowLinks>& links,
                                                         reactive::Scope& scope) {
    components::eq_editor::EqWindowOpener opener;
    if (links && links->open_eq) {
        opener.open = [&scope, links](components::eq_editor::EqTarget target) {
            scope.spawn(links->open_eq(std::move(target)));
        };
    }
    return opener;
}

struct CueWindowProps {
    std::string cue_id;
    engine::state::AppStore* store = nullptr;
    // The Edit Cue window's; none for the other cue windows. Compared by
    // identity.
    std::shared_ptr<const MainWindowLinks> links;
    friend bool operator==(const CueWindowProps&, const CueWindowProps&) = default;
};

struct ImportWindowProps {
    engine::state::AppStore* store = nullptr;
    engine::state::ImportLens imports;
    friend bool operator==(const ImportWindowProps&, const ImportWindowProps&) = default;
};

using StoreWindowRoot = reactive::Element (*)(const StoreWindowProps&);
using CueWindowRoot = reactive::Element (*)(const CueWindowProps&);
using ImportWindowRoot = reactive::Element (*)(const ImportWindowProps&);

}  // namespace tolvane::ui::windows
