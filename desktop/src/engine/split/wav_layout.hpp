#pragma once
// Reading where the samples of a WAV file are and how they are laid out, for splitting a
// multichannel recording into mono files without decoding it. Only integer PCM and IEEE float
// (plain or extensible format) are taken. Messages name files by their file name only. Blocking
// file reads; any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::split {

struct WavLayout {
    std::uint64_t data_offset = 0;  // first sample byte
    std::uint64_t data_size = 0;    // whole frames only
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    bool is_float = false;
    std::uint64_t frame_bytes() const { return std::uint64_t{channels} * (bits_per_sample / 8); }
    friend bool operator==(const WavLayout&, const WavLayout&) = default;
};

// A data chunk whose size is 0 or runs past the end of the file is read to the end of the file.
core::expected<WavLayout, std::string> read_wav_layout(const std::filesystem::path& path);

// Every file's layout, in order, when they can make one recording: at least two channels, all
// of one format. Otherwise the message ("No files", "Mono files have nothing to split",
// "{} is {}, {} is {}", or a read_wav_layout message).
core::expected<std::vector<WavLayout>, std::string> check_split_inputs(const std::vector<std::filesystem::path>& paths);

// The last component of a path as text, for messages.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace tolvane::engine::split
