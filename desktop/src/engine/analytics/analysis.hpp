#pragma once
// Analysis of one audio file: decodes it once, from start to end, and produces the waveform
// peaks and the source description (loudness, true peak, extension, layout, codec name, size,
// length, sound start and end, tempo and key).
//
// Runs on the calling background thread, which decodes and computes the peaks, plus two worker
// threads scoped to the call (loudness with true peak; tempo and key) fed the same shared blocks
// through queues of 4. It blocks until all is done, the options' flag cancels it, or one of its
// bounds is passed: a file larger than `max_analysis_file_bytes`, more than a day of audio, or
// longer than the time limit at work (a file that grows as it is read). A worker that fails
// unexpectedly makes the call throw, after the other worker has been waited for.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/duration.hpp"
#include "core/expected.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::engine::analytics {

inline constexpr std::uint64_t peak_block_frames = 1024;

struct AudioAnalysis {
    SourceInfo source_info;
    WaveformPeaks waveform;  // `frames_per_peak` is the block size, `level` the loudest block
    // What the decode met of damage, for the operator (audio_damage_text); none for a sound file.
    // Told once, by the analysis that decoded the file: the cache does not keep it.
    std::optional<std::string> damage;
    friend bool operator==(const AudioAnalysis& a, const AudioAnalysis& b) {
        return a.source_info == b.source_info && a.waveform.peaks == b.waveform.peaks &&
               a.waveform.frames_per_peak == b.waveform.frames_per_peak && a.waveform.level == b.waveform.level &&
               a.waveform.sample_rate == b.waveform.sample_rate;
    }
};

struct AnalysisError {
    enum class Kind : std::uint8_t {
        OpenFailed,
        NoExtension,
        UnsupportedFormat,
        NoAudioTrack,
        CodecInfoUnreadable,
        NothingToMeasure,
        NotAFile,
        LayoutOutOfRange,
        NoAudioData,
        TooLarge,   // the file, or the audio decoded from it, passed a bound
        TimedOut,   // the time limit passed
        Cancelled,  // the requester went away
    };
    Kind kind;
    std::string path;  // empty for NothingToMeasure
    // "could not open file: /show/a.wav", "no channels or no sample rate to measure loudness on"
    std::string text() const;
};

// What the decoder says about the stream before the first block.
struct StreamFacts {
    std::uint32_t codec = 0;  // FFmpeg's codec id; 0 when none is reported
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bit_depth = 0;
};

// The next run of decoded interleaved samples, valid until the next call; empty at the end.
using ReadBlock = std::function<std::span<const float>()>;

inline constexpr std::uint64_t max_analysis_file_bytes = std::uint64_t{64} << 30;
inline constexpr std::uint64_t max_analysis_seconds = 24 * 3600;

struct AnalysisOptions {
    bool tempo_and_key = true;  // false: the music worker only drains its queue (benchmarks)
    std::chrono::steady_clock::duration time_limit = std::chrono::minutes(15);
    const std::atomic<bool>* cancelled = nullptr;  // set by another thread: the analysis stops early
};

core::expected<AudioAnalysis, AnalysisError> analyze_audio_file(const std::filesystem::path& path,
                                                                double silence_threshold_db, AnalysisOptions options = {});

// The analysis after the file has been opened: `file_path` gives the extension and size.
core::expected<AudioAnalysis, AnalysisError> analyze_stream(const std::filesystem::path& file_path,
                                                            const StreamFacts& facts, const ReadBlock& read,
                                                            double silence_threshold_db, AnalysisOptions options = {});

// Where the sound starts and ends: the first and last peak block louder than the threshold (dB
// full scale); the end never passes `total_frames`. Both zero when no block is.
std::pair<core::Duration, core::Duration> find_sound_bounds(const WaveformPeaks& peaks, std::uint64_t total_frames,
                                                            double silence_threshold_db);

// "wav" for Song.WAV, "flac" for take.1.flac; empty for ".wav", "notes.", "README", "..".
std::string file_extension_of(const std::filesystem::path& path);

// "PCM", "MP3", "FLAC", …; "null" for codec id 0, "unknown" for codecs outside the table.
std::string_view codec_name(std::uint32_t codec) noexcept;

}  // namespace tolvane::engine::analytics
