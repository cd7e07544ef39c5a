#pragma once
// An output stream whose backend hears when the device ran out of what the stream had written
// (PulseAudio: the server's underflow of the stream, played as silence) may also offer this: how
// many times that happened since the stream was built, and how many of those came where the
// stream had written only silence (nothing the show asked for was lost: a start's sound came
// after the gap, not into it). Any thread; never waits. Found by a cast from the OutputStream, as
// QueuedOutput is (a stream without it reports none).
#include <cstdint>

namespace platform::audio {

class StreamUnderruns {
public:
    virtual std::uint64_t underruns() const noexcept = 0;
    // Of underruns(), those where what the device had played up to the gap was silence.
    virtual std::uint64_t underruns_in_silence() const noexcept = 0;

protected:
    ~StreamUnderruns() = default;
};

}  // namespace platform::audio
