/*
 * Drives an executor on a dedicated worker thread and hands it tasks by posting, with the caller's
 * current executor as the fallback when the manager has no such thread.
 */
#include "engine/playback/playback_task_thread.hpp"

#include "engine/playback/playback_manager.hpp"

namespace tolvane::engine::playback {

PlaybackTaskThread::PlaybackTaskThread(runtime::Clock& clock, runtime::BlockingPool& pool) : executor_(clock) {
    // Set before the thread starts, so no task can run without the pool.
    executor_.set_blocking_pool(&pool);
    thread_ = runtime::WorkerThread("playback-tasks", [this] {
        executor_.bind_to_current_thread();  // its tasks run here only
        executor_.run();
    });
}

PlaybackTaskThread::~PlaybackTaskThread() {
    executor_.stop();
    thread_.join();
    // The executor goes after the thread has ended: its remaining tasks end here.
}

void PlaybackTaskThread::spawn(runtime::Task<void> task) {
    // The executor's own spawn runs inside the posted callback, hence on the task thread,
    // whichever thread asked.
    executor_.post([this, task = std::move(task)]() mutable { executor_.spawn(std::move(task)).detach(); });
}

void PlaybackTaskThread::wake() {
    executor_.post([] {});
}

void spawn_manager_task(PlaybackManager& manager, runtime::Task<void> task) {
    if (manager.tasks) {
        manager.tasks->spawn(std::move(task));
    } else {
        runtime::UiExecutor::current().spawn(std::move(task)).detach();
    }
}

}  // namespace tolvane::engine::playback
