/*
 * Swaps the show held in the store for a fresh or loaded one, and writes the open show back to its
 * file. Coroutines take the steps on the UI side and hand file work to run_blocking through plain
 * functions bound with std::bind_front. An open runs from the dialog through open_project_file,
 * which loads and checks, to apply_loaded_project, which installs. A save runs through
 * write_project_file, whose outcome may lead to a question and another save. Counters tie this
 * together: open_sequence drops superseded opens, save_generation orders saves, and project_epoch
 * reveals a swap during a save.
 */
#include "engine/state/project_files.hpp"

#include <charconv>

#include <fmt/format.h>
#include <span>

#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "core/record_id.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/settings/settings_changes.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/cut_texts.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/show_notices.hpp"
#include "engine/state/snapshots.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::state {
namespace {

// Installs `next` as the open show; the one it replaces is freed off the UI thread.
void replace_project(AppStore& store, project::Project next) {
    // std::exchange moves the old show out inside the update, and it is handed off once the update
    // has ended, so the destructor of a large show does not run while the store is being changed.
    project::Project replaced;
    store.project().update([&](project::Project& current) { replaced = std::exchange(current, std::move(next)); });
    release_in_background(std::move(replaced));
}

constexpr std::string_view project_files_log_target = "Tolvane::engine::state::project";

// The operator must learn why, not only that: a full disk and a read-only folder ask for
// different remedies.
void report_save_failure(AppStore& store, std::string_view reason) {
    push_notification(store, NotificationLevel::Error, "Saving the project failed: " + std::string(reason));
}

constexpr auto dialog_delay = std::chrono::milliseconds(150);
// Counted from before the text is rendered until the write has come back. At 899 ms the show is
// marked saved; at 900 ms it stays unsaved and an autosave is scheduled.
constexpr auto slow_save = std::chrono::milliseconds(900);

const std::vector<platform::FileFilter> project_filters{{"Project", {"tvproject"}}};

// Jobs and callbacks are built by plain functions, outside the coroutines: g++ 12 mis-handles
// lambda captures made inside a coroutine body.
using DialogAnswerReceiver = runtime::oneshot::Receiver<std::optional<std::filesystem::path>>;

// Turns the dialog's callback into something a coroutine can await: the callback sends the chosen
// path into a oneshot channel, and the caller gets the receiving end at once, before the operator
// has answered.
DialogAnswerReceiver show_dialog(platform::FileDialog& dialog, bool save, platform::FileDialogRequest request) {
    auto [tx, rx] = runtime::oneshot::channel<std::optional<std::filesystem::path>>();
    // The callback is passed on by copy, and a lambda that owned the sender itself would need it
    // to be copyable. Copies of the callback share this one sender instead.
    auto sender = std::make_shared<runtime::oneshot::Sender<std::optional<std::filesystem::path>>>(std::move(tx));
    auto answer = [sender](std::optional<std::filesystem::path> chosen) { sender->send(std::move(chosen)); };
    if (save) dialog.save_file(std::move(request), answer);
    else dialog.open_file(std::move(request), answer);
    // The explicit move is needed: `rx` is a structured binding, and the language does not move
    // those implicitly on return.
    return std::move(rx);
}

using RenderProject = std::function<core::expected<std::string, std::string>(const project::Project&,
                                                                            const std::optional<std::string>&)>;

// The folder that the renderer is given along with the show: "/shows/a.tvproject" gives "/shows",
// while a bare "a.tvproject" has no parent and gives none.
std::optional<std::string> base_folder_of(const std::filesystem::path& path) {
    if (!path.has_parent_path()) return std::nullopt;
    return path.parent_path().string();
}

// Loads, then renders the result once as a trial to measure it. A failed load is passed on as it
// is, and without a renderer the size is not checked.
ProjectLoad checked_load(const std::function<ProjectLoad(const std::filesystem::path&)>& loader,
                         const RenderProject& render, const std::filesystem::path& path) {
    ProjectLoad loaded = loader(path);
    if (!loaded || !render) return loaded;
    const auto text = render(*loaded, base_folder_of(path));
    // A trial render that fails does not fail the open; just a text that was produced and is too
    // long does. A text of exactly the limit still passes, as it does in write_project_file.
    if (text && text->size() > project::max_project_file_size) {
        TLOG_ERROR(project_files_log_target, "open_project: {} would save as {} bytes, over the {} byte limit", path.string(),
                   text->size(), project::max_project_file_size);
        // The shift by 20 turns bytes into whole MiB, rounding down.
        return core::unexpected(fmt::format("saved, the project would be larger than {} MiB, more than a project file may hold",
                                            project::max_project_file_size >> 20));
    }
    return loaded;
}

struct LoadJobResult {
    ProjectLoad loaded;
    std::optional<std::uint64_t> content;  // what the file held, read before the load
};

// Blocking: the show at `path`, unless its text as a save would write it is larger than a
// project file may be. The reader's size cap is on the file, and a file can be far smaller than
// the text the desk writes of it (attributes it leaves out, defaults, shorter escapes): opened,
// such a show could never be saved again, and every edit would be lost.
//
// The content is taken before the load: a file that changes in between then looks changed at the
// next save, which asks, instead of looking like the show the desk holds.
LoadJobResult load_with(const std::function<ProjectLoad(const std::filesystem::path&)>& loader,
                        const RenderProject& render, const std::filesystem::path& path) {
    remove_stale_project_temp_files(path);
    // The empty error is a placeholder, replaced by the outcome of checked_load below.
    LoadJobResult result{ProjectLoad(core::unexpected(std::string())), std::nullopt};
    // A file that cannot be read here leaves `content` empty, and open_project_file then remembers
    // no hash for the path. The load still runs and reports its own error.
    if (auto bytes = core::read_regular_file(path, project::max_project_file_size)) result.content = content_hash(*bytes);
    result.loaded = checked_load(loader, render, path);
    return result;
}

std::optional<std::string> query_device(const std::function<std::optional<std::string>()>& query) { return query(); }

// What the save dialog is offered. `folder` is empty when the current path gives no place to start
// in.
struct SavePlace {
    std::string name;
    std::optional<std::filesystem::path> folder;
};

// Blocking: the default name and the start folder of the save dialog.
SavePlace save_place(const std::filesystem::path& current) {
    std::error_code ec;
    // An error while looking at the path counts as "not a folder", so a file that has since
    // vanished still supplies its name and parent.
    bool is_folder = !current.empty() && std::filesystem::is_directory(current, ec);
    SavePlace p;
    p.name = !is_folder && current.has_stem() ? current.stem().string() + ".tvproject" : "project.tvproject";
    if (current.empty()) return p;
    if (is_folder) p.folder = current;
    else if (current.has_parent_path()) p.folder = current.parent_path();
    return p;
}

// The text travels back with the outcome, so the coroutine can store exactly what was handed to
// the writer as `saved_text`.
struct SaveJobResult {
    SaveResult outcome;
    std::string text;
};

// Blocking: the project file written beside the old one, then put in place inside the autosave's
// step, which removes the autosave copies the save makes obsolete. A replaced file keeps its mode
// and owner. A show opened through a link is written through it, as the settings file is: the
// link stays, and the file it names is replaced whole, in that file's own folder. Temporary files
// that killed saves left there go first; this save's own is noted in `notes` while it is written.
core::expected<void, std::error_code> write_project_in_place(AutosavePort* autosave, std::uint64_t autosave_generation,
                                                             const std::optional<std::filesystem::path>& notes,
                                                             const std::filesystem::path& path, std::string_view text) {
    const auto target = core::link_target(path);
    // A link that cannot be resolved ends the save here, before a temporary file is written.
    if (!target) return core::unexpected(target.error());
    remove_stale_project_temp_files(*target);
    // Up to commit() the old file is untouched, so a failure while writing, such as a full disk,
    // leaves the previous save in place.
    auto prepared = core::PreparedReplacement::write(*target, std::as_bytes(std::span(text.data(), text.size())),
                                                     core::AtomicWriteOptions{.notes = notes});
    if (!prepared) return core::unexpected(prepared.error());
    if (!autosave) return prepared->commit();
    // The autosave decides when the commit runs and gets the path as the show was opened, not the
    // link's target. The lambda refers to the local `prepared`, so it must be called before
    // commit_save returns.
    return autosave->commit_save(autosave_generation, path, prepared->identity(), [&] { return prepared->commit(); });
}

SaveJobResult save_job(const std::shared_ptr<SaveGenerations>& table, const std::filesystem::path& path,
                       std::string& text, std::uint64_t generation, const WriteFile& write, bool keep_outside_changes) {
    // Members in a braced list are initialised from left to right, so `text` is saved first and
    // moved out afterwards. With the two the other way round, an emptied string would be written.
    return SaveJobResult{table->save(path, text, generation, write, keep_outside_changes), std::move(text)};
}

// Blocking: the folder a dialog starts in for the current project file.
std::filesystem::path open_dialog_start(const std::filesystem::path& project_path) {
    std::error_code ec;
    if (project_path.empty()) return {};
    auto canonical = std::filesystem::canonical(project_path, ec);
    if (ec) return {};
    if (std::filesystem::is_directory(std::filesystem::symlink_status(canonical, ec))) return canonical;
    return canonical.has_parent_path() ? canonical.parent_path() : std::filesystem::path();
}

project::Project empty_project() { return GlobalStore::fresh_project(); }

// The output a new show starts with, on the device the system query named. It gets a fresh record
// id, which new_project also enters as the default output.
Output default_output(std::string device) {
    Output out;
    out.id = core::new_record_id();
    out.name = "Default Output";
    out.type = "WASAPI";
    out.device = std::move(device);
    out.eq.enabled = true;
    out.volume = 1.0;
    out.editable = false;
    out.mix = OutputLayout::Stereo;
    return out;
}

// Called before a show is replaced. A save that is still being written compares project_epoch when
// it comes back, and a changed number tells it that its show is no longer the open one.
void bump_epochs(AppStore& store) {
    store.counters().analysis_epoch.fetch_add(1);
    store.counters().project_epoch.fetch_add(1);
}

reactive::Lens<std::filesystem::path> project_path_lens(AppStore& store) {
    return store.field(&GlobalStore::project_path, StoreField::project_path);
}

}  // namespace

