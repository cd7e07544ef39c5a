/*
 * Runs an export or a send up to its closing notice. A start coroutine claims the host's single
 * job slot on the UI thread, hands a project copy and a shared progress record to a pool job, and
 * awaits it. The pool job builds the package, lets a named worker thread do the copying, and turns
 * that worker's result into one outcome struct, from which the coroutine makes a log line and a
 * notification. At quit, cancel_export must come first, since wait_export_finished works on the
 * record and time it returns.
 */
#include "engine/export/export_jobs.hpp"

#include <sys/stat.h>

#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/dezuvodo_names.hpp"
#include "engine/export/export_archive.hpp"
#include "engine/export/file_names.hpp"
#include "engine/export/named_worker.hpp"
#include "engine/export/project_package.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::engine::exporting {
namespace {

constexpr std::string_view export_jobs_log_target = "Tolvane::engine::export";
// Counted from the cancel, not from the start of the wait. The warnings in wait_export_finished
// spell it out as "2 s", so they have to change with it.
constexpr auto quit_wait = std::chrono::seconds(2);

bool names_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

using DialogAnswer = runtime::oneshot::Receiver<std::optional<std::filesystem::path>>;

// Callbacks and jobs are built by plain functions, outside the coroutines: g++ 12 mishandles
// lambda captures made inside a coroutine body.
DialogAnswer show_save_dialog(platform::FileDialog& dialog, platform::FileDialogRequest request) {
    auto [tx, rx] = runtime::oneshot::channel<std::optional<std::filesystem::path>>();
    // The callback keeps the sender through a shared_ptr, so every copy of the callback answers
    // the same channel.
    auto sender = std::make_shared<runtime::oneshot::Sender<std::optional<std::filesystem::path>>>(std::move(tx));
    dialog.save_file(std::move(request),
                     [sender](std::optional<std::filesystem::path> chosen) { sender->send(std::move(chosen)); });
    // rx is a structured binding, which a return statement does not move by itself.
    return std::move(rx);
}

auto export_job(project::Project project, std::string export_name, std::filesystem::path target,
                std::shared_ptr<JobProgress> progress, std::optional<std::filesystem::path> notes) {
    return [project = std::move(project), export_name = std::move(export_name), target = std::move(target),
            progress = std::move(progress), notes = std::move(notes)]() mutable {
        auto outcome = run_export_job(project, export_name, target, progress, notes);
        // Drop the copies on the pool, not on the UI thread.
        project = {};
        // The starting coroutine holds its own pointer to the record and still reads the byte
        // count after this one is gone.
        progress.reset();
        return outcome;
    };
}

auto send_job(project::Project project, std::string export_name, send::SendTarget target,
              std::shared_ptr<JobProgress> progress, send::SendOptions options) {
    return [project = std::move(project), export_name = std::move(export_name), target = std::move(target),
            progress = std::move(progress), options]() mutable {
        auto outcome = run_send_job(project, export_name, target, progress, options);
        project = {};
        progress.reset();
        return outcome;
    };
}

float seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

// Completes "{} audio file{} not found": 1 gives "1 audio file was not found", 2 gives "2 audio
// files were not found".
std::string files_word(std::size_t count) { return count == 1 ? " was" : "s were"; }

}  // namespace

// Only the last extension goes: "Show.v2.xml" gives "Show.v2". The result is not sanitized; both
// start operations do that before they use it as the export name.
std::string default_export_name(const std::filesystem::path& project_path) {
    if (!names_regular_file(project_path)) return "project";
    return path_text(project_path.stem());
}

ExportOutcome run_export_job(const project::Project& project, const std::string& export_name,
                             const std::filesystem::path& target, const std::shared_ptr<JobProgress>& progress,
                             const std::optional<std::filesystem::path>& notes) {
    ExportOutcome outcome;
    const ProjectPackage package = prepare_project_package(project, export_name);
    auto written = run_named_worker("export", [&] {
        return write_export_archive(target, package, export_name,
                                    CopyProgress{progress->cancel, progress->done, progress->total}, notes);
    });
    if (!written) {
        outcome = ExportOutcome::failed(written.error());
    } else if (written->kind == ArchiveResult::Kind::Failed) {
        outcome = ExportOutcome::failed(written->message);
    } else {
        // A cancelled export also lands here, with kind Done and completed false. The count is
        // that of the whole package, so after a cancel it is not the number of files written.
        outcome.files = package.files.size();
        outcome.completed = written->kind == ArchiveResult::Kind::Completed;
        outcome.missing = package.missing;
    }
    // Stored after the worker thread has been joined. The release pairs with the acquire in
    // wait_export_finished, so a reader that sees true also sees what the job did before.
    progress->finished.store(true, std::memory_order_release);
    return outcome;
}

