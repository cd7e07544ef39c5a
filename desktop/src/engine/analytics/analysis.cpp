/*
 * Turns decoded samples into waveform peaks, loudness, true peak, tempo, key and sound bounds.
 * analyze_audio_file opens the reader, applies the size bound and gives analyze_stream a read
 * callback. The loop there cleans each run, folds it into RMS peaks and pushes shared, immutable
 * blocks to two queues, one per worker thread. The ending has a fixed order: the queues close, the
 * workers are joined, their exceptions are rethrown, and only then are results taken. Peaks are
 * normalised before find_sound_bounds runs, because it multiplies them by the level stored beside
 * them.
 */
#include "engine/analytics/analysis.hpp"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/utf8.hpp"
#include "engine/analytics/block_queue.hpp"
#include "engine/analytics/loudness.hpp"
#include "engine/analytics/music.hpp"
#include "engine/analytics/true_peak.hpp"
#include "engine/playback/audio_reader.hpp"

namespace tolvane::engine::analytics {

namespace {

constexpr std::size_t block_samples = 65536;
constexpr std::size_t queue_depth = 4;

AnalysisError::Kind error_kind(playback::AudioReaderError error) {
    using E = playback::AudioReaderError;
    switch (error) {
    case E::OpenFailed: return AnalysisError::Kind::OpenFailed;
    case E::NoExtension: return AnalysisError::Kind::NoExtension;
    case E::CodecInfoMissing: return AnalysisError::Kind::CodecInfoUnreadable;
    case E::Unsupported: return AnalysisError::Kind::UnsupportedFormat;
    case E::NoAudioTrack: return AnalysisError::Kind::NoAudioTrack;
    case E::NotAFile: return AnalysisError::Kind::NotAFile;
    case E::LayoutOutOfRange: return AnalysisError::Kind::LayoutOutOfRange;
    case E::NoAudioData: return AnalysisError::Kind::NoAudioData;
    }
    // The switch has no default, so a compiler can warn when an enumerator is added; this return
    // only covers a value outside the enum.
    return AnalysisError::Kind::UnsupportedFormat;
}

// A failed stat reads as size 0, which also passes the size bound in analyze_audio_file. That
// check therefore comes after the open, so that a missing file is reported as such.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// A worker thread scoped to the analysis: a failure inside it is kept for the analysis to
// rethrow, and tells its queue that nobody takes blocks any more.
template <class Result>
class Worker {
public:
    template <class Body>
    Worker(BlockQueue& queue, Body body) {
        // The thread captures `this`, so a Worker must stay at one address: copying is deleted and
        // callers build it in place with emplace. The thread starts in the constructor's body,
        // when result_ and failure_ already exist for it to write to. The queue is held by
        // reference and must outlive the worker.
        thread_ = std::thread([this, &queue, body = std::move(body)]() mutable {
            try {
                result_.emplace(body());
            } catch (...) {
                failure_ = std::current_exception();
                queue.consumer_gone();
            }
        });
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { join(); }

    // May be called repeatedly: analyze_stream joins explicitly, and the destructor then finds
    // nothing left to join.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // Neither failure_ nor result_ is locked; the join is what makes the worker's writes visible,
    // so both accessors are for use after join().
    std::exception_ptr failure() const { return failure_; }
    // Requires that failure() was null: after an exception result_ is empty and must not be
    // dereferenced. The result is moved out, so take it once.
    Result take() { return std::move(*result_); }

private:
    std::optional<Result> result_;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Closes both queues whatever happens, so neither worker waits for ever.
struct QueuesClosed {
    BlockQueue& first;
    BlockQueue& second;
    ~QueuesClosed() {
        first.close();
        second.close();
    }
};

}  // namespace

std::string AnalysisError::text() const {
    switch (kind) {
    case Kind::OpenFailed: return "could not open file: " + path;
    case Kind::NoExtension: return "could not determine file extension: " + path;
    case Kind::UnsupportedFormat: return "unsupported audio format: " + path;
    case Kind::NoAudioTrack: return "no audio track found: " + path;
    case Kind::CodecInfoUnreadable: return "could not read codec info: " + path;
    case Kind::NothingToMeasure: return "no channels or no sample rate to measure loudness on";
    case Kind::NotAFile: return "not a regular file: " + path;
    case Kind::LayoutOutOfRange: return "channel count or sample rate out of range: " + path;
    case Kind::NoAudioData: return "no audio data: " + path;
    case Kind::TooLarge: return "too large to analyse: " + path;
    case Kind::TimedOut: return "analysis took too long: " + path;
    case Kind::Cancelled: return "analysis cancelled: " + path;
    }
    return {};
}

std::string file_extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // ".." needs its own test because its last dot is at index 1; a dot at index 0 marks a hidden
    // file without an extension.
    if (name == ".." || dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    if (!core::is_valid_utf8(extension)) return {};
    // Only ASCII letters are lowered, independent of the locale, so bytes of multi-byte characters
    // stay as they are. "Mix.final.MP3" gives "mp3".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::pair<core::Duration, core::Duration> find_sound_bounds(const WaveformPeaks& peaks, std::uint64_t total_frames,
                                                            double silence_threshold_db) {
    const float threshold = static_cast<float>(silence_threshold_db);
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < peaks.peaks.size(); ++i) {
        // Stored peaks are relative to the loudest block; multiplying by the level restores the
        // absolute value that the threshold refers to.
        const float value = peaks.peaks[i] * peaks.level;
        // Zero and non-finite values have no usable logarithm and count as -200 dB. A value of 0.1
        // gives -20 dB, which passes a threshold of -60 but not one of -10.
        const float level = value > 0.0f && std::isfinite(value) ? 20.0f * std::log10(value) : -200.0f;
        if (level > threshold) {
            if (!first) first = i;
            last = i;
        }
    }
    if (!first) return {};
    const std::uint64_t block = peaks.frames_per_peak;
    // Saturates instead of wrapping, so an oversized product cannot turn into a small, plausible
    // frame number.
    const auto times = [](std::uint64_t a, std::uint64_t b) {
        std::uint64_t product = 0;
        return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
    };
    // The end is the frame after the last loud block, hence last + 1. With first 2, last 5 and
    // 1024 frames per peak, sound runs from frame 2048 to 6144, or 0.128 s at 48 kHz. If the file
    // has only 6000 frames, the end is cut to 6000, or 0.125 s.
    const std::uint64_t start = times(*first, block);
    const std::uint64_t end = std::min(times(last + 1, block), total_frames);
    const auto duration = [&](std::uint64_t frames) {
        if (peaks.sample_rate == 0) return core::Duration{};
        return core::Duration::from_secs_f64(static_cast<double>(frames) / static_cast<double>(peaks.sample_rate));
    };
    return {duration(start), duration(end)};
}

core::expected<AudioAnalysis, AnalysisError> analyze_audio_file(const std::filesystem::path& path,
                                                                double silence_threshold_db, AnalysisOptions options) {
    auto reader = playback::open_audio_reader(path);
    if (!reader) return core::unexpected(AnalysisError{error_kind(reader.error()), path.string()});
    if (file_size_or_zero(path) > max_analysis_file_bytes) {
        return core::unexpected(AnalysisError{AnalysisError::Kind::TooLarge, path.string()});
    }
    const StreamFacts facts{reader->codec, reader->channels, reader->sample_rate, reader->bits_per_sample};
    auto analysis =
        analyze_stream(path, facts, [&] { return playback::read_audio_block(*reader); }, silence_threshold_db, options);
    // Filled in after the analysis because it needs the number of frames actually decoded; the
    // reader, which the callback borrows, is still alive here.
    if (analysis) analysis->damage = playback::audio_damage_text(*reader, analysis->source_info.frames);
    return analysis;
}

core::expected<AudioAnalysis, AnalysisError> analyze_stream(const std::filesystem::path& file_path,
                                                            const StreamFacts& facts, const ReadBlock& read,
                                                            double silence_threshold_db, AnalysisOptions options) {
    const std::uint32_t channels = facts.channels;
    const std::uint32_t rate = facts.sample_rate;
    AudioAnalysis analysis;
    auto& info = analysis.source_info;
    info.codec = std::string(codec_name(facts.codec));
    info.extension = file_extension_of(file_path);
    info.filesize = file_size_or_zero(file_path);
    // Zero channels would make the frame size a zero divisor in the loop below. The path is left
    // empty because this error's text does not use it.
    if (channels == 0 || rate < 16) return core::unexpected(AnalysisError{AnalysisError::Kind::NothingToMeasure, {}});
    info.channels = channels;
    info.samplerate = rate;
    info.bitdepth = facts.bit_depth;

    // Both analysers are built before any thread starts, then moved into their workers, so no
    // state is shared except the queues.
    auto loudness_meter = make_loudness_meter(channels, rate, true_peak_filter_bank(channels, rate));
    MusicAnalyzer music(channels, rate);
    BlockQueue loudness_queue(queue_depth);
    BlockQueue music_queue(queue_depth);

    std::optional<AnalysisError::Kind> stopped;
    std::optional<Worker<LoudnessResult>> loudness_worker;
    std::optional<Worker<MusicResult>> music_worker;
    // Declared after the workers: the queues close before the workers are joined on every way out.
    {
        // It also exists before the first thread starts: if the second cannot be started, the
        // exception still closes the queue on which the first is waiting.
        QueuesClosed closed{loudness_queue, music_queue};
        loudness_worker.emplace(loudness_queue, [&loudness_queue, meter = std::move(loudness_meter)]() mutable {
            return run_loudness_analysis(std::move(meter), loudness_queue);
        });
        if (options.tempo_and_key) {
            music_worker.emplace(music_queue, [&music_queue, analyzer = std::move(music)]() mutable {
                return run_music_analysis(music_queue, std::move(analyzer));
            });
        } else {
            // The loop pushes to both queues regardless of the options, so something has to empty
            // this one. The default MusicResult then supplies bpm and key.
            music_worker.emplace(music_queue, [&music_queue] {
                while (music_queue.pop()) {
                }
                return MusicResult{};
            });
        }

        const std::size_t frame = channels;
        std::vector<float> buffer;
        buffer.reserve(block_samples);
        float sum = 0.0f;  // of squares in the current peak block
        std::size_t count = 0;
        // Each peak covers 1024 frames with all channels pooled into one RMS value: 2048 samples
        // for stereo.
        const std::size_t block_values = peak_block_frames * frame;
        std::uint64_t frames = 0;
        auto& peaks = analysis.waveform.peaks;
        // Computed in 64 bits: a day at 96 kHz is 8,294,400,000 frames, more than 32 bits hold.
        const std::uint64_t max_frames = max_analysis_seconds * rate;
        const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
        for (;;) {
            // The three bounds are checked once per run, before reading, so a read in progress is
            // finished first and the total may pass the maximum by one run.
            if (frames > max_frames) {
                stopped = AnalysisError::Kind::TooLarge;
                break;
            }
            if (options.cancelled && options.cancelled->load(std::memory_order_relaxed)) {
                stopped = AnalysisError::Kind::Cancelled;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                stopped = AnalysisError::Kind::TimedOut;
                break;
            }
            const auto run = read();
            const bool ended = run.empty();
            const std::size_t start = buffer.size();
            // A single NaN or infinity would spoil the running sum and everything the workers
            // accumulate, so such samples become silence.
            for (const float v : run) buffer.push_back(std::isfinite(v) ? v : 0.0f);
            frames += run.size() / frame;
            const std::size_t whole = run.size() - run.size() % frame;
            for (std::size_t i = 0; i < whole; ++i) {
                // Read back from the buffer, not from the run, to use the cleaned samples.
                const float v = buffer[start + i];
                sum += v * v;
                if (++count == block_values) {
                    peaks.push_back(std::sqrt(sum / static_cast<float>(block_values)));
                    sum = 0.0f;
                    count = 0;
                }
            }
            if (buffer.size() >= block_samples || (ended && !buffer.empty())) {
                // Only whole frames go out before the end: a block that split a frame would shift
                // every later block's channels for both workers.
                const std::size_t send = ended ? buffer.size() : buffer.size() - buffer.size() % frame;
                // What is not sent starts the next buffer. With 3 channels and 65536 samples
                // waiting, 65535 go out and one is carried over.
                if (send > 0) {
                    std::vector<float> next;
                    next.reserve(block_samples);
                    next.assign(buffer.begin() + static_cast<std::ptrdiff_t>(send), buffer.end());
                    buffer.resize(send);
                    SampleBlock block = std::make_shared<const std::vector<float>>(std::move(buffer));
                    buffer = std::move(next);
                    // Both queues share one sample vector; only the pointer is copied. A refused
                    // push means that worker has gone, and its exception is rethrown after the
                    // joins.
                    if (!loudness_queue.push(block) || !music_queue.push(std::move(block))) break;
                }
            }
            if (ended) break;
        }
        // The last block is averaged over the samples it really has, so it is not diluted: 1500
        // mono frames give one peak over 1024 and one over 476.
        if (count > 0) peaks.push_back(std::sqrt(sum / static_cast<float>(count)));
        analysis.source_info.frames = frames;
    }
    loudness_worker->join();
    music_worker->join();
    // Failures come before `stopped`, so a worker's exception wins over a cancellation or a passed
    // bound.
    if (auto failure = loudness_worker->failure()) std::rethrow_exception(failure);
    if (auto failure = music_worker->failure()) std::rethrow_exception(failure);
    if (stopped) return core::unexpected(AnalysisError{*stopped, file_path.string()});
    const auto loudness = loudness_worker->take();
    const auto tempo_and_key = music_worker->take();

    auto& waveform = analysis.waveform;
    float largest = 0.0f;
    for (const float v : waveform.peaks) {
        if (v > largest) largest = v;
    }
    // Peaks 0.1 and 0.4 become 0.25 and 1, with level 0.4. A silent file keeps its zeros, which
    // avoids dividing by zero.
    if (largest > 0.0f) {
        for (float& v : waveform.peaks) v /= largest;
    }
    waveform.frames_per_peak = peak_block_frames;
    waveform.level = largest;
    waveform.sample_rate = rate;

    // Floors the loudness at -70 LUFS, which also turns minus infinity into a finite number.
    info.loudness = loudness.integrated_lufs < -70.0 ? -70.0 : loudness.integrated_lufs;
    info.truepeakdb = true_peak_dbtp(loudness.true_peak);
    const auto [sound_start, sound_end] = find_sound_bounds(waveform, info.frames, silence_threshold_db);
    info.soundstart = sound_start;
    info.soundend = sound_end;
    info.bpm = tempo_and_key.bpm;
    info.key = tempo_and_key.key;
    return analysis;
}

}  // namespace tolvane::engine::analytics