void remove_stale_project_temp_files(const std::filesystem::path& path) {
    // A linked show is written beside the file the link names, and so are its temporary files.
    const auto target = core::link_target(path);
    // When the link cannot be resolved, the folder of the given path itself is cleaned.
    for (const auto& removed : core::remove_stale_temp_files(target ? *target : path)) {
        TLOG_INFO(project_files_log_target, "removed {}, left by a save that was interrupted", removed.string());
    }
}

void remove_unfinished_files_noted(const std::filesystem::path& notes) {
    for (const auto& removed : core::remove_unfinished_files(notes)) {
        TLOG_INFO(project_files_log_target, "removed {}, left by a save or export that was interrupted", removed.string());
    }
}

// A missing dialog service, an await that brings no answer and a cancelled dialog come out the
// same, as no path, so callers have one case to handle.
runtime::Task<std::optional<std::filesystem::path>> ask_dialog(AppStore& store, bool save,
                                                               platform::FileDialogRequest request) {
    platform::FileDialog* dialog = store.services().file_dialog;
    if (!dialog) co_return std::nullopt;
    auto rx = show_dialog(*dialog, save, std::move(request));
    auto chosen = co_await std::move(rx);
    co_return chosen ? std::move(*chosen) : std::nullopt;
}

// With the own version 1795892072, "+1795892073" is newer and "1795892072" is not. Empty text, a
// lone "+", "12a" and a number too large for 64 bits are not newer either, so such a file opens
// without the question.
bool is_newer_project_version(std::string_view version) noexcept {
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (!version.empty() && version.front() == '+') version.remove_prefix(1);
    if (version.empty()) return false;
    for (char c : version) {
        if (c < '0' || c > '9') return false;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), value);
    if (ec != std::errc() || end != version.data() + version.size()) return false;
    return value > own_project_version;
}

