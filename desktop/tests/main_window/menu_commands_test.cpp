/*
 * Sends native menu ids to the main window's menu handler and compares a one-line text of the
 * effects with an expected one. Each id gets a fresh rig; hook calls are noted as they happen, and
 * once the tasks have ended the dialog requests, the open alert and the new notifications are
 * added after them. The text is therefore grouped by kind rather than by time, and an empty text
 * means that none of these effects occurred.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/state/snapshots.hpp"
#include "keys_harness.hpp"
#include "ui/windows/main/menu_commands.hpp"

namespace main_window_test {
namespace {

using webview_shell::ShellLoopEvent;

struct Case {
    std::string id;
    std::string expected;
    bool cues = true;
};

// One menu event through the main window's handler, run until its tasks are done; what it did as
// text: the hooks called, the file dialogs asked, the question shown and the new notifications.
std::string choose(const Case& c) {
    KeysRig rig;
    if (c.cues) rig.set_cues("ab");
    // The import and save-as dialogs are expected to start in this file's folder, /shows.
    rig.store().field(&state::GlobalStore::project_path, state::StoreField::project_path).write("/shows/now.tvproject");
    // None of these is meant to exist, so a chosen recent project shows itself by a failure notice
    // naming its path.
    rig.store().settings().update([](auto& s) {
        s.recent_projects = {"/gone/a.tvproject", "/gone/b.tvproject", "/gone/c.tvproject"};
    });
    state::mark_project_saved(rig.store());  // nothing to ask about before an open
    std::vector<std::string> parts;
    main::MenuHooks hooks;
    hooks.request_quit = [&] { parts.push_back("quit"); };
    hooks.export_project = [&]() -> runtime::Task<void> {
        parts.push_back("export");
        co_return;
    };
    hooks.check_for_updates = [&]() -> runtime::Task<void> {
        parts.push_back("update check");
        co_return;
    };
    hooks.open_window = [&](const std::string& id) { parts.push_back("window " + id); };
    // Notifications that the set-up itself may have posted are left out of the result.
    const std::size_t notices = rig.store().peek().notifications.size();

    main::menu_event_handler(ShellLoopEvent{ShellLoopEvent::NativeMenuEvent{c.id}}, rig.handles(), hooks);
    // Opens run on the blocking pool: real time for them, virtual time for the rest.
    for (int i = 0; i < 2000 && rig.scope.running_task_count() > 0; ++i) {
        rig.settle(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const auto& r : rig.h.dialog.requests) {
        const bool save = r.kind == platform::testing::PresetFileDialog::Kind::Save;
        std::string text = save ? "save dialog" : "open dialog";
        for (const auto& f : r.request.filters) text += " " + f.name;
        if (r.request.start_folder) text += " from " + r.request.start_folder->string();
        parts.push_back(text);
    }
    if (rig.alert.peek().open) parts.push_back("ask " + rig.alert.peek().message);
    const auto& all = rig.store().peek().notifications;
    // Only the text before the first ": " is kept, which drops the detail after it; a text without
    // it stays whole, since find then gives npos.
    for (std::size_t i = notices; i < all.size(); ++i) parts.push_back("notice " + all[i].text.substr(0, all[i].text.find(": ")));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " | ") + p;
    return out;
}

TEST(MenuCommands, EachIdRunsItsCommandAndOthersDoNothing) {
    // Recent ids count from zero: recent_2 is the third entry and recent_3 lies past the end. A
    // plus sign is accepted; a minus sign, a letter or a missing number is not. Other ids must
    // match exactly, including case and trailing blanks.
    const Case cases[] = {
        {"app_quit", "quit"},
        {"file_export", "export"},
        {"help_check_updates", "update check"},
        {"file_send", "window file_send"},
        {"view_clock_window", "window view_clock_window"},
        {"view_cue_text_window", "window view_cue_text_window"},
        {"file_batch_edit", "window file_batch_edit"},
        {"file_batch_edit", "ask The project has no cues to edit.", false},
        {"file_renumber", "ask Renumber all cues 1, 2, 3\u2026 in their current list order?"},
        {"file_import", "open dialog Project from /shows"},
        {"file_save_as", "save dialog Project from /shows"},
        {"file_open", "open dialog Project"},
        {"recent_2", "notice Failed to open /gone/c.tvproject"},
        {"recent_+1", "notice Failed to open /gone/b.tvproject"},
        {"recent_3", ""},
        {"recent_", ""},
        {"recent_x", ""},
        {"recent_-1", ""},
        {"File_New", ""},
        {"file_new ", ""},
        {"version", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(choose(c), c.expected) << c.id << (c.cues ? "" : " without cues");
}

TEST(MenuCommands, RevealOfANeverSavedProjectSaysSo) {
    KeysRig rig;
    main::menu_event_handler(ShellLoopEvent{ShellLoopEvent::NativeMenuEvent{"file_reveal"}}, rig.handles(), {});
    rig.settle();
    // back() on an empty list would be undefined, so this check has to end the test.
    ASSERT_FALSE(rig.store().peek().notifications.empty());
    EXPECT_EQ(rig.store().peek().notifications.back().text, "Project has not been saved yet.");
}

}  // namespace
}  // namespace main_window_test
