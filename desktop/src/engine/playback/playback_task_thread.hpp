#pragma once
// The playback manager's own thread for its background tasks: deferred track opens, the output
// watchdog and the missing-file reports. They wait for the playback lock and for timers like any
// task, but on an executor of their own, so a busy UI thread never delays a failover or the start
// of a deferred track.
#include "runtime/blocking_pool.hpp"
#include "runtime/clock.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::playback {

struct PlaybackManager;

class PlaybackTaskThread {
public:
    // `clock` times every wait of the tasks (production: the steady clock; tests: a manual one,
    // then wake() after each step). File opens go to `pool`. Both outlive the thread.
    PlaybackTaskThread(runtime::Clock& clock, runtime::BlockingPool& pool);
    // Ends the tasks at their suspension points, on the thread, then joins it. The manager the
    // tasks use must outlive this.
    ~PlaybackTaskThread();
    PlaybackTaskThread(const PlaybackTaskThread&) = delete;
    PlaybackTaskThread& operator=(const PlaybackTaskThread&) = delete;

    // Any thread: runs `task` on the thread, detached.
    void spawn(runtime::Task<void> task);
    // Any thread: lets the thread fire the timers a manual clock has made due.
    void wake();

private:
    runtime::UiExecutor executor_;  // driven by the thread
    runtime::WorkerThread thread_;
};

// Runs a background task of the manager on its task thread, or, without one (tests that drive a
// single executor), on the calling task's executor.
void spawn_manager_task(PlaybackManager& manager, runtime::Task<void> task);

}  // namespace tolvane::engine::playback