runtime::Task<void> new_project(AppStore& store) {
    // Playback is stopped while the old show is still in the store.
    co_await stop_all_under_lock(store);
    // The device query may block (a sound server that does not answer); it runs before the
    // swap so that the swap itself happens in one turn.
    std::optional<std::string> device;
    if (auto query = store.services().default_output_device) {
        auto answer = co_await run_blocking(std::bind_front(&query_device, query));
        // The answer is doubly optional: the job may not have finished, or the query may have
        // found no device. Either way the new show starts without an output.
        if (answer) device = std::move(*answer);
    }
    // There is no wait from here to the end, so other tasks on the UI runtime cannot see the new
    // show with the old path, selection or unsaved mark.
    bump_epochs(store);
    replace_project(store, empty_project());
    if (device) {
        Output out = default_output(*device);
        // The id is read from `out` before the move below. It becomes the default just when the
        // list is still empty, which makes this output the first.
        if (store.project().peek().outputs.empty()) {
            store.project().field(&project::Project::settings, 2).update(
                [&](project::ProjectSettings& s) { s.defaultoutput = out.id; });
        }
        store.project().update([&](project::Project& p) { p.outputs.push_back(std::move(out)); });
    }
    reset_selection_and_clipboard(store);
    // With the path cleared, the next save_project goes to the Save As dialog and cannot write the
    // new show over the old file.
    store.root().update([](GlobalStore& g) { g.project_path.clear(); });
    mark_project_saved(store);
    report_unreadable_autosave(store);
}

