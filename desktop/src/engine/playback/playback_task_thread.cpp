#include "engine/playback/playback_task_thread.hpp"

#include <future>

#include "engine/playback/playback_manager.hpp"

namespace tolvane::engine::playback {

PlaybackTaskThread::PlaybackTaskThread(runtime::Clock& clock, runtime::BlockingPool& pool) {
    std::promise<runtime::UiExecutor*> ready;
    auto started = ready.get_future();
    thread_ = runtime::WorkerThread("playback-tasks", [&clock, &pool, ready = std::move(ready)]() mutable {
        // Made, run and destroyed on this thread, so its tasks never run anywhere else.
        runtime::UiExecutor executor(clock);
        executor.set_blocking_pool(&pool);
        ready.set_value(&executor);
        executor.run();
    });
    executor_ = started.get();
}

PlaybackTaskThread::~PlaybackTaskThread() {
    executor_->stop();
    thread_.join();
}

void PlaybackTaskThread::spawn(runtime::Task<void> task) {
    executor_->post([executor = executor_, task = std::move(task)]() mutable { executor->spawn(std::move(task)).detach(); });
}

void PlaybackTaskThread::wake() {
    executor_->post([] {});
}

void spawn_manager_task(PlaybackManager& manager, runtime::Task<void> task) {
    if (manager.tasks) {
        manager.tasks->spawn(std::move(task));
    } else {
        runtime::UiExecutor::current().spawn(std::move(task)).detach();
    }
}

}  // namespace tolvane::engine::playback
