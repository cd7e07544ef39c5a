#pragma once
// An output stream whose backend keeps output queued ahead of the device (PulseAudio: the
// server's buffer for the stream) may also offer this: right after something was handed to the
// stream's callback to start, drop what of the queue is only silence, so the start is heard
// without waiting behind it. Called from a thread other than the callback's; never waits for the
// device. Found by a cast from the OutputStream (a stream without it keeps nothing to drop).
//
// A drop returns the latency left, in nanoseconds: how long what the callback writes next takes to
// be heard, which the callbacks' own playback times only report from the next callback on. Nothing
// when the queue was kept (it held sound, or the stream is not running).
#include <cstdint>
#include <optional>

namespace platform::audio {

class QueuedOutput {
public:
    virtual std::optional<std::uint64_t> drop_queued_silence() = 0;

protected:
    ~QueuedOutput() = default;
};

}  // namespace platform::audio
