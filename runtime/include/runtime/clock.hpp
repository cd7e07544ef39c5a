#pragma once
// The clock an executor's timers run on. Production uses SteadyClock; tests use ManualClock, a
// virtual clock that only moves when the test says so (see runtime/testing.hpp), so timer tests
// never sleep.
#include <atomic>
#include <chrono>

namespace runtime {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // True when the clock follows real time, so a blocking loop may sleep until a deadline.
    virtual bool is_real_time() const = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool is_real_time() const override { return true; }
    static SteadyClock& instance();
};

// Starts at an arbitrary fixed point; set() and advance() may be called from any thread but are
// meant for the thread that drives the executor.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(Duration(now_.load())); }
    bool is_real_time() const override { return false; }
    void set(TimePoint t) { now_.store(t.time_since_epoch().count()); }
    void advance(Duration d) { now_.fetch_add(d.count()); }

private:
    std::atomic<Duration::rep> now_{Duration(std::chrono::hours(1)).count()};
};

}  // namespace runtime
