/*
 * Resumes coroutine tasks on one thread, fed by a locked inbox of jobs and a map of timers. A
 * suspending task calls park_current() and leaves the Waker with what it awaits; wake() posts a
 * job, run_once() runs it, and resume_if_parked() continues the task through step(), which calls
 * finish() once the root coroutine is done. abort() instead destroys the frame at its suspension
 * point. The timer map has no lock, so it belongs to the executor's thread.
 */
#include "runtime/executor.hpp"

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <vector>

#include "core/log.hpp"

namespace runtime {

SteadyClock& SteadyClock::instance() {
    static SteadyClock clock;
    return clock;
}

namespace detail {

namespace {
thread_local TaskCore* t_current = nullptr;
constexpr std::string_view executor_log_target = "runtime";
}  // namespace

// The queue other threads post into. Shared so that a late waker of a destroyed executor finds
// a closed inbox instead of a dangling executor.
struct Inbox {
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    std::shared_ptr<std::function<void()>> wakeup;
    bool closed = false;
    bool stop = false;

    void post(Job job) {
        std::shared_ptr<std::function<void()>> call;
        {
            std::unique_lock lock(mutex);
            if (closed) {
                lock.unlock();
                return;  // the job is destroyed here, outside the lock
            }
            jobs.push_back(std::move(job));
            // Shared and called after the unlock, so the callback may itself post, and
            // set_wakeup() may replace it meanwhile.
            call = wakeup;
        }
        ready.notify_one();
        if (call && *call) (*call)();
    }
};

namespace {
class TaskWakeTarget final : public WakeTarget {
public:
    TaskWakeTarget(std::shared_ptr<Inbox> inbox, std::weak_ptr<TaskCore> task)
        : inbox_(std::move(inbox)), task_(std::move(task)) {}
    void wake(std::uint64_t token) override {
        inbox_->post([task = task_, token] {
            if (auto t = task.lock()) t->resume_if_parked(token);
        });
    }

private:
    std::shared_ptr<Inbox> inbox_;
    std::weak_ptr<TaskCore> task_;
};
}  // namespace

TaskCore::TaskCore(UiExecutor& executor, core::coroutine_handle<> root)
    : executor_(&executor), root_(root) {}

void TaskCore::step(core::coroutine_handle<> h) {
    if (finished_) return;
    // finish() and abort() end in forget(), which drops the executor's reference; this one keeps
    // the task alive until step() returns.
    auto keep = shared_from_this();
    TaskCore* previous = std::exchange(t_current, this);
    running_ = true;
    h.resume();
    running_ = false;
    t_current = previous;
    // `h` may be an inner coroutine the root awaits, so the root tells whether the task is over.
    // Completion wins over an abort requested during the same step.
    if (root_.done())
        finish();
    else if (abort_requested_)
        abort();
}

Waker TaskCore::park(core::coroutine_handle<> h) {
    if (!wake_target_) wake_target_ = std::make_shared<TaskWakeTarget>(executor_->inbox_, weak_from_this());
    parked_ = h;
    // Each suspension gets a new token: if this returns 5 and unpark() moves the counter to 6, a
    // late wake with 5 is ignored by resume_if_parked().
    return Waker(wake_target_, ++park_token_);
}

void TaskCore::unpark() noexcept {
    parked_ = {};
    ++park_token_;
}

void TaskCore::resume_if_parked(std::uint64_t token) {
    if (finished_ || !parked_ || token != park_token_) return;
    auto h = std::exchange(parked_, {});
    step(h);
}

void TaskCore::abort() {
    if (finished_) return;
    if (!executor_->in_executor_thread()) {
        executor_->post([weak = weak_from_this()] {
            if (auto t = weak.lock()) t->abort();
        });
        return;
    }
    // A coroutine cannot be destroyed while it runs, so step() carries out the abort once it has
    // suspended.
    if (running_) {
        abort_requested_ = true;
        return;
    }
    auto keep = shared_from_this();
    // Set before the frame goes: destructors of its locals may call abort() on this task again,
    // which then returns at once.
    finished_ = true;
    parked_ = {};
    destroy_frame();  // the suspended awaitables unregister in their destructors
    set_cancelled();
    Waker joiner;
    {
        std::lock_guard lock(join_mutex_);
        joiner = std::move(joiner_);
    }
    joiner.wake();
    executor_->forget(this);
}

void TaskCore::finish() {
    finished_ = true;
    // Taken while the frame still exists, and before the joiner wakes to look for it.
    take_result();
    destroy_frame();
    Waker joiner;
    {
        std::lock_guard lock(join_mutex_);
        joiner = std::move(joiner_);
    }
    joiner.wake();
    executor_->forget(this);
}

void TaskCore::set_joiner(Waker w) {
    std::lock_guard lock(join_mutex_);
    joiner_ = std::move(w);
}

TaskCore* current_task() noexcept { return t_current; }

Waker park_current(core::coroutine_handle<> h) {
    if (!t_current) throw std::logic_error("runtime: awaited outside of a task of an executor");
    return t_current->park(h);
}

void unpark_current() noexcept {
    if (t_current) t_current->unpark();
}

void log_task_failure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        TLOG_WARN(executor_log_target, "task ended with an exception: {}", ex.what());
    } catch (...) {
        TLOG_WARN(executor_log_target, "task ended with an unknown exception");
    }
}

}  // namespace detail

