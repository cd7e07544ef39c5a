/*
 * Keeps the counts in one mutex-guarded map whose lock each update, read and reset holds
 * throughout, so threads never see half a change.
 */
#include "engine/playback/dropout_counters.hpp"

#include <mutex>

namespace tolvane::engine::playback {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, DropoutCounters, std::less<>> counters;
};

Registry& dropout_counters() {
    static Registry registry;
    return registry;
}

}  // namespace

void update_dropout_counters(const std::string& device, const std::function<void(DropoutCounters&)>& change) {
    Registry& registry = dropout_counters();
    std::lock_guard lock(registry.mutex);
    // `change` must not call these functions itself: the mutex is still held and not recursive.
    change(registry.counters[device]);
}

DropoutCounters read_dropout_counters(const std::string& device) {
    Registry& registry = dropout_counters();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.counters.find(device);
    // The copy is made before the lock is released; a miss adds no entry.
    return found == registry.counters.end() ? DropoutCounters{} : found->second;
}

void reset_dropout_counters(const std::string& device) {
    Registry& registry = dropout_counters();
    std::lock_guard lock(registry.mutex);
    // Does nothing for a device without an entry.
    registry.counters.erase(device);
}

}  // namespace tolvane::engine::playback
