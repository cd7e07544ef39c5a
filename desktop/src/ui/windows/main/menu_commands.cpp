/*
 * Turns the id of a chosen native menu item into a task that carries the command out. The event
 * handler starts the task in the root's scope, and the task walks one chain of id comparisons to
 * the matching branch. Some branches only start an action or call a hook and end at once, while
 * others wait on dialogs, file work or the blocking pool. State is read from the store with peek
 * when the branch runs, so a command sees the project as it is then.
 */
#include "ui/windows/main/menu_commands.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/project/ops/relocation.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/project_files.hpp"
#include "engine/user_folders.hpp"
#include "process/explorer.hpp"
#include "process/shortcuts.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/renumber.hpp"

namespace tolvane::ui::windows::main {
namespace {

constexpr std::string_view recent_prefix = "recent_";

// The index of "recent_<n>": an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> recent_index(std::string_view id) {
    // The prefix is cut off, one plus sign is allowed, and the next character must be a digit,
    // which turns away "recent_", "recent_-1" and "recent_++3". For "recent_+12" the digits left
    // are "12" and the result is 12.
    if (!id.starts_with(recent_prefix)) return std::nullopt;
    std::string_view digits = id.substr(recent_prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Parsing has to succeed and also use up the text: "recent_3x" stops at the x and gives
    // nothing, and a number too large for 64 bits is reported as an error instead of wrapping to a
    // valid index.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

// Import Cues: a project file chosen beside the open one, loaded into the import store, then the
// Import Cues window.
runtime::Task<void> import_cues(MainWindowHandles handles) {
    state::AppStore& store = *handles.store;
    platform::FileDialogRequest request;
    request.filters = {{"Project", {"tvproject"}}};
    request.title = "Import Cues";
    const std::filesystem::path project_path = store.peek().project_path;
    // A project that was never saved has an empty path and so no parent; the request then goes out
    // without a start folder.
    if (project_path.has_parent_path()) request.start_folder = project_path.parent_path();
    auto chosen = co_await state::ask_dialog(store, false, std::move(request));
    // No file chosen ends the command here, before the import store is touched.
    if (!chosen) co_return;
    co_await state::load_import_project(store, handles.imports, std::move(*chosen));
    // The store is looked at again after the load, so the window opens only when there is an
    // import to show; the opener may also be empty.
    if (handles.imports.peek().imported && handles.openers.import_cues) co_await handles.openers.import_cues();
}

// Shows a file in the file manager, on the blocking pool.
struct RevealJob {
    // The job holds its own copy of the path, so it does not depend on the command's frame or the
    // store while it runs on another thread.
    std::filesystem::path file;
    void operator()() const { reveal_in_explorer(file); }
};

}  // namespace

// The parameters are taken by value because they live in the coroutine's frame: the command can
// wait for seconds after the event and the caller's objects are gone. Hooks are tested before they
// are called, since calling an empty std::function throws std::bad_function_call.
runtime::Task<void> run_menu_command(std::string id, MainWindowHandles handles, MenuHooks hooks) {
    state::AppStore& store = *handles.store;
    const state::AlertLens& alert = handles.alert;
    if (id == "file_new") {
        run_shared_action(ShortcutAction::NewProject, store, alert);
    } else if (id == "file_open") {
        run_shared_action(ShortcutAction::OpenProject, store, alert);
    } else if (id == "file_save") {
        run_shared_action(ShortcutAction::Save, store, alert);
    } else if (id == "file_save_as") {
        run_shared_action(ShortcutAction::SaveAs, store, alert);
    } else if (id == "view_dark_mode") {
        run_shared_action(ShortcutAction::ToggleDarkMode, store, alert);
    } else if (id == "file_export") {
        if (hooks.export_project) co_await hooks.export_project();
    } else if (id == "file_reveal") {
        // A copy, not a reference into the store: it is used to build the job whatever happens to
        // the project later.
        const std::filesystem::path path = store.peek().project_path;
        if (path.empty()) {
            state::push_notification(store, state::NotificationLevel::Info, "Project has not been saved yet.");
        } else {
            // The file manager's answer may take seconds (it may be started for it). A named
            // job and awaitable: g++ 12 destroys a lambda's captures in a co_await twice.
            auto revealed = engine::run_blocking(RevealJob{path});
            (void)co_await std::move(revealed);
        }
    } else if (id == "file_import") {
        co_await import_cues(handles);
    } else if (id == "file_batch_edit") {
        // With no cues the user gets an alert and the window hook is not called.
        if (store.peek().project.cues.empty()) {
            show_no_cues_to_edit(alert);
        } else if (hooks.open_window) {
            hooks.open_window(id);
        }
    } else if (id == "file_send" || id == "view_clock_window" || id == "view_cue_text_window") {
        // These commands differ only in the id handed on, which tells the hook which window is
        // meant.
        if (hooks.open_window) hooks.open_window(id);
    } else if (id == "file_renumber") {
        co_await confirm_renumber_cues(store, alert);
    } else if (id == "file_find_missing") {
        co_await engine::project_ops::relocate_missing_files(store);
    } else if (id == "app_quit") {
        if (hooks.request_quit) hooks.request_quit();
    } else if (id == "help_open_logs") {
        open_folder_in_explorer(engine::config_subdir("logs"));
    } else if (id == "help_open_osc_presets") {
        open_folder_in_explorer(engine::config_subdir("osc presets"));
    } else if (id == "help_open_cache") {
        open_folder_in_explorer(engine::cache_dir());
    } else if (id == "help_check_updates") {
        if (hooks.check_for_updates) co_await hooks.check_for_updates();
    } else if (id == "help_open_source") {
        (void)state::show_open_source_licenses(alert);
    } else if (auto index = recent_index(id)) {
        // Reached only when no fixed id matched. The index counts from zero and is checked against
        // the list as it is now, which may have changed since the menu was built: with three
        // recent projects, "recent_2" opens the last one and "recent_3" does nothing.
        const auto& recent = store.peek().settings.recent_projects;
        if (*index < recent.size()) co_await state::confirm_save_before_open(store, alert, recent[*index]);
    }
}

void menu_event_handler(const webview_shell::ShellLoopEvent& event, const MainWindowHandles& handles,
                        const MenuHooks& hooks) {
    // The pointer is null when the event holds another alternative. Otherwise it points into the
    // event, so the id is copied into the task's parameter before this handler returns.
    const auto* chosen = std::get_if<webview_shell::ShellLoopEvent::NativeMenuEvent>(&event.value);
    if (chosen == nullptr) return;
    TLOG_INFO(log_target, "menu command '{}'", chosen->id);
    // The commands' own tasks (the shared actions start theirs) belong to the root's scope.
    handles.scope->enter([&] { handles.scope->spawn(run_menu_command(chosen->id, handles, hooks)); });
}

}  // namespace tolvane::ui::windows::main
