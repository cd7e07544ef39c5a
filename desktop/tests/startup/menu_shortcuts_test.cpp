/*
 * Pins the menu bar, the theme and the keyboard shortcuts to exact results. Menus are turned into
 * indented text and compared whole, a recording window stands in for a real one, and key events
 * are read from JSON and mapped to actions. The last test follows keys pressed in a secondary
 * window: New and Open travel as events through a channel to the main window, while the dark mode
 * switch changes the store on the spot.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "process/menu.hpp"
#include "process/shortcuts.hpp"
#include "runtime/thread_recv.hpp"
#include "ui/components/dialog_window_keys.hpp"

using namespace tolvane;
namespace state = tolvane::engine::state;

namespace {

// Records what the menu and theme code ask of a window.
class RecordingWindow final : public webview_shell::WebviewHost {
public:
    webview_shell::WindowId id() const override { return 1; }
    core::expected<void, std::string> evaluate_script(std::string script) override {
        scripts.push_back(std::move(script));
        return {};
    }
    core::expected<void, std::string> load_url(std::string_view) override { return {}; }
    void set_visible(bool) override {}
    void present() override {}
    std::string title() const override { return "Tolvane"; }
    void set_title(std::string) override {}
    void set_keep_above(bool) override {}
    void open_devtools() override {}
    void set_submenu(std::string_view id, std::vector<webview_shell::MenuItem> items, bool enabled) override {
        submenu_id = id;
        // The items replace those of the call before, so a test sees the submenu as the last call
        // handed it over.
        submenu = std::move(items);
        submenu_enabled = enabled;
    }
    void set_dark_frame(bool dark) override { dark_frame = dark; }

    std::vector<std::string> scripts;
    std::string submenu_id;
    std::vector<webview_shell::MenuItem> submenu;
    bool submenu_enabled = false;
    // Empty until a frame is asked for, which tells "never called" from "called with false".
    std::optional<bool> dark_frame;
};

// Writes one line per item, indented by two spaces per depth, and calls itself one level deeper
// for a nested submenu. At depth 1 the item file_new gives two spaces, then file_new "New Project"
// Ctrl+N. Depth 0 gives no indentation.
std::string describe(const std::vector<webview_shell::MenuItem>& items, int depth = 1) {
    std::string out;
    for (const auto& item : items) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        // An item with neither id nor submenu is taken for a separator. The submenu is tested too,
        // so that a submenu without an id is still printed with its contents.
        if (item.id.empty() && !item.submenu) {
            out += "---\n";
            continue;
        }
        // The optional parts bring their own leading space, so an item without an accelerator
        // leaves no blank at the end of its line.
        out += fmt::format("{} \"{}\"{}{}\n", item.id, item.label, item.accelerator.empty() ? "" : " " + item.accelerator,
                           item.enabled ? "" : " (disabled)");
        if (item.submenu) out += describe(*item.submenu, depth + 1);
    }
    return out;
}

TEST(MenuBar, Golden) {
    std::string text;
    // Binding the loop to a data member of the temporary menu bar keeps the whole temporary alive
    // until the loop ends. An accessor returning a reference would not do that.
    for (const auto& sub : menu::build_menu_bar("2026.12.17-0300").submenus) text += sub.label + "\n" + describe(sub.items);
    EXPECT_EQ(text,
              "File\n"
              "  file_new \"New Project\" Ctrl+N\n"
              "  file_open \"Open…\" Ctrl+O\n"
              "  file_open_recent \"Open Recent\" (disabled)\n"
              "  ---\n"
              "  file_save \"Save\" Ctrl+S\n"
              "  file_save_as \"Save As…\" Ctrl+Shift+S\n"
              "  file_export \"Export Project…\"\n"
              "  file_send \"Send Project to…\"\n"
              "  file_reveal \"Show Project in Explorer\"\n"
              "  ---\n"
              "  file_import \"Import Cues from Project…\"\n"
              "  file_batch_edit \"Batch Edit Cues…\"\n"
              "  file_renumber \"Renumber Cues…\"\n"
              "  file_find_missing \"Find Missing Files…\"\n"
              "  ---\n"
              "  app_quit \"Exit\" Ctrl+Q\n"
              "View\n"
              "  view_dark_mode \"Toggle Dark Mode\" Ctrl+Shift+D\n"
              "  ---\n"
              "  view_clock_window \"Clock Window\"\n"
              "  view_cue_text_window \"Cue Text Window\"\n"
              "Help\n"
              "  help_open_logs \"Open Logs Folder\"\n"
              "  help_open_osc_presets \"Open OSC Presets Folder\"\n"
              "  help_open_cache \"Open Cache Folder\"\n"
              "  help_check_updates \"Check for Updates…\"\n"
              "  help_open_source \"Open Source Licenses…\"\n"
              "  ---\n"
              "  version \"Version 2026.12.17-0300\" (disabled)\n");
}

TEST(MenuBar, OpenRecentShowsFiveAndRebuildsWhole) {
    RecordingWindow window;
    std::vector<std::filesystem::path> recent;
    // Eight paths against a limit of five, and an ampersand in each name, which has to reach the
    // label unchanged.
    for (int i = 0; i < 8; ++i) recent.push_back(fmt::format("/shows/R&D_{}.tvproject", i));
    menu::rebuild_recent_menu(window, recent);
    // The same list a second time must again hand over five entries, not five more on top of the
    // first ones.
    menu::rebuild_recent_menu(window, recent);
    EXPECT_EQ(window.submenu_id, menu::open_recent_id);
    EXPECT_TRUE(window.submenu_enabled);
    EXPECT_EQ(describe(window.submenu, 0),
              "recent_0 \"/shows/R&D_0.tvproject\"\nrecent_1 \"/shows/R&D_1.tvproject\"\n"
              "recent_2 \"/shows/R&D_2.tvproject\"\nrecent_3 \"/shows/R&D_3.tvproject\"\n"
              "recent_4 \"/shows/R&D_4.tvproject\"\n");
    // With nothing to list, the submenu is still sent, empty and disabled, so that old entries do
    // not stay behind.
    menu::rebuild_recent_menu(window, {});
    EXPECT_FALSE(window.submenu_enabled);
    EXPECT_TRUE(window.submenu.empty());
}

TEST(Theme, ClassTextAndFrame) {
    using engine::settings::UiSize;
    // The blank after the theme name stays even when the normal size adds no class of its own.
    EXPECT_EQ(menu::theme_class_text(true, UiSize::Normal), "dark ");
    EXPECT_EQ(menu::theme_class_text(true, UiSize::Small), "dark ui-small");
    EXPECT_EQ(menu::theme_class_text(false, UiSize::Tiny), "light ui-tiny");
    RecordingWindow window;
    menu::apply_theme(window, true, UiSize::Small);
    // Comparing the whole list also proves that one theme change runs exactly one script.
    EXPECT_EQ(window.scripts, std::vector<std::string>{"document.body.className = \"dark ui-small\";"});
    EXPECT_EQ(window.dark_frame, true);
}

// Ctrl is needed for every action. Shift tells Save from Save As and is required for dark mode,
// but makes no difference to New and Open, and Alt or Meta beside Ctrl changes nothing in the
// cases here. A field of the wrong type does not count: "ctrl":"yes" is not a held Ctrl, and a
// numeric code matches no key. Text that is not JSON gives None instead of an error.
TEST(Shortcuts, Table) {
    struct Case {
        const char* json;
        ShortcutAction action;
    };
    const Case cases[] = {
        {R"({"code":"KeyN","ctrl":true})", ShortcutAction::NewProject},
        {R"({"code":"KeyN","ctrl":true,"shift":true})", ShortcutAction::NewProject},
        {R"({"code":"KeyN","ctrl":true,"alt":true})", ShortcutAction::NewProject},
        {R"({"code":"KeyO","ctrl":true,"shift":true})", ShortcutAction::OpenProject},
        {R"({"code":"KeyS","ctrl":true})", ShortcutAction::Save},
        {R"({"code":"KeyS","ctrl":true,"alt":true,"meta":true})", ShortcutAction::Save},
        {R"({"code":"KeyS","ctrl":true,"shift":true})", ShortcutAction::SaveAs},
        {R"({"code":"KeyD","ctrl":true,"shift":true})", ShortcutAction::ToggleDarkMode},
        {R"({"code":"KeyD","ctrl":true})", ShortcutAction::None},
        {R"({"code":"KeyD","shift":true})", ShortcutAction::None},
        {R"({"code":"KeyS"})", ShortcutAction::None},
        {R"({"code":"KeyS","ctrl":"yes"})", ShortcutAction::None},
        {R"({"code":"Digit1","ctrl":true})", ShortcutAction::None},
        {R"({"code":42,"ctrl":true})", ShortcutAction::None},
        {"not json", ShortcutAction::None},
    };
    for (const auto& c : cases) EXPECT_EQ(shared_shortcut_action(read_key_event(c.json)), c.action) << c.json;
}

TEST(Shortcuts, EveryMainWindowShortcutIsAMenuAccelerator) {
    // In the main window GTK runs the accelerator and the page never sees the key, so the key
    // path must not hold a shortcut the menu lacks.
    std::set<std::string> accelerators;
    for (const auto& sub : menu::build_menu_bar("v").submenus)
        for (const auto& item : sub.items) accelerators.insert(item.accelerator);
    // A shortcut added to the key path belongs in this list as well, since the list is written by
    // hand and not derived from the key table. Items without an accelerator only put an empty text
    // into the set, which no lookup asks for.
    for (const char* keys : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Shift+D"}) {
        EXPECT_TRUE(accelerators.contains(keys)) << keys;
    }
}

TEST(Shortcuts, SecondaryWindowSendsNewAndOpenToTheMainWindowAndTogglesDarkModeHere) {
    int saves = 0;
    state::Services services;
    // Set before the store is built, because the store receives the services in its constructor.
    services.save_settings = [&](const engine::settings::Settings&) { ++saves; };
    state::AppStore store(state::GlobalStore{}, services);
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    // The store gets the sending end; the test keeps the receiving end and plays the part of the
    // main window.
    store.root().update([&](state::GlobalStore& g) { g.remote.events = tx; });
    reactive::Store<state::AlertStore> alert_store{state::AlertStore{}};
    state::AlertLens alert = alert_store.lens();

    ui::components::handle_window_key(read_key_event(R"({"code":"KeyN","ctrl":true})"), store, alert);
    ui::components::handle_window_key(read_key_event(R"({"code":"KeyO","ctrl":true,"alt":true})"), store, alert);
    // The deadline is the present moment, so this takes what is already queued and does not wait.
    // The events must therefore have been sent before handle_window_key returned.
    auto first = runtime::recv_until(rx, std::chrono::steady_clock::now());
    auto second = runtime::recv_until(rx, std::chrono::steady_clock::now());
    // Fatal, because both results are dereferenced next.
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(std::holds_alternative<engine::NewProjectRequest>(*first));
    EXPECT_TRUE(std::holds_alternative<engine::OpenProjectRequest>(*second));
    EXPECT_FALSE(alert_store.peek().open) << "the question is asked in the main window";

    ui::components::handle_window_key(read_key_event(R"({"code":"KeyD","ctrl":true,"shift":true})"), store, alert);
    EXPECT_TRUE(store.peek().settings.dark_mode);
    // One key press, one save: the new setting is stored at once and not twice.
    EXPECT_EQ(saves, 1);

    // The main window's loop has ended: the request is dropped quietly.
    { auto gone = std::move(rx); }
    // The block above moved the receiver into a local and destroyed it, so this send has nobody to
    // receive it. The check is simply that the call returns.
    ui::components::handle_window_key(read_key_event(R"({"code":"KeyN","ctrl":true})"), store, alert);
}

}  // namespace
