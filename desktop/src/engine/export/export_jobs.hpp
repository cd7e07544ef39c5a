#pragma once
// The job layer around exports and sends: at most one runs at a time (the host's `running_job`),
// the package is prepared on the blocking pool, the copy runs on the thread "export" or "send"
// inside that pool job, the status bar reads the shared progress record, and the start operation
// reports the end in one notification. Quitting cancels the running job and waits for it a
// bounded time.
//
// Threads: the start operations, `running_job` and the notifications live on the UI thread; the
// pool job and its worker thread share only the atomic fields of JobProgress with it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/export/job_host.hpp"
#include "engine/project/project.hpp"
#include "engine/send/project_send.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::exporting {

struct ExportOutcome {
    enum class Kind : std::uint8_t { Failed, Done };
    Kind kind = Kind::Done;
    std::string message;               // Failed
    std::uint64_t files = 0;           // Done: audio files in the package
    bool completed = false;            // Done: false when cancelled
    std::vector<std::string> missing;  // Done
    static ExportOutcome failed(std::string message) {
        ExportOutcome out;
        out.kind = Kind::Failed;
        out.message = std::move(message);
        return out;
    }
};

// A send asked for in the Send Project window.
struct SendRequest {
    std::string desk_name;
    send::DeskAddress address;
    std::string password;  // possibly empty; never logged
};

struct SendOutcome {
    enum class Kind : std::uint8_t { Failed, Cancelled, Sent };
    Kind kind = Kind::Sent;
    std::string message;               // Failed
    std::string folder;                // Sent: as the receiving desk named it
    std::uint64_t files = 0;           // Sent: audio files in the package
    std::vector<std::string> missing;  // Sent
    static SendOutcome failed(std::string text) {
        SendOutcome out;
        out.kind = Kind::Failed;
        out.message = std::move(text);
        return out;
    }
};

// The archive name offered in the dialog and used for sends: the project file's stem when the
// project path names an existing regular file (not a link), else "project".
std::string default_export_name(const std::filesystem::path& project_path);

// Menu command "Export": save dialog, single-job check, then the export on the blocking pool.
runtime::Task<void> start_project_export(JobHost& host);

// The blocking-pool body of an export: package, then the thread "export". Sets `finished`.
// `notes`: the unfinished files' folder (write_export_archive).
ExportOutcome run_export_job(const project::Project& project, const std::string& export_name,
                             const std::filesystem::path& target, const std::shared_ptr<JobProgress>& progress,
                             const std::optional<std::filesystem::path>& notes = std::nullopt);

// A send to another desk: single-job check, then the send on the blocking pool. `options`
// shortens the time limits in tests.
runtime::Task<void> start_project_send(JobHost& host, SendRequest request, send::SendOptions options = {});

// The blocking-pool body of a send: package, then the thread "send". Sets `finished`.
SendOutcome run_send_job(const project::Project& project, const std::string& export_name,
                         const send::SendTarget& target, const std::shared_ptr<JobProgress>& progress,
                         const send::SendOptions& options = {});

// What cancel_export hands to wait_export_finished.
struct CancelledJob {
    std::shared_ptr<JobProgress> job;
    std::chrono::steady_clock::time_point at;
};

// Raises the running job's cancel flag (logs "quit: cancelling: {label}"); none when no job runs.
std::optional<CancelledJob> cancel_export(JobHost& host);
// Waits until the job has finished, at most 2 s after it was cancelled (blocking, UI thread at
// quit), and warns when it did not stop.
void wait_export_finished(std::optional<CancelledJob> cancelled);

}  // namespace tolvane::engine::exporting
