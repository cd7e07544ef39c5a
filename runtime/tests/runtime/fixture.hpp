#pragma once
#include <gtest/gtest.h>

#include "runtime/executor.hpp"
#include "runtime/testing.hpp"

namespace runtime_test {

// An executor on a virtual clock, driven by the test.
struct ExecutorFixture : ::testing::Test {
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    void advance(runtime::Duration d) { runtime::testing::advance(ex, clock, d); }
};

}  // namespace runtime_test
