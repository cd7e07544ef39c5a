#pragma once
// Splitting a multichannel recording (one or more WAV files of the same format, joined in the
// given order) into one mono WAV file per channel, in a new folder "{name} (split)" beside the
// first file. Samples are copied as bytes, never converted. Each file is written as
// "Ch NN.wav.part" and renamed only when every channel is complete; a failure or cancellation
// removes everything the split made. Runs on the thread "split" inside a blocking-pool job.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::engine::split {

struct SplitProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
};

struct SplitResult {
    enum class Kind : std::uint8_t { Done, Cancelled, Failed };
    Kind kind = Kind::Done;
    std::vector<std::filesystem::path> files;  // Done: channel 1 first
    std::string message;                       // Failed
};

// Largest data size of one mono file: its RIFF size (data + 36) must fit 32 bits.
inline constexpr std::uint64_t max_mono_data_size = 4'294'967'259u;

// "Ch 01" ... "Ch 99", "Ch 001" ... when there are 100 or more channels.
std::string channel_file_stem(std::size_t index, std::size_t channel_count);

// Deletes the first `count` of `part_paths`, then `folder` (only when empty); failures ignored.
void remove_split_output(const std::vector<std::filesystem::path>& part_paths, std::size_t count,
                         const std::filesystem::path& folder);

SplitResult split_recording(const std::vector<std::filesystem::path>& paths, const std::atomic<bool>& cancel,
                            SplitProgress& progress);

// split_recording on a thread named "split", waited for.
SplitResult run_split_job(const std::vector<std::filesystem::path>& paths, const std::atomic<bool>& cancel,
                          SplitProgress& progress);

}  // namespace tolvane::engine::split
