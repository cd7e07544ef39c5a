#pragma once
// A pool of worker threads for blocking work (file system, device lists). A job starts on an
// idle worker, or on a new worker when none is idle, up to max_threads (beyond that it queues);
// a worker that stays idle for `idle_timeout` ends. The pool's destructor drops the jobs that
// have not started and waits for the running ones.
//
// run_blocking(pool, job) is awaited by a task: the job runs on a worker, the task is suspended
// meanwhile (its executor runs other tasks) and resumes on its own executor with the job's value,
// or with none when the job threw or was dropped unstarted. Destroying the waiting task does not
// stop a started job; its value is dropped on the worker.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/job.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace runtime {

class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads = 64,
                          std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Any thread. The job must own what it uses; it is destroyed unrun if the pool shuts down.
    void submit(Job job);

    std::size_t thread_count() const;

private:
    void worker_loop();
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t idle_ = 0;
    std::size_t live_ = 0;
    std::size_t max_threads_;
    std::chrono::milliseconds idle_timeout_;
    bool shutting_down_ = false;
};

// The job's result type, void mapped to a plain success flag.
template <class F>
using blocking_value_t = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate,
                                            std::invoke_result_t<F&>>;

template <class F>
Task<std::optional<blocking_value_t<F>>> run_blocking(BlockingPool& pool, F job) {
    using V = blocking_value_t<F>;
    auto [tx, rx] = oneshot::channel<V>();
    pool.submit([job = std::move(job), tx = std::move(tx)]() mutable {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                job();
                tx.send(std::monostate{});
            } else {
                tx.send(job());
            }
        } catch (...) {
            // The failure is the caller's none; nothing else is reported.
        }
    });
    co_return co_await rx;
}

}  // namespace runtime