// The coroutine keeps the host reference across both awaits, so the host must outlive it.
runtime::Task<void> start_project_export(JobHost& host) {
    const std::filesystem::path project_path = host.project_path();
    const std::string default_name = default_export_name(project_path);
    platform::FileDialog* dialog = host.file_dialog();
    if (!dialog) co_return;
    platform::FileDialogRequest request;
    if (names_regular_file(project_path)) request.start_folder = project_path.parent_path();
    request.filters = {{"Zip archive", {"zip"}}};
    request.default_name = default_name + ".zip";
    request.title = "Export Project";
    auto answer = co_await show_save_dialog(*dialog, std::move(request));
    // The outer value is empty when the channel gave no answer, the inner one when the dialog
    // answered without a path; either ends the command silently.
    if (!answer || !*answer) co_return;
    const std::filesystem::path target = std::move(**answer);

    // Checked after the dialog, since another job can start while it is open. No await stands
    // between this check and set_running_job, so no other UI-thread coroutine can claim the slot
    // in between.
    if (host.running_job()) {
        host.notify(NoticeLevel::Info, "An export is already running.");
        co_return;
    }
    const std::string stem = path_text(target.stem());
    // Names inside the archive follow the chosen file: "Tour.zip" gives "Tour" and the audio
    // folder "Tour-audio_files". The target path itself stays as chosen.
    const std::string export_name = sanitize_file_name(stem.empty() ? default_name : stem);
    auto job = std::make_shared<JobProgress>();
    job->name = path_text(target.filename());
    job->label = fmt::format("Exporting {}", job->name);
    job->part_path = part_file_path(target);
    // The record's strings are not atomic, so they are filled in before it is shared and left
    // alone afterwards.
    host.set_running_job(job);
    TLOG_INFO(export_jobs_log_target, "exporting project to {}", path_text(target));

    const auto started = std::chrono::steady_clock::now();
    // The project is copied on the UI thread before the pool job starts, so edits made during the
    // export do not reach the archive.
    auto result = co_await run_blocking(export_job(host.project_copy(), export_name, target, job, host.unfinished_files()));
    ExportOutcome outcome =
        result ? std::move(*result) : ExportOutcome::failed("export failed unexpectedly");

    // Freed once the job has ended, after a failure or cancel too; while the slot is taken, new
    // exports and sends are refused.
    host.set_running_job(nullptr);
    const float seconds = seconds_since(started);
    const std::uint64_t bytes = job->done.load();
    if (outcome.kind == ExportOutcome::Kind::Failed) {
        TLOG_ERROR(export_jobs_log_target, "export failed: {}", outcome.message);
        host.notify(NoticeLevel::Error, fmt::format("Export failed: {}", outcome.message));
    } else if (!outcome.completed) {
        TLOG_INFO(export_jobs_log_target, "export of {} cancelled after {} bytes in {:.1f} s", job->name, bytes, seconds);
        host.notify(NoticeLevel::Info, "Export cancelled.");
    } else {
        TLOG_INFO(export_jobs_log_target, "exported {}: {} files, {} bytes in {:.1f} s, {} missing", job->name, outcome.files,
                  bytes, seconds, outcome.missing.size());
        if (outcome.missing.empty()) {
            host.notify(NoticeLevel::Info, fmt::format("Exported {}.", job->name));
        } else {
            host.notify(NoticeLevel::Warning,
                        fmt::format("Exported {}. {} audio file{} not found and left out: {}", job->name,
                                    outcome.missing.size(), files_word(outcome.missing.size()),
                                    short_name_list(outcome.missing)));
        }
    }
}

SendOutcome run_send_job(const project::Project& project, const std::string& export_name,
                         const send::SendTarget& target, const std::shared_ptr<JobProgress>& progress,
                         const send::SendOptions& options) {
    SendOutcome outcome;
    const ProjectPackage package = prepare_project_package(project, export_name);
    auto sent = run_named_worker("send", [&] {
        return send::send_project_to_desk(export_name, package, progress->done, progress->total, target,
                                          progress->cancel, options);
    });
    if (!sent) {
        outcome = SendOutcome::failed(sent.error());
    } else if (sent->kind == send::SendResult::Kind::Failed) {
        outcome = SendOutcome::failed(sent->message);
    } else if (sent->kind == send::SendResult::Kind::Cancelled) {
        // Unlike an export, a cancelled send has a kind of its own, and its folder, files and
        // missing list stay empty.
        outcome.kind = SendOutcome::Kind::Cancelled;
    } else {
        outcome.folder = sent->folder;
        outcome.files = package.files.size();
        outcome.missing = package.missing;
    }
    progress->finished.store(true, std::memory_order_release);
    return outcome;
}

