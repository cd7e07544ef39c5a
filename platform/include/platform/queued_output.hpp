#pragma once
// An output stream whose backend keeps output queued ahead of the device (PulseAudio: the
// server's buffer for the stream) may also offer this: right after something was handed to the
// stream's callback to start, drop what of the queue is only silence, so the start is heard
// without waiting behind it. Called from a thread other than the callback's; never waits for the
// device. Found by a cast from the OutputStream (a stream without it keeps nothing to drop).
namespace platform::audio {

class QueuedOutput {
public:
    virtual void drop_queued_silence() = 0;

protected:
    ~QueuedOutput() = default;
};

}  // namespace platform::audio
