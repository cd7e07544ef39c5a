#pragma once
// An output stream whose backend hears when the device ran out of what the stream had written
// (PulseAudio: the server's underflow of the stream, played as silence) may also offer this: how
// many times that happened since the stream was built, how many of those came where the stream
// had written only silence (nothing the show asked for was lost: a start's sound came after the
// gap, not into it), and how long the others lasted in all. A gap counts once it has ended, from
// the device's running out to its playing again, so that its count and its length are told
// together. Any thread; never waits. Found by a cast from the OutputStream, as QueuedOutput is (a
// stream without it reports none).
#include <cstdint>

namespace platform::audio {

class StreamUnderruns {
public:
    virtual std::uint64_t underruns() const noexcept = 0;
    // Of underruns(), those where what the device had played up to the gap was silence.
    virtual std::uint64_t underruns_in_silence() const noexcept = 0;
    // The summed length of the gaps of underruns() not in silence, in nanoseconds.
    virtual std::uint64_t gap_nanos_in_sound() const noexcept = 0;

protected:
    ~StreamUnderruns() = default;
};

}  // namespace platform::audio
