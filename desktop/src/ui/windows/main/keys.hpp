#pragma once
// The main window's keyboard: the handler of every message of the window input bridge
// (shared_ui::events; fields "type", "code", "ctrl", "shift", "typing", "pos"). An open alert takes every key first; then
// the shortcuts all windows share; then the main window's own keys:
//   Space            GO: plays the selected cue (multi-selection cleared first)
//   Escape           stops every cue, from any focus (a popup's text field too); with Shift also
//                    those protected from Stop All
//   Ctrl+E / Ctrl+T  the selected cue's editor / cue-text editor
//   Ctrl+R           resets the played marks
//   ArrowUp/Down     moves the selection (not while typing)
//   Delete, Ctrl+Backspace  asks to delete the selected cues (not while typing)
// "cueTextDidScroll" with the selected cue's row clears the pending scroll after a text fit.
//
// One message is handled at a time on the UI thread; what waits runs as a task of the window's
// scope. GO names its cue by the id selected when the key arrived.
#include <string_view>

#include "events/window_event.hpp"
#include "ui/windows/main/list_actions.hpp"

namespace tolvane::ui::windows::main {

class MainWindowKeys {
public:
    explicit MainWindowKeys(MainWindowHandles handles) : handles_(std::move(handles)) {}
    // One message of the input bridge; a message of another type is ignored.
    void handle(const shared_ui::events::WindowEvent& message);
    // The same from the message's JSON text; anything unreadable is ignored.
    void handle(std::string_view json) { handle(shared_ui::events::WindowEvent::parse(json)); }

private:
    MainWindowHandles handles_;
};

}  // namespace tolvane::ui::windows::main