// The request and options are taken by value so that they live in the coroutine frame across the
// await.
runtime::Task<void> start_project_send(JobHost& host, SendRequest request, send::SendOptions options) {
    if (host.running_job()) {
        host.notify(NoticeLevel::Info, "An export or send is already running.");
        co_return;
    }
    // A send offers no choice of name: a project file "CON.xml" gives "CON" and then "_CON", and a
    // project without a file gives "project".
    const std::string export_name = sanitize_file_name(default_export_name(host.project_path()));
    auto job = std::make_shared<JobProgress>();
    job->name = export_name;
    job->label = fmt::format("Sending {} to {}", export_name, request.desk_name);
    host.set_running_job(job);
    TLOG_INFO(export_jobs_log_target, "sending project {} to {} at {}", export_name, request.desk_name, request.address.text());

    const auto started = std::chrono::steady_clock::now();
    // Only the password is moved out of the request; desk_name is still needed for the messages
    // after the await.
    send::SendTarget target{request.address, std::move(request.password)};
    auto result = co_await run_blocking(send_job(host.project_copy(), export_name, std::move(target), job, options));
    SendOutcome outcome = result ? std::move(*result) : SendOutcome::failed("send failed unexpectedly");

    host.set_running_job(nullptr);
    const float seconds = seconds_since(started);
    const std::uint64_t bytes = job->done.load();
    const std::string& desk = request.desk_name;
    if (outcome.kind == SendOutcome::Kind::Failed) {
        TLOG_ERROR(export_jobs_log_target, "sending to {} failed: {}", desk, outcome.message);
        host.notify(NoticeLevel::Error, fmt::format("Sending to {} failed: {}", desk, outcome.message));
    } else if (outcome.kind == SendOutcome::Kind::Cancelled) {
        TLOG_INFO(export_jobs_log_target, "sending to {} cancelled after {} bytes in {:.1f} s", desk, bytes, seconds);
        host.notify(NoticeLevel::Info,
                    fmt::format("Sending cancelled. Files already sent stay on {}, without the project.", desk));
    } else {
        TLOG_INFO(export_jobs_log_target, "sent to {}: {} files, {} bytes in {:.1f} s, {} missing", desk, outcome.files, bytes,
                  seconds, outcome.missing.size());
        std::string missing;
        if (!outcome.missing.empty())
            missing = fmt::format(" {} audio file{} not found and left out: {}", outcome.missing.size(),
                                  files_word(outcome.missing.size()), short_name_list(outcome.missing));
        host.notify(outcome.missing.empty() ? NoticeLevel::Info : NoticeLevel::Warning,
                    fmt::format("Sent to {}: folder {} in its DeZuVodo folder.{}", desk,
                                clean_display_text(outcome.folder), missing));
    }
}

std::optional<CancelledJob> cancel_export(JobHost& host) {
    auto job = host.running_job();
    if (!job) return std::nullopt;
    TLOG_INFO(export_jobs_log_target, "quit: cancelling: {}", job->label);
    // The worker stops when it next reads the flag; the job slot stays taken until the starting
    // coroutine resumes.
    job->cancel.store(true);
    return CancelledJob{std::move(job), std::chrono::steady_clock::now()};
}

void wait_export_finished(std::optional<CancelledJob> cancelled) {
    if (!cancelled) return;
    // A cancel followed by 1.5 s of other work leaves at most 0.5 s of waiting; past the deadline
    // the loop does not run at all.
    const auto deadline = cancelled->at + quit_wait;
    const JobProgress& job = *cancelled->job;
    // Polls the flag rather than the host's job slot, because the coroutine that frees the slot
    // runs on the UI thread, which this loop blocks.
    while (!job.finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read once more because the loop also ends at the deadline: a job that finishes during the
    // last sleep causes no warning.
    if (job.finished.load(std::memory_order_acquire)) return;
    // start_project_export sets this path and start_project_send does not, so the warning for a
    // send names no leftover file.
    if (job.part_path)
        TLOG_WARN(export_jobs_log_target, "quit: {} did not stop within 2 s; {} may be left", job.label, path_text(*job.part_path));
    else
        TLOG_WARN(export_jobs_log_target, "quit: {} did not stop within 2 s", job.label);
}

}  // namespace tolvane::engine::exporting
