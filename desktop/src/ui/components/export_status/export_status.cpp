/*
 * Runs one polling task that copies the host's job state into two signals, and renders the label
 * and button from those signals. Cancelling goes the other way, straight to the job: the click
 * sets its flag, and the label stays until a later pass finds another job or none.
 */
#include "ui/components/export_status/export_status.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"

namespace tolvane::ui::components::export_status {
namespace {

using engine::exporting::JobHost;
using engine::exporting::JobProgress;

// A job that starts and ends between two passes is never shown, and a finished one can stay on
// screen for about this long.
constexpr auto sample_interval = std::chrono::milliseconds(500);

// Runs for the life of the component (a scope task): the first pass is at the first render.
runtime::Task<void> poll_export_progress(const JobHost* jobs, reactive::Signal<std::shared_ptr<JobProgress>> shown,
                                         reactive::Signal<std::uint64_t> percent) {
    for (;;) {
        // The shared pointer keeps the progress object alive while its counters are read, even if
        // the host drops the job meanwhile. A null host counts as no job.
        std::shared_ptr<JobProgress> job = jobs ? jobs->running_job() : nullptr;
        if (job) {
            const std::uint64_t now = job_percent(job->done.load(), job->total.load());
            // A new job never shows the last one's figure: both change in the same pass.
            if (job != shown.peek()) {
                percent.write(now);
                shown.write(std::move(job));
            } else if (now != percent.peek()) {
                percent.write(now);
            }
        } else if (shown.peek()) {
            // percent keeps its old figure here; it is not read while no job is shown, and the
            // next job overwrites it first.
            shown.write(nullptr);
        }
        co_await runtime::sleep(sample_interval);
    }
}

}  // namespace

// 2 of 3 gives 200 / 3 = 66, and 3 of 2 gives 150. The product fits in 64 bits while done is below
// about 1.8e17.
std::uint64_t job_percent(std::uint64_t done, std::uint64_t total) noexcept {
    return total == 0 ? 0 : done * 100 / total;
}

std::string progress_text(const std::string& label, std::uint64_t percent) {
    return fmt::format("{}\u2026 {} %", label, percent);
}

// The hooks all come before the early return, so each render calls the same ones in the same
// order, with or without a job.
reactive::Element export_status(const ExportStatusProps& props) {
    auto shown = reactive::use_signal<std::shared_ptr<JobProgress>>(nullptr);
    auto percent = reactive::use_signal<std::uint64_t>(0);
    reactive::use_hook([&] { return reactive::spawn(poll_export_progress(props.jobs, shown, percent)); });
    // The job the button was rendered for is the one it cancels.
    auto& cancel_target = reactive::use_hook([] { return std::make_shared<std::weak_ptr<JobProgress>>(); });
    // The handler is made once and kept across renders, so it holds the shared cell rather than a
    // job; each render puts the current job into that cell.
    const reactive::EventHandler& on_cancel = reactive::use_hook([target = cancel_target] {
        return reactive::EventHandler([target](reactive::Event&) {
            // The weak pointer does not prolong the job's life: once the job is gone, lock gives
            // null and the click does nothing.
            if (auto job = target->lock()) job->cancel.store(true);
        });
    });

    const std::shared_ptr<JobProgress> job = shown.read();
    *cancel_target = job;
    if (!job) return reactive::placeholder();
    shared_ui::components::ButtonProps cancel;
    cancel.flat = shared_ui::components::FlatStyle::FlatMini;
    cancel.icon = &shared_ui::asset("icons/x.svg");
    cancel.tooltip = "Cancel";
    cancel.onclick = on_cancel;
    return reactive::el("div")
        .cls("horizontal")
        .child(reactive::el("div").cls("label").text(progress_text(job->label, percent.read())))
        .child(reactive::component(shared_ui::components::default_button, std::move(cancel)))
        .build();
}

}  // namespace tolvane::ui::components::export_status
