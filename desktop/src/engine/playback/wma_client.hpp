#pragma once
// The client of the run-time WMA decoder library "libwma.so": found and bound once per process,
// interface version checked, and adapted to the audio reader's container reader and decoder.
// Without the library the program runs normally and WMA files fail to open.
//
// The library is searched only in the executable's own folder and then by bare name on the
// system library path; never in the current folder or a build tree.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/playback/media_source.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view wma_log_target = "Tolvane::engine::playback::wma_client";
inline constexpr std::uint32_t wma_abi_version_expected = 1;
inline constexpr std::string_view wma_library_file_name = "libwma.so";

// Filled by wma_info; 24 bytes, little-endian.
struct WmaInfo {
    std::uint32_t channels;
    std::uint32_t sample_rate;
    std::uint32_t reserved;
    std::uint32_t max_block_frames;
    std::uint64_t total_frames;
};
static_assert(sizeof(WmaInfo) == 24);

extern "C" {
using WmaAbiVersionFn = std::uint32_t (*)();
using WmaOpenFn = std::int32_t (*)(const char* path, void** handle);
using WmaCloseFn = void (*)(void* handle);
using WmaInfoFn = std::int32_t (*)(void* handle, WmaInfo* info);
using WmaSeekFn = std::int32_t (*)(void* handle, std::uint64_t target_frame, std::uint64_t* reached_frame);
using WmaNextFn = std::int32_t (*)(void* handle, const float** samples, std::uint32_t* frames);
}

// The bound entry points; all empty when no library qualified. The module stays loaded for the
// life of the process.
struct WmaLibrary {
    WmaOpenFn wma_open = nullptr;
    WmaCloseFn wma_close = nullptr;
    WmaInfoFn wma_info = nullptr;
    WmaSeekFn wma_seek = nullptr;
    WmaNextFn wma_next = nullptr;
    void* module = nullptr;
};

// The process-wide binding; the first caller runs the search, concurrent first callers wait.
const WmaLibrary& load_wma_library();
// Body of the start-up thread that loads the library early; true when `wma_open` is bound.
bool preload_wma_library();

// "<executable folder>/libwma.so" (left out when the folder is unknown), then the bare name.
std::vector<std::filesystem::path> wma_library_candidates(const std::optional<std::filesystem::path>& executable_folder);
// The search itself: the first candidate that loads, reports interface version 1 and has every
// entry point is bound; the others are logged and skipped.
WmaLibrary bind_wma_library(const std::vector<std::filesystem::path>& candidates);

enum class WmaOpenError : std::uint8_t { LibraryUnavailable, CannotOpen, NoAudioStream, BadFile };
struct WmaOpenFailure {
    WmaOpenError kind = WmaOpenError::BadFile;
    std::int32_t code = 0;  // for BadFile
};
// "wma library not available", "could not open file", "no audio stream",
// "unsupported or corrupt wma (code {})".
std::string wma_open_error_text(const WmaOpenFailure& failure);
AudioReaderError wma_open_reader_error(WmaOpenError error) noexcept;

// Opens a file through the library: a container reader whose packets carry decoded samples and a
// pass-through decoder.
core::expected<ProbedSource, WmaOpenFailure> open_wma_source(const WmaLibrary& library, const std::filesystem::path& path);
core::expected<ProbedSource, WmaOpenFailure> open_wma_source(const std::filesystem::path& path);

}  // namespace tolvane::engine::playback
