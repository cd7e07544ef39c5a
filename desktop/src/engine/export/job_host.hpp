#pragma once
// What an export or send job needs of the application: the single running job, notifications,
// the current project and its path, and the save dialog. The main window hands in the store's
// form (store_job_host.hpp); tests hand in a fake. UI thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/project/project.hpp"
#include "platform/file_dialog.hpp"

namespace tolvane::engine::exporting {

// The progress record of the running export or send, shared by the starting task, the pool job,
// its worker thread and the status bar; it lives until the last holder drops it.
struct JobProgress {
    std::string name;   // export: the archive's file name; send: the export name
    std::string label;  // "Exporting {}" / "Sending {} to {}"
    std::optional<std::filesystem::path> part_path;  // export: the archive's ".part"
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
};

enum class NoticeLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

class JobHost {
public:
    virtual ~JobHost() = default;
    // The single-job flag: empty while no export or send runs.
    virtual std::shared_ptr<JobProgress> running_job() const = 0;
    virtual void set_running_job(std::shared_ptr<JobProgress> job) = 0;
    virtual void notify(NoticeLevel level, std::string text) = 0;
    virtual project::Project project_copy() const = 0;
    virtual std::filesystem::path project_path() const = 0;
    // None: no dialog can be shown (the export then does nothing).
    virtual platform::FileDialog* file_dialog() = 0;
    // Where the export notes its ".part" while it writes it (core/unfinished_files.hpp); none: not noted.
    virtual std::optional<std::filesystem::path> unfinished_files() const { return std::nullopt; }
};

}  // namespace tolvane::engine::exporting
