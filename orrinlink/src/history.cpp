/*
 * Keeps recently stored frames in a power-of-two ring and sends audio datagrams, either from a
 * freshly rendered block or again from the ring. send_rendered does not write the ring, so a block
 * must also go through store() before send_range can repeat it. Both paths end in
 * send_block_packet, which numbers each packet and builds it in one reused buffer. That buffer,
 * the counter and the ring are used here without a lock, so calls on one object must not overlap.
 */
#include "orrinlink/history.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orrinlink {

static_assert(std::endian::native == std::endian::little, "samples are copied to the wire as they lie in memory");

// Negative zero counts as zero, NaN does not, and an empty span is all zero.
bool all_zero(std::span<const float> samples) noexcept {
    return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
}

// The ring holds at least two seconds, rounded up to a power of two so that a mask can replace a
// modulo: 48000 Hz gives 96000, then 131072 frames and a mask of 131071. Later initialisers read
// channels_, frames_per_datagram_ and mask_, so those members must be declared first.
HistoryRing::HistoryRing(std::uint8_t channels, std::uint32_t sample_rate, std::uint32_t session_id, bool redundancy)
    : channels_(std::max<std::uint8_t>(channels, 1)),
      session_id_(session_id),
      redundancy_(redundancy),
      frames_per_datagram_(max_audio_payload / (4 * std::uint64_t{channels_})),
      mask_(std::bit_ceil(std::max<std::uint64_t>(frames_per_datagram_, 2 * std::uint64_t{sample_rate})) - 1),
      ring_((mask_ + 1) * channels_, 0.0f),
      scratch_(frames_per_datagram_ * channels_, 0.0f),
      datagram_(audio_header_size + max_audio_payload, 0) {}

void HistoryRing::store(std::uint64_t position, std::span<const float> block) noexcept {
    const std::uint64_t frames = block.size() / channels_;
    // At most two contiguous copies: up to the ring's end, then from its start.
    for (std::uint64_t done = 0; done < frames;) {
        // With a capacity of 131072, 128 frames at position 131000 go as 72 frames from slot
        // 131000 and 56 from slot 0.
        const std::uint64_t slot = (position + done) & mask_;
        const std::uint64_t n = std::min(frames - done, capacity() - slot);
        std::memcpy(&ring_[slot * channels_], &block[done * channels_], n * channels_ * sizeof(float));
        done += n;
    }
    // A block that does not continue at newest_ restarts the history at its own position, so the
    // kept range has no holes.
    if (position != newest_) oldest_ = position;
    newest_ = position + frames;
    oldest_ = std::max(oldest_, newest_ > capacity() ? newest_ - capacity() : 0);
}

void HistoryRing::send_block_packet(DatagramSink& sink, std::uint64_t position, std::uint64_t frames,
                                    std::span<const float> samples, std::uint32_t tick_echo,
                                    SendCounts& counts) noexcept {
    const bool silent = samples.empty();
    const std::uint16_t flags = silent ? audio_flag_silent : 0;
    const std::size_t length = audio_header_size + samples.size() * sizeof(float);
    auto head = std::span<std::uint8_t, audio_header_size>(datagram_.data(), audio_header_size);
    write_audio_header(head, channels_, session_id_, sequence_, position, static_cast<std::uint16_t>(frames), flags,
                       tick_echo);
    // Advances even when the send fails, and a repeated range gets new numbers too.
    ++sequence_;
    if (!silent) std::memcpy(datagram_.data() + audio_header_size, samples.data(), samples.size() * sizeof(float));
    const auto datagram = std::span<const std::uint8_t>(datagram_.data(), length);
    if (!sink.send(datagram)) ++counts.errors;
    ++counts.datagrams;
    // The copy keeps the sequence number and differs only in its flags, patched low byte first at
    // the offset the audio layout gives them. Frames are counted once for both datagrams.
    if (redundancy_) {
        const std::uint16_t copy = flags | audio_flag_copy;
        datagram_[26] = static_cast<std::uint8_t>(copy);
        datagram_[27] = static_cast<std::uint8_t>(copy >> 8);
        if (!sink.send(datagram)) ++counts.errors;
        ++counts.datagrams;
    }
    counts.frames += frames;
}

void HistoryRing::send_pieces(DatagramSink& sink, std::uint64_t position, std::span<const float> samples,
                              std::uint32_t tick_echo, SendCounts& counts) noexcept {
    const std::uint64_t frames = samples.size() / channels_;
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t n = std::min(frames_per_datagram_, frames - done);
        const auto piece = samples.subspan(done * channels_, n * channels_);
        send_block_packet(sink, position + done, n, all_zero(piece) ? std::span<const float>() : piece, tick_echo,
                          counts);
        done += n;
    }
}

void HistoryRing::send_rendered(DatagramSink& sink, std::uint64_t position, std::span<const float> block,
                                std::uint32_t tick_echo, SendCounts& counts) noexcept {
    if (!all_zero(block)) {
        send_pieces(sink, position, block, tick_echo, counts);
        return;
    }
    // Silent packets carry no samples, so the payload limit does not apply and max_silent_frames
    // sets the split instead.
    const std::uint64_t frames = block.size() / channels_;
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t n = std::min(max_silent_frames, frames - done);
        send_block_packet(sink, position + done, n, {}, tick_echo, counts);
        done += n;
    }
}

std::uint64_t HistoryRing::send_range(DatagramSink& sink, std::uint64_t first, std::uint64_t end,
                                      std::uint64_t budget, std::uint32_t tick_echo, SendCounts& counts) noexcept {
    // The budget counts from the clamped start, not from `first`. With frames 1000 to 5000 kept, a
    // request for 0 to 3000 with a budget of 500 sends 1000 to 1500 and returns 500. A range
    // wholly outside the history sends nothing and returns 0.
    const std::uint64_t start = std::max(first, oldest_);
    const std::uint64_t limit = budget > UINT64_MAX - start ? UINT64_MAX : start + budget;
    const std::uint64_t stop = std::min({end, newest_, limit});
    std::uint64_t sent = 0;
    for (std::uint64_t at = start; at < stop;) {
        const std::uint64_t n = std::min(frames_per_datagram_, stop - at);
        for (std::uint64_t f = 0; f < n;) {
            const std::uint64_t slot = (at + f) & mask_;
            const std::uint64_t run = std::min(n - f, capacity() - slot);
            std::memcpy(&scratch_[f * channels_], &ring_[slot * channels_], run * channels_ * sizeof(float));
            f += run;
        }
        const auto piece = std::span<const float>(scratch_.data(), n * channels_);
        send_block_packet(sink, at, n, all_zero(piece) ? std::span<const float>() : piece, tick_echo, counts);
        at += n;
        sent += n;
    }
    return sent;
}

}  // namespace orrinlink
