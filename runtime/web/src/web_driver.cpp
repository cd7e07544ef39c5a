#include "runtime/web_driver.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <chrono>

namespace runtime {

WebExecutorDriver::WebExecutorDriver(UiExecutor& executor) : executor_(executor) {
    executor.set_wakeup([this] {
        // Posts made while a batch runs are picked up by the arm() that follows it.
        if (!running_) arm();
    });
    arm();
}

WebExecutorDriver::~WebExecutorDriver() {
    executor_.set_wakeup(nullptr);
    if (timeout_id_) emscripten_clear_timeout(*timeout_id_);
}

void WebExecutorDriver::on_timeout(void* self) {
    auto& driver = *static_cast<WebExecutorDriver*>(self);
    driver.timeout_id_.reset();
    driver.running_ = true;
    // One batch per turn: a task that keeps yielding must not keep the page from painting.
    driver.executor_.run_once();
    driver.running_ = false;
    driver.arm();
}

void WebExecutorDriver::arm() {
    double delay_ms = -1;
    if (executor_.has_ready_jobs()) {
        delay_ms = 0;
    } else if (auto deadline = executor_.next_deadline()) {
        auto left = *deadline - executor_.clock().now();
        // Rounded up so the callback never comes just before the deadline and finds nothing due.
        delay_ms = left <= Duration::zero()
                       ? 0
                       : static_cast<double>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    if (delay_ms < 0) return;  // only a post can bring work; the wakeup arms then
    const double due = emscripten_get_now() + delay_ms;
    if (timeout_id_) {
        if (armed_for_ms_ <= due) return;
        emscripten_clear_timeout(*timeout_id_);
    }
    armed_for_ms_ = due;
    timeout_id_ = emscripten_set_timeout(&WebExecutorDriver::on_timeout, delay_ms, this);
}

}  // namespace runtime
