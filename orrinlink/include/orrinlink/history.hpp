#pragma once
// The sender's memory of what it sent, and how blocks become `Audio` datagrams.
//
// HistoryRing keeps the last C frames sent (C the smallest power of two of at least two seconds
// and one datagram), so that a peer's ResendRequest can be answered; it also numbers the
// datagrams and writes them. A block goes out in datagrams of at most 1360 bytes of samples;
// a datagram whose samples are all zero goes out silent (40 bytes, no samples), and a block that
// is silent as a whole as few datagrams of up to 65,535 frames. With redundancy on, every
// datagram is followed by its copy (flag bit 3, same sequence); it is off for loopback peers.
//
// Owned by one sender thread; allocates only when built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orrinlink/link_message.hpp"

namespace orrinlink {

inline constexpr std::size_t max_audio_payload = 1360;
inline constexpr std::uint64_t max_silent_frames = 65535;

// Where datagrams go: the session's endpoint, or memory in tests and benchmarks.
class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    // False when the send failed.
    virtual bool send(std::span<const std::uint8_t> datagram) = 0;
};

struct SendCounts {
    std::uint64_t datagrams = 0;
    std::uint64_t frames = 0;
    std::uint32_t errors = 0;
};

class HistoryRing {
public:
    HistoryRing(std::uint8_t channels, std::uint32_t sample_rate, std::uint32_t session_id, bool redundancy);

    std::uint8_t channels() const noexcept { return channels_; }
    std::uint64_t capacity() const noexcept { return mask_ + 1; }
    std::uint64_t frames_per_datagram() const noexcept { return frames_per_datagram_; }
    std::uint64_t oldest() const noexcept { return oldest_; }
    std::uint64_t newest() const noexcept { return newest_; }
    bool redundancy() const noexcept { return redundancy_; }

    // Keeps a rendered block (interleaved, a whole number of frames) starting at `position`. A
    // block that does not continue the newest frame starts the history afresh.
    void store(std::uint64_t position, std::span<const float> block) noexcept;

    // One datagram (and its copy) of `frames` frames at `position`: silent when `samples` is
    // empty, else carrying them (channels x frames values).
    void send_block_packet(DatagramSink& sink, std::uint64_t position, std::uint64_t frames,
                           std::span<const float> samples, std::uint32_t tick_echo, SendCounts& counts) noexcept;

    // A freshly rendered block, split as described above.
    void send_rendered(DatagramSink& sink, std::uint64_t position, std::span<const float> block,
                       std::uint32_t tick_echo, SendCounts& counts) noexcept;

    // Sends [max(first, oldest), min(end, newest, that start + budget)) again from the history;
    // returns the frames sent.
    std::uint64_t send_range(DatagramSink& sink, std::uint64_t first, std::uint64_t end, std::uint64_t budget,
                             std::uint32_t tick_echo, SendCounts& counts) noexcept;

private:
    void send_pieces(DatagramSink& sink, std::uint64_t position, std::span<const float> samples,
                     std::uint32_t tick_echo, SendCounts& counts) noexcept;

    std::uint8_t channels_;
    std::uint32_t session_id_;
    bool redundancy_;
    std::uint64_t frames_per_datagram_;
    std::uint64_t mask_;
    std::vector<float> ring_;
    std::vector<float> scratch_;
    std::vector<std::uint8_t> datagram_;
    std::uint64_t oldest_ = 0;
    std::uint64_t newest_ = 0;
    std::uint32_t sequence_ = 0;
};

// True when every sample is 0.0 or -0.0 (a non-number is not silence).
bool all_zero(std::span<const float> samples) noexcept;

}  // namespace orrinlink
