/*
 * Supplies defaults for a shell configuration: the menu bar and the folder for user data. The
 * folder is named after the running executable, and its path is only computed here, not created.
 */
#include "webview_shell/config.hpp"

#include <cstdlib>

namespace webview_shell {

std::shared_ptr<const Menu> default_menu_bar() {
    // One immutable menu is built on the first call and shared by later callers.
    static const auto menu = std::make_shared<const Menu>(Menu{{
        {"Window",
         {{"window.fullscreen", "Full Screen"}, {"", ""}, {"window.hide", "Hide"}, {"window.hide-others", "Hide Others"},
          {"window.show-all", "Show All"}, {"window.maximize", "Maximize"}, {"window.minimize", "Minimize"},
          {"window.close", "Close Window"}, {"", ""}, {"app.quit", "Quit"}}},
        {"Edit",
         {{"edit.undo", "Undo"}, {"edit.redo", "Redo"}, {"", ""}, {"edit.cut", "Cut"}, {"edit.copy", "Copy"},
          {"edit.paste", "Paste"}, {"", ""}, {"edit.select-all", "Select All"}}},
    }});
    return menu;
}

std::string executable_stem(std::string_view name) {
    // Without this test the last dot of ".." would be cut off, leaving ".".
    if (name == "..") return std::string(name);
    auto dot = name.rfind('.');
    // ".tool" keeps its name, while "shell.bin" becomes "shell".
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::optional<std::filesystem::path> default_user_data_folder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_filename()) return std::nullopt;
    std::string stem = executable_stem(exe.filename().string());
    // An empty variable is treated like an unset one, so the search goes on to HOME and then gives
    // up.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / stem;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / stem;
    return std::nullopt;
}

}  // namespace webview_shell
