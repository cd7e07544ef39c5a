#pragma once
// Quitting goes through one place. The main window's close request (its close button, the
// system's close, the menu's Exit) calls QuitHandler::request_quit, which never lets the shell
// close the window: it refuses once while something shows a busy alert ("Still working. Quit
// again within 5 seconds to quit anyway."), asks "Exit" when the show has unsaved changes (Save /
// Don't Save / Cancel), closes the secondary windows once the answer lets the desk quit, and then
// starts finish_quit, which winds the engine side down in a fixed order and ends the process with
// exit code 0.
//
// Order chosen: the question comes first, so a cancelled quit leaves every window open; a running
// export or send is cancelled inside finish_quit, after the question (a cancelled quit keeps the
// export).
//
// UI thread only. The steps of finish_quit are injectable so tests can watch them and keep the
// process alive; the defaults are the real ones.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/export/export_jobs.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"
#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::main {

inline constexpr std::string_view quit_refused_text = "Still working. Quit again within 5 seconds to quit anyway.";
inline constexpr std::chrono::seconds quit_override_window{5};

// What finish_quit does, in this order.
struct QuitSteps {
    // Straight to today's log file, not through the log writer.
    std::function<void(std::string_view)> append_to_today_log;
    // Tells a running export or send to stop; what to wait for, or none. (Defaults to nothing
    // running: the root binds it to the store's job host.)
    std::function<std::optional<engine::exporting::CancelledJob>()> cancel_export;
    // At most 2 s.
    std::function<void(std::optional<engine::exporting::CancelledJob>)> wait_export_finished;
    // At most 2 s.
    std::function<void()> flush_settings;
    std::function<void()> close_network_midi_sessions;
    std::function<void()> announce_link_shutdown;
    // Ends the process; the default flushes the log and leaves at once, tearing nothing down.
    std::function<void(int)> exit;
};
// The real steps (cancel_export reports nothing running until bound).
QuitSteps default_quit_steps();

// "INFO quit", the export cancel and wait, the settings flush, the network-MIDI and audio-link
// goodbyes, then exit(0).
runtime::Task<void> finish_quit(QuitSteps steps);

// What the handler reaches besides the store and the alert.
struct QuitDependencies {
    // Posts a CloseWindow for a secondary window through the main window's shell context.
    std::function<void(webview_shell::WindowId)> close_window;
    // Starts a task of the main window (the save question, finish_quit).
    std::function<void(runtime::Task<void>)> spawn;
    QuitSteps steps = default_quit_steps();
};

class QuitHandler {
public:
    QuitHandler(engine::state::AppStore& store, engine::state::AlertLens alert, QuitDependencies dependencies);

    // The main window's close-request handler. Always false: the window stays; the process ends
    // only through finish_quit.
    bool request_quit();

private:
    bool busy() const;

    engine::state::AppStore& store_;
    engine::state::AlertLens alert_;
    QuitDependencies dependencies_;
    std::optional<runtime::TimePoint> last_quit_press_;  // the last refused request
};

}  // namespace tolvane::ui::windows::main
