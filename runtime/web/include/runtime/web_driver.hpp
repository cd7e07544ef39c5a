#pragma once
// Drives a UiExecutor from the browser's event loop (WebAssembly build, one thread): one browser
// timeout is armed for the moment the executor next has work, whose callback runs one batch
// (run_once) and arms the next, so input, rendering and network callbacks run between batches. A
// post (from a task, a DOM event handler or a network callback) asks for an immediate turn. At most
// one timeout is pending at a time; it is re-armed only when work is due earlier. The executor must
// use a real-time clock. Destroying the driver cancels its timeout.
#include <optional>

#include "runtime/executor.hpp"

namespace runtime {

class WebExecutorDriver {
public:
    explicit WebExecutorDriver(UiExecutor& executor);
    ~WebExecutorDriver();
    WebExecutorDriver(const WebExecutorDriver&) = delete;
    WebExecutorDriver& operator=(const WebExecutorDriver&) = delete;

    // Runs what is ready now, then arms the timeout for what comes later. For callers that need the
    // executor's effects at once (an event handler whose answer the page waits for).
    void run_now();

private:
    static void on_timeout(void* self);
    void arm();

    UiExecutor& executor_;
    std::optional<long> timeout_id_;  // the pending browser timeout
    double armed_for_ms_ = 0;         // its due time, page clock (performance.now())
    bool running_ = false;
};

}  // namespace runtime
