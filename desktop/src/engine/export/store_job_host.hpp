#pragma once
// The application store as a JobHost: the project and its path from the store, notifications
// through push_notification, the save dialog from the store's services. The running job is held
// here, one per process beside the store (the main window owns it); the status bar reads it.
#include "engine/export/job_host.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::exporting {

class StoreJobHost final : public JobHost {
public:
    explicit StoreJobHost(state::AppStore& store) : store_(store) {}
    std::shared_ptr<JobProgress> running_job() const override { return running_job_; }
    void set_running_job(std::shared_ptr<JobProgress> job) override { running_job_ = std::move(job); }
    void notify(NoticeLevel level, std::string text) override;
    project::Project project_copy() const override { return store_.peek().project; }
    std::filesystem::path project_path() const override { return store_.peek().project_path; }
    platform::FileDialog* file_dialog() override { return store_.services().file_dialog; }
    std::optional<std::filesystem::path> unfinished_files() const override { return store_.services().unfinished_files; }

private:
    state::AppStore& store_;
    std::shared_ptr<JobProgress> running_job_;
};

}  // namespace tolvane::engine::exporting
