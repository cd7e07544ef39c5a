#pragma once
// Test double of ThreadPriority: counts the calls and fails the steps it is told to fail.
#include <atomic>
#include <optional>
#include <system_error>

#include "platform/thread_priority.hpp"

namespace platform::testing {

class ScriptedThreadPriority final : public ThreadPriority {
public:
    core::expected<void, std::error_code> enter_background_mode() override {
        background_calls.fetch_add(1);
        if (background_error) return core::unexpected(*background_error);
        return {};
    }
    core::expected<void, std::error_code> set_lowest_priority() override {
        lowest_calls.fetch_add(1);
        if (lowest_error) return core::unexpected(*lowest_error);
        return {};
    }

    std::optional<std::error_code> background_error;
    std::optional<std::error_code> lowest_error;
    std::atomic<int> background_calls{0};
    std::atomic<int> lowest_calls{0};
};

}  // namespace platform::testing
