/*
 * Steps the clock from deadline to deadline up to the target, running the executor at each, so
 * timers fire at their own times.
 */
#include "runtime/testing.hpp"

namespace runtime::testing {

void advance(UiExecutor& executor, ManualClock& clock, Duration d) {
    const TimePoint target = clock.now() + d;
    executor.run_ready();
    for (;;) {
        auto deadline = executor.next_deadline();
        if (!deadline || *deadline > target) break;
        // A deadline already past must not turn the clock back.
        if (*deadline > clock.now()) clock.set(*deadline);
        executor.run_ready();
    }
    clock.set(target);
    executor.run_ready();
}

}  // namespace runtime::testing
