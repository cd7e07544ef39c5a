#pragma once
// Driving an executor on a virtual clock in tests.
#include "runtime/executor.hpp"

namespace runtime::testing {

// Moves `clock` forward by `d`, stopping at each timer deadline on the way so that timers fire
// in order and the tasks they wake run at their own time. Runs what is ready before and after.
void advance(UiExecutor& executor, ManualClock& clock, Duration d);

}  // namespace runtime::testing
