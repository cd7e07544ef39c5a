/*
 * Runs the update check and the installation as coroutines that leave the slow work to the
 * blocking pool and do the rest between the waits. A check ends in an offer, a notification, an
 * alert or a log line, depending on the outcome and on whether the user asked for it. The offer
 * carries the release and the pending answer, and the release is what install_update takes to
 * download and launch. Inputs travel in shared constant records, which the task and its blocking
 * job both hold.
 */
#include "ui/windows/update_flow.hpp"

#include <fmt/format.h>

#include <functional>
#include <memory>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/state/notifications.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows {
namespace {

constexpr std::string_view update_flow_log_target = "Tolvane::ui::windows::main";

// The blocking jobs take their inputs through shared handles: g++ 12 copies a lambda's captures
// bitwise when the closure becomes a coroutine argument.
api::UpdateCheckOutcome check_job(std::shared_ptr<const UpdateSetup> setup) {
    // Runs on the blocking pool. The shared handle keeps the configuration and HTTP options alive
    // until the check returns.
    return api::check_for_update(setup->config, setup->check_http);
}

// Everything the download needs in one record, so that a single shared handle keeps it alive for
// both the job and the waiting task.
struct DownloadJob {
    api::UpdateInfo info;
    api::UpdateClientConfig config;
    api::InstallContext context;
};
core::expected<std::filesystem::path, std::string> download_job(std::shared_ptr<const DownloadJob> job) {
    return api::download_verified_update(job->info, job->config, job->context);
}

}  // namespace

namespace {

// Only an interactive check that finds a newer release returns an offer. The other paths return
// nullopt after telling the user or the log, so the caller has nothing more to report.
runtime::Task<std::optional<UpdateOffer>> check_with(state::AppStore& store, state::AlertLens alert, bool interactive,
                                                     std::shared_ptr<const UpdateSetup> setup_handle) {
    const UpdateSetup& setup = *setup_handle;
    auto outcome = co_await engine::run_blocking(std::bind_front(&check_job, setup_handle));
    // An empty result means the job gave no outcome at all. Turning it into an ordinary failure
    // lets the code below read the outcome without another test and report it the same way.
    if (!outcome) outcome = api::UpdateCheckFailed{"the update check could not run"};
    if (auto* newer = std::get_if<api::UpdateNewer>(&*outcome)) {
        if (!interactive) {
            state::push_notification(store, state::NotificationLevel::Info,
                                     fmt::format("Update available: {}. Install it from Help \u203a Check for Updates.",
                                                 newer->info.version_display));
            co_return std::nullopt;
        }
        // Waits first, because showing the question at once would replace an alert that is still
        // open.
        co_await state::wait_until_alert_closed(alert);
        auto reply = state::show_alert(alert, state::AlertQuestion{fmt::format("Update available: {}", newer->info.version_display),
                                                                   "", "Update", std::string("Later"),
                                                                   state::AlertButtonStyle::Plain, false, std::nullopt});
        // Built before the release information is moved into the offer below, since it reads the
        // notes from it.
        const std::string html = api::release_notes_html(newer->info.notes) + "<p>The app will restart to apply the update.</p>";
        // The question was opened with an empty message, and the HTML is filled in here. There is
        // no co_await between the two steps, so the task does not pause with the message still
        // empty.
        alert.update([&](state::AlertStore& a) { a.message_html = html; });
        co_return UpdateOffer{std::move(newer->info), std::move(reply)};
    }
    if (std::holds_alternative<api::UpdateCurrent>(*outcome)) {
        if (interactive) {
            co_await state::wait_until_alert_closed(alert);
            (void)state::show_ok_alert(alert, "Up to Date",
                                       fmt::format("{} {} is the latest version.", setup.config.product_name,
                                                   setup.config.version_display));
        }
        co_return std::nullopt;
    }
    // The newer and current cases have returned by now, so the failure is what is left to read.
    const std::string& failure = std::get<api::UpdateCheckFailed>(*outcome).text;
    if (interactive) {
        co_await state::wait_until_alert_closed(alert);
        (void)state::show_ok_alert(alert, "Update", fmt::format("Update check failed: {}", failure));
    } else {
        TLOG_INFO(update_flow_log_target, "update check failed: {}", failure);
    }
    co_return std::nullopt;
}

}  // namespace

runtime::Task<std::optional<UpdateOffer>> check_for_updates(state::AppStore& store, state::AlertLens alert, bool interactive,
                                                            UpdateSetup setup) {
    // Not a coroutine itself: it packs the setup and returns the task of check_with. The store
    // goes on by reference and must outlive that task.
    return check_with(store, std::move(alert), interactive, std::make_shared<const UpdateSetup>(std::move(setup)));
}

namespace {

runtime::Task<void> install_with(state::AlertLens alert, std::shared_ptr<const DownloadJob> job) {
    // Stays valid across the wait below, because the task's own parameter holds the record.
    const api::InstallContext& context = job->context;
    state::show_busy_alert(alert, fmt::format("Updating to {}\u2026", job->info.version_display),
                           "Downloading and installing the update.");
    auto installer = co_await engine::run_blocking(std::bind_front(&download_job, job));
    std::string failure;
    // There are two layers to open: the outer one is empty when the job gave no result, and the
    // inner one holds either the installer's path or the error text of the download.
    if (!installer) {
        failure = "the update could not be downloaded";
    } else if (!*installer) {
        failure = installer->error();
    } else {
        // Whatever text the launch returns is taken as a failure, so reaching the lines below
        // means the update did not go through.
        failure = api::launch_verified_update(**installer, context);
    }
    TLOG_ERROR(update_flow_log_target, "update failed: {}", failure);
    (void)state::show_ok_alert(alert, "Update", fmt::format("Update failed: {}", failure));
}

}  // namespace

runtime::Task<void> install_update(state::AlertLens alert, api::UpdateInfo info, api::InstallContext context,
                                   api::UpdateClientConfig config) {
    // A plain function: the values go to the task in one shared record, not as its arguments.
    return install_with(std::move(alert), std::make_shared<const DownloadJob>(
                                              DownloadJob{std::move(info), std::move(config), std::move(context)}));
}

}  // namespace tolvane::ui::windows
