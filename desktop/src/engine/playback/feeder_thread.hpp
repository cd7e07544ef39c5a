#pragma once
// The thread every feeder runs on ("audio-feeder {n}", numbered process-wide) and the sender
// that owns it. Dropping the sender is the quit request: the job channel closes, the body sees
// the close once it has taken what was queued, and the sender's destructor joins the thread, so
// no feeder outlives its multiplex. The body also releases the retire queue's objects; it must
// look at the channel at least every pass so that a quit is seen promptly.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/playback/audio_feeder_link.hpp"
#include "runtime/mpsc.hpp"

namespace tolvane::engine::playback {

using FeederJobReceiver = runtime::mpsc::Receiver<std::unique_ptr<FeederJob>>;
using FeederBody = std::function<void(FeederJobReceiver& jobs, RetireQueue& retire)>;

// Starts `body` on a new feeder thread; none after logging when the thread cannot start.
std::optional<FeederHandles> start_feeder_thread(const std::string& device, FeederBody body);

// Releases every object waiting in the retire queue, on the calling (feeder) thread.
void drop_retired(RetireQueue& queue);

}  // namespace tolvane::engine::playback
