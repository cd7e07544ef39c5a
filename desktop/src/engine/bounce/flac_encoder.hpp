#pragma once
// The FLAC stream of a bounce, built in memory: 24 bits per sample, one or two channels, fixed
// blocks of 4096 frames (the last holds what is left), "fLaC" followed by STREAMINFO as the only
// metadata block (with the MD5 signature of the audio and the frame count), then the frames, in
// one buffer reserved before encoding for the longest stream the samples can give (it never moves).
//
// Runs wholly on the calling thread (the encoder starts no threads of its own) and reads the
// cancel flag before every block, so a cancel stops it within 4096 frames. libFLAC stays inside
// the .cpp file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::bounce {

inline constexpr std::uint32_t flac_block_frames = 4096;
inline constexpr std::int32_t max_24_bit_sample = 8388607;

// `samples` are interleaved, `channels` per frame, each within ±8388607; a trailing partial frame
// is left out. Fails with the encoder's text: a stream it cannot represent (0 or more than 8
// channels, a rate it refuses), a sample out of range, memory; and with "cancelled" once the flag
// is seen set (the caller tells the two apart by the flag).
core::expected<std::vector<std::byte>, std::string> encode_bounce_flac(std::span<const std::int32_t> samples,
                                                                       std::uint32_t channels, std::uint32_t sample_rate,
                                                                       const std::atomic<bool>& cancel);

}  // namespace tolvane::engine::bounce
