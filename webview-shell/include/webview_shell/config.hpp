#pragma once
// ShellConfig: the description of one window the application hands to the shell (native window
// attributes, menu, page texts, close behaviour). Moved into the shell; a later window's launch-
// only fields (exit_on_last_window_close, show_windows_on_tray_click, custom_event_handler) are
// carried and never read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webview_shell {

struct ShellLoopEvent;

struct WindowAttributes {
    std::string title = "tarsin | \xE2\x9B\xBA";  // "tarsin | ⛺"
    std::optional<std::pair<int, int>> inner_size;  // logical units; 800 x 600 when none
    std::optional<std::pair<int, int>> min_inner_size;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool always_on_top = false;
    bool transparent = false;
    std::string class_name = "Window Class";
    bool operator==(const WindowAttributes&) const = default;
};

// A native menu bar: submenus of items. An item with an empty id is a separator. Labels are
// shown as they are (no mnemonic characters). An item with `submenu` set opens those items; its
// id only names it for set_submenu and is never sent as a command.
struct MenuItem {
    std::string id;
    std::string label;
    std::string accelerator{};  // "Ctrl+N", "Ctrl+Shift+S"; empty for none
    bool enabled = true;
    std::optional<std::vector<MenuItem>> submenu{};
};
struct Submenu {
    std::string label;
    std::vector<MenuItem> items;
};
struct Menu {
    std::vector<Submenu> submenus;
};

struct MenuSetting {
    enum class Kind { Default, Given };
    Kind kind = Kind::Default;
    std::shared_ptr<const Menu> menu;  // Given: the menu, or null for no menu bar
    static MenuSetting given(std::shared_ptr<const Menu> m) { return {Kind::Given, std::move(m)}; }
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct ShellConfig {
    WindowAttributes window_attributes;
    MenuSetting menu_setting;
    std::string root_name = "main";
    std::optional<std::filesystem::path> data_directory;
    std::optional<std::string> custom_head;
    std::optional<std::string> custom_index;
    std::optional<Rgba> background_color;
    std::optional<std::string> extra_browser_args;  // only "--autoplay-policy=..." has a meaning here
    bool disable_context_menu = true;
    bool disable_file_drop_handler = false;
    bool close_on_request = true;
    bool exit_on_last_window_close = true;
    bool show_windows_on_tray_click = true;
    std::function<void(const ShellLoopEvent&)> custom_event_handler;
    std::function<bool(std::string_view url)> navigation_handler;

    // Replaces the attributes; an undecorated window gets no default menu bar.
    void set_window_attributes(WindowAttributes attributes) {
        window_attributes = std::move(attributes);
        if (!window_attributes.decorations && menu_setting.kind == MenuSetting::Kind::Default)
            menu_setting = MenuSetting::given(nullptr);
    }
};

inline ShellConfig new_shell_config() { return ShellConfig{}; }

// The default menu bar: "Window" and "Edit" with the toolkit's standard actions.
std::shared_ptr<const Menu> default_menu_bar();

// Shell menu ids acted on by the shell itself.
inline constexpr std::string_view toggle_devtools_menu_id = "tarsin-toggle-dev-tools";
inline constexpr std::string_view float_top_menu_id = "tarsin-float-top";

// $XDG_DATA_HOME/<executable stem> (or ~/.local/share/<stem>); none when not derivable.
std::optional<std::filesystem::path> default_user_data_folder();
// "a.b.exe" -> "a.b", ".hidden" -> ".hidden", ".." -> "..".
std::string executable_stem(std::string_view file_name);

}  // namespace webview_shell
