#pragma once
// The main window's root component. Its hooks, in a fixed order (a hook finds its value again by
// its position), build the application state and the engine behind it (DeskEngine), start the
// window's tasks and effects, offer the stores to the components below as contexts and tie the
// window to its shell and page (focus, native events, the close button, the keyboard bridge).
// Then it renders: nothing while the page recovers, else the focus overlay, the alert popup and
// the container with the window's tooltip and dropdown, the top bar and the cue list.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/element.hpp"
#include "ui/windows/main/engine_start.hpp"

namespace tolvane::ui::windows::main {

struct MainWindowProps {
    // The program's lend to the desk: engine threads, blocking pool, test seams.
    std::shared_ptr<EngineHost> host;
    // The command line after the program name (the start-up project is taken from it).
    std::vector<std::string> arguments;
    bool operator==(const MainWindowProps&) const = default;
};

reactive::Element main_window_root(const MainWindowProps& props);

// The contexts the root offers to every component of the main window.
struct GlobalStoreContext {
    engine::state::AppStore* store = nullptr;
};
struct ImportStoreContext {
    engine::state::ImportLens imports;
};

}  // namespace tolvane::ui::windows::main
