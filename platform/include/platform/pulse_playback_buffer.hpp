#pragma once
// The buffer a PulseAudio playback stream asks the server for, from the desk's buffer size. Pure
// arithmetic, shared by the backend (pulse_audio_host.cpp) and its tests; no libpulse types.
//
// The stream connects with ADJUST_LATENCY, so `tlength` is the whole latency and the server splits
// it: about (tlength - 2 * minreq) / 2 goes to the sink's own buffer, which sets how often the sink
// wakes to mix, and `minreq` sets how often the stream is asked for data. Asking for two buffers
// with one buffer's requests, as a fragment model would, leaves the sink nothing: it runs at its
// minimum latency (half a millisecond on a null sink) and the server wakes thousands of times a
// second for a desk that plays silence. Three buffers with half-buffer requests give the sink one
// buffer of its own, so it wakes once per buffer, and the stream is topped up twice per buffer.
#include <cstddef>
#include <cstdint>

namespace platform::audio {

struct PlaybackBuffer {
    std::uint32_t tlength = 0;  // bytes the server holds for the stream: the latency
    std::uint32_t minreq = 0;   // bytes below which it asks the stream for more
    std::uint32_t sink_latency_bytes = 0;  // what the server's split leaves the sink
};

constexpr PlaybackBuffer playback_buffer(std::uint32_t buffer_frames, std::size_t frame_bytes) {
    const std::uint64_t buffer = std::uint64_t{buffer_frames} * frame_bytes;
    // Half a buffer, whole frames, never nothing.
    const std::uint64_t half = buffer_frames >= 2 ? std::uint64_t{buffer_frames / 2} * frame_bytes : buffer;
    const std::uint64_t tlength = 2 * buffer + 2 * half;
    PlaybackBuffer out;
    out.tlength = static_cast<std::uint32_t>(tlength);
    out.minreq = static_cast<std::uint32_t>(half);
    out.sink_latency_bytes = static_cast<std::uint32_t>((tlength - 2 * half) / 2);
    return out;
}

}  // namespace platform::audio
