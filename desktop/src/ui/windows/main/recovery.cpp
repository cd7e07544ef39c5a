#include "ui/windows/main/recovery.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/blocking_jobs.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/project/text_scan.hpp"
#include "engine/settings/settings_changes.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/devices.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/snapshots.hpp"
#include "process/instance.hpp"
#include "process/startup.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::main {
namespace {

namespace fs = std::filesystem;
namespace project = engine::project;

// Through a shared handle: g++ 12 copies a lambda's captures bitwise when the closure becomes a
// coroutine argument.
struct ResolveJob {
    project::Project project;
    fs::path folder;
};
project::Project resolve_job(std::shared_ptr<ResolveJob> job) {
    project::Project copy = job->project;
    project::resolve_media_paths(copy, job->folder);
    return copy;
}

state::AlertQuestion recovery_question(const RecoveryCandidate& candidate) {
    // No Cancel button: Enter recovers, Escape leaves the kept pair for the next start.
    return state::AlertQuestion{"Recover Changes", recovery_message(candidate, std::chrono::system_clock::now()), "Recover",
                                std::string("Discard"), state::AlertButtonStyle::Submit, false, std::nullopt};
}

runtime::Task<void> open_behind_save_question(state::AppStore& store, state::AlertLens alert,
                                              std::optional<fs::path> path) {
    if (!path) co_return;
    co_await state::confirm_save_before_open(store, std::move(alert), std::move(path));
}

runtime::Task<void> remove_stale_temp_files_beside(fs::path project_file) {
    co_await engine::run_blocking(std::bind_front(&state::remove_stale_project_temp_files, std::move(project_file)));
}

runtime::Task<void> remove_unfinished_files_noted_in(fs::path notes) {
    co_await engine::run_blocking(std::bind_front(&state::remove_unfinished_files_noted, std::move(notes)));
}

}  // namespace

std::optional<fs::path> explicit_startup_path(const std::vector<fs::path>& pending, const std::vector<std::string>& arguments) {
    if (!pending.empty()) return pending.back();
    if (arguments.empty() || !instance::names_a_project(arguments.front())) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(arguments.front(), ec);
    if (ec) return std::nullopt;
    return absolute;
}

RecoveryCandidate recovery_candidate(engine::autosave::KeptAutosave kept) {
    fs::path stored(kept.project_path);
    kept.project.settings.name = stored.has_filename() ? project::lossy_utf8(stored.filename().native()) : "New Project";
    return RecoveryCandidate{std::move(kept.project), std::move(stored), kept.written, std::move(kept.older)};
}

std::string recovery_message(const RecoveryCandidate& candidate, std::chrono::system_clock::time_point now) {
    std::string text = "The last run ended with unsaved changes to ";
    text += candidate.project_path.has_filename() ? project::lossy_utf8(candidate.project_path.native())
                                                  : std::string("a show that was never saved");
    if (candidate.written) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *candidate.written);
        text += ", autosaved " + engine::autosave::age_text(std::max(age, std::chrono::seconds(0)));
    }
    text += ". Recover them?";
    if (candidate.older.size() == 1) {
        text += " An older copy is kept as " + project::lossy_utf8(candidate.older.front().native()) + ".";
    } else if (!candidate.older.empty()) {
        text += " Older copies are kept as ";
        for (std::size_t i = 0; i < candidate.older.size(); ++i) {
            if (i > 0) text += i + 1 == candidate.older.size() ? " and " : ", ";
            text += project::lossy_utf8(candidate.older[i].native());
        }
        text += ".";
    }
    return text;
}

