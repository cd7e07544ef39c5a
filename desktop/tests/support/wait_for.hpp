#pragma once
// Waiting in a test for state another thread makes: polls `done` until it holds or `limit` has
// passed, and fails the test with `what` when it never did, so a fault shows as a message
// instead of a run that hangs until ctest ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace test_support {

template <class Done>
bool wait_for(Done done, const std::string& what, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "waited " << limit.count() << " ms for " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support