runtime::Task<void> new_project_step(AppStore& store) {
    co_await new_project(store);
    store.settings().update([](settings::Settings& s) { settings::set_last_project(s); });
    store.save_recent_projects();
}

// Does nothing, and saves nothing, when the last project is unset or is another file.
// open_project_file calls it after a failed load or a declined newer version.
void clear_last_project_if(AppStore& store, const std::filesystem::path& path) {
    const auto& last = store.settings().peek().last_project;
    if (!last || !settings::same_project_path(*last, path)) return;
    store.settings().update([](settings::Settings& s) { s.last_project.reset(); });
    store.save_recent_projects();
}

runtime::Task<void> open_project_dialog(AppStore& store, AlertLens alert, std::optional<std::filesystem::path> path) {
    // A path that the caller already has skips the dialog and goes straight to the load.
    if (!path) {
        std::filesystem::path current = store.peek().project_path;
        auto start = co_await run_blocking(std::bind_front(&open_dialog_start, current));
        // A job that did not finish is treated like an unknown folder: the request is left without
        // a start folder.
        std::filesystem::path folder = start ? std::move(*start) : std::filesystem::path();
        TLOG_INFO(project_files_log_target, "open_project: showing file dialog in {}", folder.string());
        co_await runtime::sleep(dialog_delay);
        platform::FileDialogRequest request;
        if (!folder.empty()) request.start_folder = folder;
        request.filters = project_filters;
        request.title = "Open Project";
        path = co_await ask_dialog(store, false, std::move(request));
        TLOG_INFO(project_files_log_target, "open_project: file dialog closed, file: {}", path ? path->string() : "none");
        if (!path) co_return;
    }
    co_await open_project_file(store, alert, std::move(*path));
}