runtime::Task<void> recover_autosave_prompt(state::AppStore& store, state::AlertLens alert, RecoverySetup setup) {
    reactive::spawn(state::refresh_output_devices(store));
    if (!setup.main_window.expired()) {
        store.field(&state::GlobalStore::main_window_context, state::StoreField::main_window_context).write(setup.main_window);
    }
    std::function<std::vector<fs::path>()> take_pending = setup.take_pending_open_paths;
    if (!take_pending) take_pending = &startup::take_pending_launch_paths;
    std::optional<fs::path> explicit_path = explicit_startup_path(take_pending(), setup.arguments);
    std::optional<fs::path> candidate_path = explicit_path;
    if (!candidate_path) candidate_path = store.settings().peek().last_project;

    std::optional<RecoveryCandidate> candidate;
    if (auto* autosave = setup.autosave) {
        // Moves this run's predecessor's pair to the kept pair (keeping a pair's project and path
        // together), then reads the kept project; an unreadable one is set aside and reported by
        // the next new or open.
        autosave->set_aside();
        if (auto kept = autosave->read_kept()) candidate = recovery_candidate(std::move(*kept));
        if (auto superseded = autosave->take_superseded()) {
            state::push_notification(store, state::NotificationLevel::Warning,
                                     "Unsaved changes from the last run to " + project::lossy_utf8(superseded->show.native()) +
                                         " are not offered: the file was saved or replaced after them. They are kept as " +
                                         project::lossy_utf8(superseded->kept_as.native()));
        }
    }
    // What saves and exports killed in an earlier run left, wherever they wrote (a Save As to a new
    // name, an export's ".part"), goes in the background.
    if (const auto& notes = store.services().unfinished_files) reactive::spawn(remove_unfinished_files_noted_in(*notes));
    // A save killed before the last run ended leaves its temporary file beside the show; Recover
    // installs the show without opening its file, so nothing else would remove it at start. In
    // the background: the question need not wait for a slow folder.
    if (candidate && !candidate->project_path.empty()) reactive::spawn(remove_stale_temp_files_beside(candidate->project_path));
    if (candidate) {
        // The question must not close another alert's reply channel, nor be closed by one.
        co_await state::wait_until_alert_closed(alert);
        auto reply = state::show_alert(alert, recovery_question(*candidate));
        reactive::spawn(answer_recovery_prompt(store, alert, std::move(reply), std::move(*candidate),
                                               std::move(explicit_path), std::move(candidate_path), setup.autosave));
        co_return;
    }
    if (candidate_path) co_await state::open_project_file(store, alert, std::move(*candidate_path));
    if (store.peek().project_path.empty()) co_await state::new_project(store);
}

runtime::Task<void> answer_recovery_prompt(state::AppStore& store, state::AlertLens alert, state::AlertReplyReceiver reply,
                                           RecoveryCandidate candidate, std::optional<fs::path> explicit_path,
                                           std::optional<fs::path> candidate_path,
                                           engine::autosave::AutosaveFiles* autosave) {
    auto answer = co_await state::wait_alert_reply(std::move(reply));
    if (!answer) co_return;
    switch (answer->choice) {
        case state::AlertChoice::Confirm: {
            auto job = std::make_shared<ResolveJob>(ResolveJob{candidate.project, candidate.project_path.parent_path()});
            auto resolved = co_await engine::run_blocking(std::bind_front(&resolve_job, job));
            project::Project restored = resolved ? std::move(*resolved) : std::move(candidate.project);
            co_await state::apply_loaded_project(store, std::move(restored), candidate.project_path);
            // Unsaved from the start, so that quitting asks and the autosave keeps it.
            store.field(&state::GlobalStore::saved_text, state::StoreField::saved_text).write(std::string());
            if (autosave) autosave->remove_kept_after_next_write();
            state::schedule_autosave(store);
            // The recovered show is the newer state of that very file: opening it again would
            // offer to throw the recovered work away.
            if (explicit_path && !candidate.project_path.empty() &&
                engine::settings::same_project_path(*explicit_path, candidate.project_path)) {
                co_return;
            }
            co_await open_behind_save_question(store, alert, std::move(explicit_path));
            co_return;
        }
        case state::AlertChoice::Second:
            if (autosave) autosave->remove_kept();
            break;
        case state::AlertChoice::Cancel:
            break;
    }
    co_await open_behind_save_question(store, alert, std::move(candidate_path));
}

}  // namespace tolvane::ui::windows::main
