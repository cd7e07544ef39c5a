#pragma once
// UiExecutor: a single-threaded executor for Task<T>. Every task it owns runs on the thread
// that drives it (the "executor thread": the UI thread in the application, the test thread in
// tests). It is driven in one of three ways:
//   - by hand: run_ready() runs what is ready now; with a ManualClock, testing::advance() moves
//     the virtual time and fires timers in order;
//   - blocking: run() sleeps until work or the next timer is due, until stop();
//   - from a main loop: the GLib binding (runtime/glib_source.hpp, target runtime_glib) asks
//     next_deadline() and calls run_once(); set_wakeup() tells the loop that work arrived.
//
// What wakes what: post() may be called from any thread; it queues the job and calls the wakeup
// callback. A waker of a suspended task (runtime/waker.hpp) posts that task's resumption, so a
// task is always resumed on its own executor, whichever thread completed what it waited for.
//
// Tasks: spawn() queues the task's first step; spawn_now() runs it at once, inline, until its
// first suspension (for handlers that must see the task's first steps done when they return).
// The JoinHandle aborts the task when dropped, unless detach() was called; an aborted task is
// destroyed at its current suspension point (its locals' destructors run). Destroying the
// executor destroys every task it still owns. JoinHandles, spawn and abort belong to the
// executor thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/coroutine.hpp"
#include "core/expected.hpp"
#include "runtime/clock.hpp"
#include "runtime/job.hpp"
#include "runtime/task.hpp"
#include "runtime/waker.hpp"

namespace runtime {

class UiExecutor;
class BlockingPool;

// What a task can carry to tell who spawned it (a reactive scope): while the task runs,
// current_task_owner() returns it. The owner must outlive the task (it aborts its tasks when it
// ends).
class TaskOwner {
public:
    virtual ~TaskOwner() = default;
};

enum class JoinError {
    Cancelled,  // aborted, or its executor was destroyed first
    Failed,     // an exception left the task
};

namespace detail {

struct Inbox;

// The executor-side record of one spawned task.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
public:
    TaskCore(UiExecutor& executor, core::coroutine_handle<> root);
    virtual ~TaskCore() = default;
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    UiExecutor& executor() const noexcept { return *executor_; }
    bool finished() const noexcept { return finished_; }
    TaskOwner* owner() const noexcept { return owner_; }
    void set_owner(TaskOwner* owner) noexcept { owner_ = owner; }

    // Executor thread. Runs `h` (a coroutine of this task) until it suspends or the task ends.
    void step(core::coroutine_handle<> h);
    // Executor thread: a suspension of this task; the waker resumes `h` once.
    Waker park(core::coroutine_handle<> h);
    // Executor thread: take back a park whose wait completed without suspending.
    void unpark() noexcept;
    void resume_if_parked(std::uint64_t token);
    // Ends the task: at once when it is not running, else when it next suspends. Any thread.
    void abort();
    void start() { step(root_); }

    // Who awaits the end of the task (JoinHandle). Guarded by join_mutex_.
    void set_joiner(Waker w);

protected:
    // The root coroutine finished: move its result out. Executor thread.
    virtual void take_result() = 0;
    virtual void set_cancelled() = 0;
    virtual void destroy_frame() noexcept = 0;
    std::mutex join_mutex_;

private:
    void finish();
    UiExecutor* executor_;
    core::coroutine_handle<> root_;
    std::shared_ptr<WakeTarget> wake_target_;
    core::coroutine_handle<> parked_;
    std::uint64_t park_token_ = 0;
    bool running_ = false;
    bool abort_requested_ = false;
    bool finished_ = false;
    TaskOwner* owner_ = nullptr;
    Waker joiner_;
    friend class runtime::UiExecutor;
};

template <class T>
class TaskState final : public TaskCore {
public:
    using Result = core::expected<T, JoinError>;
    TaskState(UiExecutor& ex, Task<T> task) : TaskCore(ex, task.handle()), task_(std::move(task)) {}

    // Any thread, once finished() was observed under the join lock.
    std::optional<Result> take() {
        std::lock_guard lock(join_mutex_);
        return std::exchange(result_, std::nullopt);
    }
    bool has_result() {
        std::lock_guard lock(join_mutex_);
        return result_.has_value();
    }

private:
    void take_result() override {
        Result r = make_result();
        std::lock_guard lock(join_mutex_);
        result_.emplace(std::move(r));
    }
    Result make_result() {
        try {
            if constexpr (std::is_void_v<T>) {
                task_.handle().promise().take();
                return {};
            } else {
                return task_.handle().promise().take();
            }
        } catch (...) {
            report_failure(std::current_exception());
            return core::unexpected(JoinError::Failed);
        }
    }
    void set_cancelled() override {
        std::lock_guard lock(join_mutex_);
        result_.emplace(core::unexpected(JoinError::Cancelled));
    }
    void destroy_frame() noexcept override { task_ = Task<T>(); }
    static void report_failure(std::exception_ptr e);

    Task<T> task_;
    std::optional<Result> result_;
};

void log_task_failure(std::exception_ptr e);
template <class T>
void TaskState<T>::report_failure(std::exception_ptr e) {
    log_task_failure(e);
}

// The task whose step is running on this thread, or null outside of any task.
TaskCore* current_task() noexcept;
// For awaitables: park the current task (throws std::logic_error outside of a task).
Waker park_current(core::coroutine_handle<> h);
void unpark_current() noexcept;

}  // namespace detail

