#pragma once
// The main window's native menu bar (File, View, Help), its Open Recent submenu and the theme of
// a window (page classes, frame). UI thread only. A click or an accelerator reaches the main
// window's dispatch as the item's id; inside the main window GTK consumes an accelerator before
// the page sees the key, so a key runs its command once.
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings/settings.hpp"
#include "webview_shell/config.hpp"
#include "webview_shell/host.hpp"

namespace tolvane::menu {

inline constexpr std::string_view open_recent_id = "file_open_recent";
inline constexpr std::size_t recent_entries_shown = 5;

// The bar in its fixed order; the last Help item shows "Version {}" and does nothing.
webview_shell::Menu build_menu_bar(std::string_view version_display);

// "recent_0".."recent_4" for the first five paths, labels as they are.
std::vector<webview_shell::MenuItem> recent_menu_items(const std::vector<std::filesystem::path>& recent_projects);
// Rebuilds Open Recent in `window` (the main window); disabled when the list is empty.
void rebuild_recent_menu(webview_shell::WebviewHost& window, const std::vector<std::filesystem::path>& recent_projects);

// "dark " / "light " followed by "ui-tiny", "ui-small" or nothing.
std::string theme_class_text(bool dark_mode, engine::settings::UiSize size);
// Sets the page's body classes and the frame's theme.
void apply_theme(webview_shell::WebviewHost& window, bool dark_mode, engine::settings::UiSize size);

}  // namespace tolvane::menu
