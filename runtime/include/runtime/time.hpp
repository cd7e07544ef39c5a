#pragma once
// Timers of the current task's executor, on that executor's clock. A sleeping task is resumed
// on its executor once the deadline has passed and the executor runs (run_ready(), the blocking
// loop, the GLib source, or testing::advance() with a virtual clock). Destroying a sleep (task
// aborted, lost select branch) removes its timer.
#include <optional>

#include "core/coroutine.hpp"
#include "runtime/executor.hpp"

namespace runtime {

class [[nodiscard]] SleepUntil {
public:
    explicit SleepUntil(TimePoint deadline) : deadline_(deadline) {}
    SleepUntil(SleepUntil&& other) noexcept
        : deadline_(other.deadline_), executor_(std::exchange(other.executor_, nullptr)), key_(other.key_) {}
    SleepUntil(const SleepUntil&) = delete;
    ~SleepUntil() {
        if (executor_) executor_->cancel_timer(key_);
    }
    bool await_ready() const { return UiExecutor::current().clock().now() >= deadline_; }
    void await_suspend(core::coroutine_handle<> h) {
        executor_ = &UiExecutor::current();
        key_ = executor_->add_timer(deadline_, detail::park_current(h));
    }
    void await_resume() noexcept {
        executor_ = nullptr;  // the timer fired and is gone
    }

private:
    TimePoint deadline_;
    UiExecutor* executor_ = nullptr;
    UiExecutor::TimerKey key_{};
};

inline SleepUntil sleep_until(TimePoint deadline) { return SleepUntil(deadline); }
// Call from a task: the deadline is taken from the current executor's clock now.
inline SleepUntil sleep(Duration d) { return SleepUntil(UiExecutor::current().clock().now() + d); }

// What an interval does when ticks were missed because the task was busy or the loop stalled.
enum class MissedTicks {
    Skip,   // the next tick is the next multiple of the period after now; missed ones are lost
    Delay,  // the next tick is one period after the late tick was taken
    Burst,  // the missed ticks fire back to back until caught up
};

// A periodic timer. The first tick completes at once; later ticks every `period` after it.
// Create and use it inside a task of the executor.
class Interval {
public:
    explicit Interval(Duration period, MissedTicks missed = MissedTicks::Skip)
        : period_(period), missed_(missed) {}

    // Waits for the next tick and returns its scheduled time.
    Task<TimePoint> tick();
    Duration period() const noexcept { return period_; }
    // Restarts the schedule: the next tick is one period from now.
    void reset();

private:
    Duration period_;
    MissedTicks missed_;
    std::optional<TimePoint> next_;
};

}  // namespace runtime
