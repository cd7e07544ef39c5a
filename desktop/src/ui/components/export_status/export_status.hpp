#pragma once
// The status bar's view of the one running export or send: "{label}… {percent} %" and a Cancel
// button. The running job is not a store field (the job host holds it beside the store), so the
// component samples the host twice a second: the job shown and its whole percent are written only
// when they change, which keeps a long job to at most two renders a second and none while the
// figure stands still. While no job runs it renders nothing, so the status bar may keep it
// mounted. Its label and Cancel button sit in one "horizontal" div (a component renders one node).
// UI thread; the job's worker only adds to the atomics read here.
#include <cstdint>
#include <string>

#include "engine/export/job_host.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::export_status {

struct ExportStatusProps {
    const engine::exporting::JobHost* jobs = nullptr;  // outlives the component
    friend bool operator==(const ExportStatusProps&, const ExportStatusProps&) = default;
};

reactive::Element export_status(const ExportStatusProps& props);

// done * 100 / total, rounded down and not capped; 0 while the total is not known yet.
std::uint64_t job_percent(std::uint64_t done, std::uint64_t total) noexcept;
// "Exporting Show.zip… 45 %".
std::string progress_text(const std::string& label, std::uint64_t percent);

}  // namespace tolvane::ui::components::export_status
