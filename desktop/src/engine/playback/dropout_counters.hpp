#pragma once
// The process-wide registry of each output device's dropout counts, keyed by the device name of
// its multiplex. Feeder threads add ring underruns (playback gaps because decoding or the disk
// was too slow) to `disk`; the audio-link statistics add `buffer` and `network`; the outputs panel
// reads and resets them. Created empty on first use; one lock, taken briefly.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tolvane::engine::playback {

struct DropoutCounters {
    std::uint32_t buffer = 0;
    std::uint32_t network = 0;
    std::uint32_t disk = 0;
};

// Runs `change` on the device's entry (created with zero counts when missing) under the lock.
void update_dropout_counters(const std::string& device, const std::function<void(DropoutCounters&)>& change);
// A copy of the device's counts; zeros when it has no entry.
DropoutCounters read_dropout_counters(const std::string& device);
// Drops the device's entry, so what is added afterwards counts from zero.
void reset_dropout_counters(const std::string& device);

}  // namespace tolvane::engine::playback