UiExecutor::UiExecutor(Clock& clock)
    : clock_(&clock), inbox_(std::make_shared<detail::Inbox>()), owner_(std::this_thread::get_id()) {}

UiExecutor::~UiExecutor() {
    // Aborting runs destructors of task locals, which may abort or wake other tasks.
    while (!tasks_.empty()) {
        // The copy keeps the task alive while abort() erases its map entry. The map is read afresh
        // each round, since task destructors may remove other entries.
        auto task = tasks_.begin()->second;
        task->abort();
        tasks_.erase(task.get());
    }
    timers_.clear();
    std::deque<Job> dropped;
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->closed = true;
        dropped.swap(inbox_->jobs);
    }
}

void UiExecutor::post(Job job) { inbox_->post(std::move(job)); }

std::size_t UiExecutor::run_ready() {
    std::size_t total = 0;
    while (std::size_t ran = run_once()) total += ran;
    return total;
}

std::size_t UiExecutor::run_once() {
    // Timers go first so that the resumes they post join this batch. Jobs posted while the batch
    // runs wait for the next round.
    fire_due_timers();
    std::deque<Job> batch;
    {
        std::lock_guard lock(inbox_->mutex);
        batch.swap(inbox_->jobs);
    }
    for (auto& job : batch) job();
    return batch.size();
}

std::size_t UiExecutor::fire_due_timers() {
    const TimePoint now = clock_->now();
    std::vector<Waker> due;
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        due.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
    }
    for (auto& w : due) w.wake();
    return due.size();
}

std::optional<TimePoint> UiExecutor::next_deadline() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

bool UiExecutor::has_ready_jobs() const {
    std::lock_guard lock(inbox_->mutex);
    return !inbox_->jobs.empty();
}

void UiExecutor::run() {
    for (;;) {
        run_ready();
        std::unique_lock lock(inbox_->mutex);
        // Checked after run_ready(), so jobs queued before stop() still run, and cleared so that
        // run() can be called again. The lock is held from here into the wait, so no post or stop
        // slips in between.
        if (inbox_->stop) {
            inbox_->stop = false;
            return;
        }
        if (!inbox_->jobs.empty()) continue;
        auto deadline = next_deadline();
        // Waiting does not move a virtual clock, so its deadlines are left out and the loop sleeps
        // until a post or stop() notifies it.
        if (deadline && clock_->is_real_time())
            inbox_->ready.wait_until(lock, *deadline);
        else
            inbox_->ready.wait(lock);
    }
}

void UiExecutor::stop() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->stop = true;
    }
    inbox_->ready.notify_all();
}

void UiExecutor::set_wakeup(std::function<void()> wakeup) {
    std::lock_guard lock(inbox_->mutex);
    inbox_->wakeup = std::make_shared<std::function<void()>>(std::move(wakeup));
}

UiExecutor::TimerKey UiExecutor::add_timer(TimePoint deadline, Waker waker) {
    // The sequence number keeps equal deadlines apart: two timers due at 100 get keys (100, 1) and
    // (100, 2) and fire in that order.
    TimerKey key{deadline, ++timer_seq_};
    timers_.emplace(key, std::move(waker));
    return key;
}

void UiExecutor::cancel_timer(const TimerKey& key) noexcept { timers_.erase(key); }

UiExecutor& UiExecutor::current() {
    auto* task = detail::current_task();
    if (!task) throw std::logic_error("runtime: no task is running on this thread");
    return task->executor();
}

void UiExecutor::forget(detail::TaskCore* core) noexcept { tasks_.erase(core); }

}  // namespace runtime
