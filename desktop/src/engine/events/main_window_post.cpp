#include "engine/events/main_window_post.hpp"

#include <mutex>

namespace tolvane::engine {
namespace {
struct Installed {
    std::mutex mutex;
    std::optional<MainWindowSender> sender;
};
Installed& installed() {
    static Installed state;
    return state;
}
}  // namespace

void set_main_window_sender(std::optional<MainWindowSender> sender) {
    auto& state = installed();
    const std::scoped_lock lock(state.mutex);
    state.sender = std::move(sender);
}

bool post_main_window_event(MainWindowEvent event) {
    auto& state = installed();
    // Copy the sender out: an unbounded send never waits, but it need not hold this lock either.
    std::optional<MainWindowSender> sender;
    {
        const std::scoped_lock lock(state.mutex);
        sender = state.sender;
    }
    return sender && sender->send(std::move(event));
}

}  // namespace tolvane::engine
