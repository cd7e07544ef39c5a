#pragma once
// An output stream whose backend hears when the device ran out of what the stream had written
// (PulseAudio: the server's underflow of the stream, played as silence) may also offer this: how
// many times that happened since the stream was built. Any thread; never waits. Found by a cast
// from the OutputStream, as QueuedOutput is (a stream without it reports none).
#include <cstdint>

namespace platform::audio {

class StreamUnderruns {
public:
    virtual std::uint64_t underruns() const noexcept = 0;

protected:
    ~StreamUnderruns() = default;
};

}  // namespace platform::audio