// The owner of the task running on this thread, or null.
inline TaskOwner* current_task_owner() noexcept {
    auto* task = detail::current_task();
    return task ? task->owner() : nullptr;
}

// The handle of a spawned task. Move-only; belongs to the executor thread.
template <class T>
class [[nodiscard]] JoinHandle {
public:
    using Result = core::expected<T, JoinError>;
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&& other) noexcept {
        if (this != &other) {
            abort();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~JoinHandle() { abort(); }

    // Cancels the task (see UiExecutor). The handle becomes empty.
    void abort() {
        if (auto s = std::exchange(state_, nullptr)) s->abort();
    }
    // Lets the task run to its end on its own; the handle becomes empty.
    void detach() noexcept { state_.reset(); }
    bool valid() const noexcept { return state_ != nullptr; }
    bool is_finished() const { return state_ && state_->finished(); }

    // Waits for the end of the task: its value, or why it has none. The handle stays valid but
    // the result can be taken once. Awaiting an empty handle throws std::logic_error.
    auto operator co_await() & {
        if (!state_) throw std::logic_error("runtime: awaiting an empty JoinHandle");
        struct Awaiter {
            detail::TaskState<T>* s;
            bool await_ready() { return s->has_result(); }
            bool await_suspend(core::coroutine_handle<> h) {
                s->set_joiner(detail::park_current(h));
                if (s->has_result()) {
                    detail::unpark_current();
                    return false;
                }
                return true;
            }
            Result await_resume() { return *s->take(); }
        };
        return Awaiter{state_.get()};
    }
    auto operator co_await() && { return operator co_await(); }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

class UiExecutor {
public:
    // The clock must outlive the executor. The thread that constructs the executor is its
    // executor thread (see bind_to_current_thread()).
    explicit UiExecutor(Clock& clock = SteadyClock::instance());
    ~UiExecutor();
    UiExecutor(const UiExecutor&) = delete;
    UiExecutor& operator=(const UiExecutor&) = delete;

    template <class T>
    JoinHandle<T> spawn(Task<T> task) {
        auto state = adopt(std::move(task));
        post([weak = std::weak_ptr<detail::TaskState<T>>(state)] {
            if (auto s = weak.lock()) s->start();
        });
        return JoinHandle<T>(std::move(state));
    }
    template <class T>
    JoinHandle<T> spawn_now(Task<T> task, TaskOwner* owner = nullptr) {
        auto state = adopt(std::move(task));
        state->set_owner(owner);
        state->start();
        return JoinHandle<T>(std::move(state));
    }

    // Any thread. Jobs run on the executor thread in the order they were posted.
    void post(Job job);
    // Executor thread: runs posted jobs and due timers until nothing is ready. Returns how many
    // jobs ran (timer firings count as the jobs they post).
    std::size_t run_ready();
    // Executor thread: fires the due timers and runs the jobs queued at this moment, once; what
    // they post (a yield_now, a wake) waits for the next call. A main loop calls this so that its
    // other sources run in between. Returns how many jobs ran.
    std::size_t run_once();
    // The earliest timer deadline, if any timer is pending.
    std::optional<TimePoint> next_deadline() const;
    // True when a posted job waits to run. Any thread.
    bool has_ready_jobs() const;

    // Blocking drive with a real-time clock: runs until stop() is called (from any thread).
    void run();
    void stop();

    // Called from the posting thread after each post(), so a main loop can wake up.
    void set_wakeup(std::function<void()> wakeup);
    void bind_to_current_thread() noexcept { owner_ = std::this_thread::get_id(); }
    bool in_executor_thread() const noexcept { return owner_ == std::this_thread::get_id(); }

    Clock& clock() const noexcept { return *clock_; }
    std::size_t task_count() const noexcept { return tasks_.size(); }

    // The pool that run_blocking() uses for tasks of this executor (not owned; may be null).
    void set_blocking_pool(BlockingPool* pool) noexcept { pool_ = pool; }
    BlockingPool* blocking_pool() const noexcept { return pool_; }

    // Timers, for the awaitables in runtime/time.hpp. Executor thread.
    using TimerKey = std::pair<TimePoint, std::uint64_t>;
    TimerKey add_timer(TimePoint deadline, Waker waker);
    void cancel_timer(const TimerKey& key) noexcept;

    // The executor of the task running on this thread.
    static UiExecutor& current();

private:
    template <class T>
    std::shared_ptr<detail::TaskState<T>> adopt(Task<T> task) {
        auto state = std::make_shared<detail::TaskState<T>>(*this, std::move(task));
        tasks_.emplace(state.get(), state);
        return state;
    }
    std::size_t fire_due_timers();
    void forget(detail::TaskCore* core) noexcept;
    friend class detail::TaskCore;

    Clock* clock_;
    std::shared_ptr<detail::Inbox> inbox_;
    std::unordered_map<detail::TaskCore*, std::shared_ptr<detail::TaskCore>> tasks_;
    std::map<TimerKey, Waker> timers_;
    std::uint64_t timer_seq_ = 0;
    std::thread::id owner_;
    BlockingPool* pool_ = nullptr;
};

// Suspends the current task and resumes it on its executor after the jobs already queued
// (lets other ready tasks run).
struct yield_now {
    bool await_ready() noexcept { return false; }
    void await_suspend(core::coroutine_handle<> h) { detail::park_current(h).wake(); }
    void await_resume() noexcept {}
};

}  // namespace runtime