// Loads on the blocking pool and installs the result unless a newer open has started. The show in
// the store is untouched until the load has succeeded and the version question, if there is one,
// is confirmed.
runtime::Task<void> open_project_file(AppStore& store, AlertLens alert, std::filesystem::path path) {
    // fetch_add returns the old value, so the sum is this open's own number. If two opens draw 4
    // and 5, the first finds 5 when its load returns and gives up.
    std::uint64_t mine = store.counters().open_sequence.fetch_add(1) + 1;
    std::function<ProjectLoad(const std::filesystem::path&)> loader = store.services().load_project;
    if (!loader) loader = &project::load_project_job;
    auto job = co_await run_blocking(std::bind_front(&load_with, loader, store.services().render_project, path));
    // Checked before the outcome is looked at, so a superseded open neither installs its show nor
    // reports its failure.
    if (store.counters().open_sequence.load() != mine) {
        TLOG_INFO(project_files_log_target, "open_project: {} superseded by a newer open", path.string());
        co_return;
    }
    ProjectLoad loaded = job ? std::move(job->loaded) : ProjectLoad(core::unexpected(std::string("the load job did not finish")));
    if (!loaded) {
        TLOG_ERROR(project_files_log_target, "open_project: failed to load project: {}", loaded.error());
        push_notification(store, NotificationLevel::Error,
                          "Failed to open " + path.string() + ": " + loaded.error());
        clear_last_project_if(store, path);
        co_return;
    }
    if (is_newer_project_version(loaded->version)) {
        // The file's own texts go into the plain message; nothing of it becomes markup.
        AlertQuestion question = danger_question(
            "Newer Project Version",
            path.string() + " was saved by Tolvane " + loaded->versiondisplay + ", this is " +
                std::string(own_project_version_display) +
                ". Opening it here may lose data the newer version saved. Open anyway?",
            "Open");
        auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
        // The question can stay up for a long time, and a newer open may have started meanwhile.
        // The sequence is therefore compared again, even after a confirmation.
        if (!reply || reply->choice != AlertChoice::Confirm || store.counters().open_sequence.load() != mine) {
            TLOG_INFO(project_files_log_target, "open_project: {} not opened (newer version)", path.string());
            // Forgetting the file takes an answer other than Open. An alert that ended without a
            // reply, or a confirmed open that was superseded, leaves the last project as it was.
            if (reply && reply->choice != AlertChoice::Confirm) clear_last_project_if(store, path);
            co_return;
        }
    }
    store.settings().update([&](settings::Settings& s) { settings::remember_recent_project(s, path); });
    store.save_recent_projects();
    // `job` holds a value here, since a missing job became a load error above. The remembered hash
    // is what a later save with OutsideChanges::Ask can compare the file with.
    if (job->content) store.save_generations()->remember(path, *job->content);
    auto install = apply_loaded_project(store, std::move(*loaded), path);
    co_await std::move(install);
    // Marked after the install, so that what counts as saved is the loaded show and not the one it
    // replaced.
    mark_project_saved(store);
}

runtime::Task<void> apply_loaded_project(AppStore& store, project::Project loaded, std::filesystem::path path) {
    co_await stop_all_under_lock(store);
    project_path_lens(store).write(std::move(path));
    bump_epochs(store);
    // The flag and the notices are taken from `loaded` now, because the next step moves it into
    // the store. They are shown after the swap, when the show they speak of is open.
    bool migrated = loaded.outputs_migrated;
    const std::optional<std::string> cut = cut_texts_notice(loaded);
    const std::vector<std::string> notices = opened_show_notices(loaded);
    replace_project(store, std::move(loaded));
    reset_selection_and_clipboard(store);
    report_unreadable_autosave(store);
    if (migrated) {
        push_notification(store, NotificationLevel::Warning,
                          "The DIR Edovir is replaced by the Orrin Link plugin (https://orrinlink.example/plugin"
                          "): its outputs are Orrin Link outputs now, pick the plugin's device again");
    }
    if (cut) push_notification(store, NotificationLevel::Warning, *cut);
    for (const std::string& notice : notices) push_notification(store, NotificationLevel::Warning, notice);
    // Started last, when the new tracks are in the store and analysis_epoch has moved on.
    start_installed_project_analyses(store);
}

