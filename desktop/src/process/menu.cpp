/*
 * Builds the menu bar as a plain value for the caller to hand to a window, and later changes a
 * live window through its host. Open Recent starts out empty and disabled; rebuild_recent_menu()
 * finds it again by open_recent_id and replaces its entries and its enabled state in one call. A
 * theme change takes two routes, a script that sets the page's body classes and a host call for
 * the frame, so both have to be made for the two to match.
 */
#include "process/menu.hpp"

#include <fmt/format.h>

namespace tolvane::menu {
namespace {

using webview_shell::MenuItem;

MenuItem item(std::string id, std::string label, std::string accelerator = {}) {
    MenuItem made;
    made.id = std::move(id);
    made.label = std::move(label);
    made.accelerator = std::move(accelerator);
    return made;
}
// A separator is an item left at its defaults, without an id or a label.
MenuItem separator() { return MenuItem{}; }

// A script literal for a text made only of our own class words.
std::string script_string(std::string_view text) { return fmt::format("\"{}\"", text); }

}  // namespace

webview_shell::Menu build_menu_bar(std::string_view version_display) {
    webview_shell::Menu bar;
    // Sized before any reference is taken: adding submenus one by one could move the earlier ones
    // and leave `file` or `view` dangling.
    bar.submenus.resize(3);
    auto& file = bar.submenus[0];
    file.label = "File";
    file.items.push_back(item("file_new", "New Project", "Ctrl+N"));
    file.items.push_back(item("file_open", "Open\u2026", "Ctrl+O"));
    // This reference is good until the next push_back on file.items, which may move the items, so
    // the entry is finished before the separator is added.
    auto& open_recent = file.items.emplace_back(item(std::string(open_recent_id), "Open Recent"));
    open_recent.enabled = false;
    // Makes the submenu present though empty, which sets this entry apart from a plain command.
    open_recent.submenu.emplace();
    file.items.push_back(separator());
    file.items.push_back(item("file_save", "Save", "Ctrl+S"));
    file.items.push_back(item("file_save_as", "Save As\u2026", "Ctrl+Shift+S"));
    file.items.push_back(item("file_export", "Export Project\u2026"));
    file.items.push_back(item("file_send", "Send Project to\u2026"));
    file.items.push_back(item("file_reveal", "Show Project in Explorer"));
    file.items.push_back(separator());
    file.items.push_back(item("file_import", "Import Cues from Project\u2026"));
    file.items.push_back(item("file_batch_edit", "Batch Edit Cues\u2026"));
    file.items.push_back(item("file_renumber", "Renumber Cues\u2026"));
    file.items.push_back(item("file_find_missing", "Find Missing Files\u2026"));
    file.items.push_back(separator());
    file.items.push_back(item("app_quit", "Exit", "Ctrl+Q"));

    auto& view = bar.submenus[1];
    view.label = "View";
    view.items.push_back(item("view_dark_mode", "Toggle Dark Mode", "Ctrl+Shift+D"));
    view.items.push_back(separator());
    view.items.push_back(item("view_clock_window", "Clock Window"));
    view.items.push_back(item("view_cue_text_window", "Cue Text Window"));

    auto& help = bar.submenus[2];
    help.label = "Help";
    help.items.push_back(item("help_open_logs", "Open Logs Folder"));
    help.items.push_back(item("help_open_osc_presets", "Open OSC Presets Folder"));
    help.items.push_back(item("help_open_cache", "Open Cache Folder"));
    help.items.push_back(item("help_check_updates", "Check for Updates\u2026"));
    help.items.push_back(item("help_open_source", "Open Source Licenses\u2026"));
    help.items.push_back(separator());
    auto& version = help.items.emplace_back(item("version", fmt::format("Version {}", version_display)));
    version.enabled = false;
    return bar;
}

std::vector<MenuItem> recent_menu_items(const std::vector<std::filesystem::path>& recent_projects) {
    std::vector<MenuItem> items;
    for (std::size_t i = 0; i < recent_projects.size() && i < recent_entries_shown; ++i) {
        // The id carries the position, not the path: "recent_2" is the third project of the list
        // passed in. When the list changes order, the ids on display refer to the old order until
        // the menu is rebuilt.
        items.push_back(item(fmt::format("recent_{}", i), recent_projects[i].string()));
    }
    return items;
}

void rebuild_recent_menu(webview_shell::WebviewHost& window, const std::vector<std::filesystem::path>& recent_projects) {
    window.set_submenu(open_recent_id, recent_menu_items(recent_projects), !recent_projects.empty());
}

std::string theme_class_text(bool dark_mode, engine::settings::UiSize size) {
    using engine::settings::UiSize;
    // A size other than Tiny or Small leaves just "dark " or "light "; the trailing space means
    // nothing in a class list.
    std::string text = dark_mode ? "dark " : "light ";
    if (size == UiSize::Tiny) text += "ui-tiny";
    if (size == UiSize::Small) text += "ui-small";
    return text;
}

// Assigning className replaces the body's whole class list, so theme and size are sent together
// even when one of them changed. The text goes into the script without escaping, which holds as
// long as theme_class_text() returns fixed words without quotes or backslashes.
void apply_theme(webview_shell::WebviewHost& window, bool dark_mode, engine::settings::UiSize size) {
    (void)window.evaluate_script(fmt::format("document.body.className = {};", script_string(theme_class_text(dark_mode, size))));
    window.set_dark_frame(dark_mode);
}

}  // namespace tolvane::menu
