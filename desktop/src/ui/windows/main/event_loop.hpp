#pragma once
// The main window's event loop: the one door through which everything outside the UI thread
// (engine tasks, the OSC and MIDI inputs, consoles, the audio link, go-track timers, the remote
// server, the device watcher) and the other windows change the show. Senders put a
// MainWindowEvent on the channel and never wait; the loop takes one message at a time on the UI
// thread and applies it to the end before it takes the next: short store writes at once,
// everything that waits (playing, stopping, remote actions, go-track steps, sends) as a task of
// the main window that the loop does not wait for.
//
// A trigger that starts or moves playback is dropped with a warning when it reaches the loop
// more than two seconds after it was queued (the UI thread was stalled; firing it now would be
// late and wrong). Stopping triggers are never dropped for age.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/events/main_window_event.hpp"
#include "engine/events/trouble_notices.hpp"
#include "engine/export/job_host.hpp"
#include "engine/playback/go.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/scope.hpp"
#include "runtime/clock.hpp"
#include "runtime/mutex.hpp"
#include "runtime/task.hpp"
#include "ui/windows/main/selection_moves.hpp"

namespace tolvane::ui::windows::main {

// Older than this when the loop takes it, a trigger is stale; exactly this old is carried out.
inline constexpr runtime::Duration stale_trigger_age = std::chrono::seconds(2);

// What the loop reaches besides the stores; an empty member does nothing.
struct EventLoopHooks {
    // DevicesChanged: wakes the output-device loop (its rescan signal). The device tables'
    // refresh and the MIDI hub's rescan flag are the loop's own.
    std::function<void()> raise_device_rescan;
    // NewProject and OpenProject from another window: brings the main window forward before
    // its save question.
    std::function<void()> focus_main_window;
    // SendProject: the send, run as a task of the main window.
    std::function<runtime::Task<void>(engine::SendProjectRequest)> send_project;
    // The timecode clocks that go tracks start and stop; none: the shared clocks.
    engine::playback::GoTimecode* go_timecode = nullptr;
};

// What one message is applied with. `scope` owns the tasks the messages start (the main window
// root's scope: they end with the window).
struct EventLoopContext {
    engine::state::AppStore& store;
    engine::state::AlertLens alert;
    reactive::Scope& scope;
    EventLoopHooks hooks;
    // Where the consoles' next and previous go, summed to one move a frame; none: each is carried
    // out at once.
    SelectionMoves* moves = nullptr;
    // The floods of GOs the play interval refused, per sender (see run_control_action).
    std::shared_ptr<engine::TroubleNotices> refused_gos =
        std::make_shared<engine::TroubleNotices>("GOs refused by the play interval");
    // Held by each DeZuVodo add of cues from opening its files to making its cues.
    std::shared_ptr<runtime::Mutex> dezuvodo_adds = std::make_shared<runtime::Mutex>();
};

// Runs until every sender is gone (the store's own sender lives as long as the main window).
// Without a receiver it logs "No rx channel available" and ends at once.
runtime::Task<void> main_window_event_loop(engine::state::AppStore& store, engine::state::AlertLens alert,
                                           reactive::Scope& scope, std::optional<engine::MainWindowReceiver> receiver,
                                           EventLoopHooks hooks = {});

// The SendProject hook of the desk: the send runs as the store's one export-or-send job on
// `jobs` (the host the main window owns, which quitting cancels).
std::function<runtime::Task<void>(engine::SendProjectRequest)> send_project_through(engine::exporting::JobHost& jobs);

// Applies one message as the loop does; `now` is the loop's monotonic clock reading for the age
// check. UI thread.
void dispatch_main_window_event(const EventLoopContext& context, engine::MainWindowEvent event, runtime::TimePoint now);

// The age as the stale warning writes it: seconds without trailing zeros, then "s" ("2.5s", "3s").
std::string stale_age_text(runtime::Duration age);

}  // namespace tolvane::ui::windows::main