runtime::Task<bool> save_project(AppStore& store, AlertLens alert) {
    std::filesystem::path path = store.peek().project_path;
    // A show without a file has nothing to compare with, so it goes to Save As; a save to the
    // show's own file asks about changes made outside.
    if (path.empty()) co_return co_await save_project_as(store, alert);
    co_return co_await write_project_file(store, alert, std::move(path), OutsideChanges::Ask);
}

runtime::Task<bool> save_project_as(AppStore& store, AlertLens alert) {
    // The operator chose the file in the dialog, which asks before replacing one.
    auto path = co_await choose_save_path(store);
    // A cancelled dialog gives an empty path, which write_project_file answers with false and no
    // message.
    co_return co_await write_project_file(store, alert, std::move(path), OutsideChanges::WriteOver);
}

namespace {

// A file its owner made read-only stays as it is; the show can still be saved elsewhere.
runtime::Task<bool> offer_save_as_for_read_only(AppStore& store, AlertLens alert, std::filesystem::path path) {
    // The failure is announced first, so it is on record even if the operator dismisses the
    // question.
    report_save_failure(store, path.string() + " is read-only");
    AlertQuestion question{"Read-Only Project",
                           path.string() + " is read-only, so the desk does not write over it. Save the show under "
                                           "another name?",
                           "Save As\u2026", std::nullopt, AlertButtonStyle::Submit, true, std::nullopt};
    auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
    if (!reply || reply->choice != AlertChoice::Confirm) co_return false;
    // The new save can end here again if the file chosen next is read-only as well.
    co_return co_await save_project_as(store, alert);
}

runtime::Task<bool> ask_before_writing_over(AppStore& store, AlertLens alert, std::filesystem::path path) {
    AlertQuestion question{"Project Changed on Disk",
                           path.string() + " was changed by another program since the desk last opened or saved it. "
                                           "Writing over it loses that change.",
                           "Write Over", std::string("Save As\u2026"), AlertButtonStyle::Danger, true, std::nullopt};
    auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
    if (!reply) co_return false;
    switch (reply->choice) {
        // WriteOver keeps the same question from coming up again. The text is rendered anew, so
        // edits made while the question was open are written too.
        case AlertChoice::Confirm: co_return co_await write_project_file(store, alert, std::move(path), OutsideChanges::WriteOver);
        case AlertChoice::Second: co_return co_await save_project_as(store, alert);
        case AlertChoice::Cancel: break;
    }
    TLOG_INFO(project_files_log_target, "save_project: {} left as another program wrote it", path.string());
    co_return false;
}

}  // namespace

runtime::Task<std::filesystem::path> choose_save_path(AppStore& store) {
    std::filesystem::path current = store.peek().project_path;
    auto place = co_await run_blocking(std::bind_front(&save_place, current));
    co_await runtime::sleep(dialog_delay);
    platform::FileDialogRequest request;
    // Without an answer from the job the dialog still opens, with the default name and no start
    // folder.
    if (place) {
        request.start_folder = place->folder;
        request.default_name = place->name;
    } else {
        request.default_name = "project.tvproject";
    }
    request.filters = project_filters;
    request.title = "Save Project As";
    auto chosen = co_await ask_dialog(store, true, std::move(request));
    co_return chosen.value_or(std::filesystem::path());
}

