#pragma once
// The main window's menu commands. The native menu bar (menu.hpp) sends the chosen item's id to
// the shell's loop; the root registers `menu_event_handler` with its window, and each chosen id
// becomes one task of the root's scope that runs `run_menu_command` and ends. Nothing is queued
// or merged: two items chosen quickly run as two tasks. UI thread only.
//
// Ids are compared byte for byte; an unknown id, and an Open Recent index past the list, do
// nothing. The secondary windows the File and View menus name (Send Project, Batch Edit Cues,
// Import Cues, Clock, Cue Text) open through `MainWindowHandles::openers` and `MenuHooks`; an
// empty opener opens nothing.
#include <functional>
#include <string>

#include "runtime/task.hpp"
#include "ui/windows/main/list_actions.hpp"
#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::main {

// What the commands reach besides the stores.
struct MenuHooks {
    // The window's close request: the same quit flow as its close box.
    std::function<void()> request_quit;
    std::function<runtime::Task<void>()> export_project;
    // The update check that the user asked for (it always answers with an alert).
    std::function<runtime::Task<void>()> check_for_updates;
    // Opens the named secondary window or brings it forward: "file_send", "file_batch_edit",
    // "view_clock_window", "view_cue_text_window".
    std::function<void(const std::string& id)> open_window;
};

// One command to its end (the commands that only start something end at once).
runtime::Task<void> run_menu_command(std::string id, MainWindowHandles handles, MenuHooks hooks);

// The root's handler of the shell's loop events: a chosen menu item starts its command as a task
// of `handles.scope`; every other event is ignored.
void menu_event_handler(const webview_shell::ShellLoopEvent& event, const MainWindowHandles& handles,
                        const MenuHooks& hooks);

}  // namespace tolvane::ui::windows::main
