/*
 * Each tick sleeps until the stored time, returns that scheduled time rather than the wake-up
 * time, and derives the next one by the missed-tick policy.
 */
#include "runtime/time.hpp"

namespace runtime {

Task<TimePoint> Interval::tick() {
    Clock& clock = UiExecutor::current().clock();
    if (!next_) next_ = clock.now();
    const TimePoint scheduled = *next_;
    co_await sleep_until(scheduled);
    const TimePoint now = clock.now();
    switch (missed_) {
        case MissedTicks::Burst:
            next_ = scheduled + period_;
            break;
        case MissedTicks::Delay:
            next_ = now + period_;
            break;
        case MissedTicks::Skip: {
            TimePoint next = scheduled + period_;
            // Period 100, scheduled 100, now 350: next is 200, 150 / 100 + 1 = 2 periods are
            // added, giving 400.
            if (next <= now) next += ((now - next) / period_ + 1) * period_;
            next_ = next;
            break;
        }
    }
    co_return scheduled;
}

void Interval::reset() { next_ = UiExecutor::current().clock().now() + period_; }

}  // namespace runtime