// Renders the show, writes it on the blocking pool and updates the store if that show is still
// open. True means that the save needs no further step, which includes a skipped one; false means
// it failed or was called off.
runtime::Task<bool> write_project_file(AppStore& store, AlertLens alert, std::filesystem::path path,
                                       OutsideChanges outside) {
    if (path.empty()) co_return false;
    TLOG_INFO(project_files_log_target, "saving project to: {}", path.string());
    // Read before the text is made, so that a swap at a later wait is noticed. If it is 7 here and
    // an open raises it to 8 during the write, the steps after the epoch check below are left out.
    std::uint64_t epoch = store.counters().project_epoch.load();
    runtime::TimePoint started = store.services().clock->now();
    auto text = render_project_text(store, path);
    if (!text) {
        report_save_failure(store, "the project could not be turned into file text");
        co_return false;
    }
    // The reader refuses a file over its size cap, so such a text would be a save that can never
    // be opened again: keep the file on disk as it was and say so.
    if (text->size() > project::max_project_file_size) {
        TLOG_ERROR(project_files_log_target, "project text of {} bytes is over the {} byte limit; not saved", text->size(),
                   project::max_project_file_size);
        report_save_failure(store, fmt::format("the project is larger than {} MiB, more than a project file may hold",
                                               project::max_project_file_size >> 20));
        co_return false;
    }
    // There is no wait between rendering and this draw, so a higher generation goes with a later
    // text, and of two saves to one path the newer text can win.
    std::uint64_t generation = store.counters().save_generation.fetch_add(1);
    AutosavePort* autosave = store.services().autosave;
    std::uint64_t autosave_generation = autosave ? autosave->draw_generation() : 0;
    WriteFile write = store.services().write_file;
    // The first three arguments are bound here; the path and the text are supplied when
    // SaveGenerations calls the writer. Without an autosave the generation of 0 is not used,
    // because the writer then commits directly.
    if (!write) write = std::bind_front(&write_project_in_place, autosave, autosave_generation, store.services().unfinished_files);
    auto table = store.save_generations();
    // The job holds its own copies of the path and the table pointer, and takes the text over. It
    // uses nothing of the store while this coroutine waits.
    auto outcome = co_await run_blocking(std::bind_front(&save_job, table, path, std::move(*text), generation, write,
                                                         outside == OutsideChanges::Ask));
    if (!outcome) {
        TLOG_ERROR(project_files_log_target, "save_project: save task failed: {}", "the job did not finish");
        report_save_failure(store, "the save job did not finish");
        co_return false;
    }
    SaveOutcome result = outcome->outcome.outcome;
    std::string& written = outcome->text;
    if (result == SaveOutcome::Failed) {
        report_save_failure(store, outcome->outcome.error.message());
        co_return false;
    }
    // Counts as success but shows no notice, and leaves the path, the saved text and the unsaved
    // mark to the save that went ahead of this one.
    if (result == SaveOutcome::Skipped) co_return true;
    if (result == SaveOutcome::ReadOnly) co_return co_await offer_save_as_for_read_only(store, alert, std::move(path));
    if (result == SaveOutcome::ChangedOutside) co_return co_await ask_before_writing_over(store, alert, std::move(path));
    push_notification(store, NotificationLevel::Info, "Project saved", true);
    if (store.counters().project_epoch.load() != epoch) {
        TLOG_INFO(project_files_log_target, "project switched while saving; the written file stays, the new project is untouched");
        co_return true;
    }
    store.settings().update([&](settings::Settings& s) { settings::remember_recent_project(s, path); });
    store.save_recent_projects();
    // Save As takes on the new path at this point, after the write succeeded. A failed or
    // cancelled one leaves the show tied to its old file.
    store.root().update([&](GlobalStore& g) { g.project_path = path; });
    // This is the text that went to the file, not the current state of the store, which may have
    // been edited during the write.
    store.field(&GlobalStore::saved_text, StoreField::saved_text).write(std::move(written));
    if (store.services().clock->now() - started >= slow_save) {
        // Edits made while a slow save wrote stay unsaved and reach the autosave.
        schedule_autosave(store);
    } else {
        // After a quick save the show counts as unchanged and the autosave has nothing left to
        // protect, so it is discarded.
        store.field(&GlobalStore::unsaved_changes, StoreField::unsaved_changes).write(false);
        if (store.services().autosave) store.services().autosave->discard();
    }
    co_return true;
}

}  // namespace tolvane::engine::state
