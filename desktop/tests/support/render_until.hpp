#pragma once
// For component tests whose results come back from the blocking pool: renders in real time, a
// few milliseconds apart, until `done` or the deadline (then once more, so the last result shows).
#include <chrono>
#include <thread>

#include "reactive/test_renderer.hpp"

namespace test_support {

template <class Done>
void render_until(reactive::TestRenderer& renderer, Done done,
                  std::chrono::steady_clock::duration deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done() && std::chrono::steady_clock::now() < until) {
        renderer.render();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    renderer.render();
}

// Renders in real time for `span`, for results that must not come.
inline void render_for(reactive::TestRenderer& renderer, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    render_until(renderer, [&] { return std::chrono::steady_clock::now() >= until; });
}

}  // namespace test_support
