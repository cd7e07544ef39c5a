#pragma once
// The log target of the main window's code: its commands, tasks and effects log under one name,
// so a filter can pick the main window out of the desk's log.
namespace tolvane::ui::windows::main {

inline constexpr const char* log_target = "Tolvane::ui::windows::main";

}  // namespace tolvane::ui::windows::main
