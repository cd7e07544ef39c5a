#include "ui/windows/main/quit.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/log.hpp"
#include "engine/link/endpoint.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/snapshots.hpp"
#include "process/log_file.hpp"
#include "rtpmidi/endpoint.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/quit_state.hpp"

namespace tolvane::ui::windows::main {
namespace {

void discard_autosave(state::AppStore& store) {
    if (auto* autosave = store.services().autosave) autosave->discard();
}

// The secondary windows go only once the desk is sure to quit: a Cancel, or a save that did not
// happen, leaves every window as it was.
void close_secondary_windows(const QuitDependencies& dependencies) {
    for (webview_shell::WindowId id : std::exchange(secondary_window_ids(), {})) {
        if (dependencies.close_window) dependencies.close_window(id);
    }
}

// The "Exit" question's answer. Nothing runs after finish_quit here: a Don't Save followed by
// another autosave write would bring the discarded show back at the next start.
runtime::Task<void> quit_save_question(state::AppStore& store, state::AlertLens alert, state::AlertReplyReceiver reply,
                                       QuitDependencies dependencies) {
    auto answer = co_await state::wait_alert_reply(std::move(reply));
    if (!answer) co_return;
    switch (answer->choice) {
        case state::AlertChoice::Confirm:
            // A save that completes also clears the autosave pair.
            if (!co_await state::save_project(store, alert)) co_return;
            break;
        case state::AlertChoice::Second:
            discard_autosave(store);
            break;
        case state::AlertChoice::Cancel:
            co_return;
    }
    close_secondary_windows(dependencies);
    co_await finish_quit(std::move(dependencies.steps));
}

}  // namespace

QuitSteps default_quit_steps() {
    QuitSteps steps;
    steps.append_to_today_log = [](std::string_view text) {
        // Lines still queued for the log writer go first, so that the quit line follows them.
        core::log::flush_all();
        tolvane::append_to_today_log(text);
    };
    steps.cancel_export = [] { return std::optional<engine::exporting::CancelledJob>(); };
    steps.wait_export_finished = [](std::optional<engine::exporting::CancelledJob> job) {
        engine::exporting::wait_export_finished(std::move(job));
    };
    steps.flush_settings = [] { engine::settings::flush_settings(); };
    steps.close_network_midi_sessions = [] { rtpmidi::close_network_midi_sessions(); };
    steps.announce_link_shutdown = [] { engine::link::announce_link_shutdown(); };
    steps.exit = [](int code) {
        // Nothing else is torn down: threads, devices and windows end with the process, and no
        // destructor gets a chance to wait for one of them.
        core::log::flush_all();
        std::fflush(nullptr);
        std::_Exit(code);
    };
    return steps;
}

runtime::Task<void> finish_quit(QuitSteps steps) {
    // The waits below block the UI thread on purpose: nothing of the show may change any more.
    if (steps.append_to_today_log) steps.append_to_today_log("INFO quit");
    auto cancelled = steps.cancel_export ? steps.cancel_export() : std::nullopt;
    if (steps.wait_export_finished) steps.wait_export_finished(std::move(cancelled));
    if (steps.flush_settings) steps.flush_settings();
    if (steps.close_network_midi_sessions) steps.close_network_midi_sessions();
    if (steps.announce_link_shutdown) steps.announce_link_shutdown();
    if (steps.exit) steps.exit(0);
    co_return;
}

QuitHandler::QuitHandler(state::AppStore& store, state::AlertLens alert, QuitDependencies dependencies)
    : store_(store), alert_(std::move(alert)), dependencies_(std::move(dependencies)) {}

bool QuitHandler::busy() const {
    return alert_.peek().busy || edit_cue_busy().load() || multitrack_busy().load();
}

bool QuitHandler::request_quit() {
    const runtime::TimePoint now = store_.services().clock->now();
    if (busy()) {
        const bool first_request =
            !last_quit_press_ ||
            std::chrono::duration_cast<std::chrono::seconds>(now - *last_quit_press_) >= quit_override_window;
        if (first_request) {
            last_quit_press_ = now;
            TLOG_INFO(log_target, "quit refused: busy alert is up");
            // The plain message, shown in place of any progress markup (the next progress report
            // takes the place back).
            alert_.update([](state::AlertStore& a) {
                a.message = std::string(quit_refused_text);
                a.message_html.reset();
            });
            return false;
        }
    }
    if (state::has_unsaved_changes(store_)) {
        auto reply = state::show_alert(alert_, state::AlertQuestion{"Exit", "Do you wish to save your current project?",
                                                                    "Save", std::string("Don't Save"),
                                                                    state::AlertButtonStyle::Submit, true, std::nullopt});
        dependencies_.spawn(quit_save_question(store_, alert_, std::move(reply), dependencies_));
        return false;
    }
    close_secondary_windows(dependencies_);
    discard_autosave(store_);
    dependencies_.spawn(finish_quit(dependencies_.steps));
    return false;
}

}  // namespace tolvane::ui::windows::main
