/*
 * Runs jobs on a bounded set of threads, started on demand and ended after an idle timeout.
 * submit() queues a job, then wakes a sleeping worker or starts a new one; worker_loop() takes
 * jobs oldest first and runs them with the mutex released. The destructor drops jobs that have not
 * started and waits for those already running.
 */
#include "runtime/blocking_pool.hpp"

#include <algorithm>

namespace runtime {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
    std::deque<Job> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        shutting_down_ = true;
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    work_.notify_all();
    dropped.clear();  // unstarted jobs: their result senders close, waiting tasks get none
    for (auto& t : threads) t.join();
}

void BlockingPool::submit(Job job) {
    std::unique_lock lock(mutex_);
    if (shutting_down_) {
        lock.unlock();
        return;
    }
    queue_.push_back(std::move(job));
    // A notified worker counts as idle until it gets the lock back, so idle_ is held against the
    // whole queue: with 1 idle and 2 queued, 1 >= 2 fails and a thread is added if live_ allows.
    if (idle_ >= queue_.size() || live_ >= max_threads_) {
        lock.unlock();
        work_.notify_one();
        return;
    }
    // Reap workers that ended on their idle timeout before starting another.
    for (auto id : finished_) {
        auto it = std::find_if(threads_.begin(), threads_.end(), [&](auto& t) { return t.get_id() == id; });
        if (it != threads_.end()) {
            // A worker lists its id under the mutex as its last step, so once submit() holds the
            // lock that worker no longer needs it and this join cannot deadlock.
            it->join();
            threads_.erase(it);
        }
    }
    finished_.clear();
    ++live_;
    threads_.emplace_back([this] { worker_loop(); });
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

void BlockingPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job();
            job = Job();  // destroy captures (and a dropped result) outside the lock
            lock.lock();
            continue;
        }
        if (shutting_down_) break;
        ++idle_;
        const bool woke = work_.wait_for(lock, idle_timeout_, [&] { return !queue_.empty() || shutting_down_; });
        --idle_;
        if (!woke) break;
    }
    --live_;
    if (!shutting_down_) finished_.push_back(std::this_thread::get_id());
}

}  // namespace runtime
