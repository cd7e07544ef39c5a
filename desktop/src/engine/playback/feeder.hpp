#pragma once
// Track feeder threads: one per open output device. The thread keeps the ring of every track
// playing on that device filled ahead of the audio callback — decoding the track's file,
// converting it to the device's rate with libsamplerate when the rates differ, or generating a
// click track — and frees the objects the audio callback retires. It reports ring underruns.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "engine/playback/audio_feeder_link.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/playback/sample_ring.hpp"
#include "engine/tracks/file_change.hpp"
#include "engine/tracks/file_sums.hpp"

struct SRC_STATE_tag;

namespace tolvane::engine::playback {

struct TrackState;

inline constexpr std::string_view feeder_log_target = "Tolvane::engine::playback::feeder";
// Clicks and the converter's tail are produced in pieces of this many samples or frames.
inline constexpr std::uint64_t feeder_piece = 4096;

// A click track's source, mono at the device rate.
struct ClickSource {
    std::vector<float> normal_click;
    std::vector<float> accent_click;
    double samples_per_beat = 0;
    std::uint64_t total = 0;
    std::uint64_t position = 0;
    std::uint32_t beats_per_bar = 0;  // below 2: every beat uses the normal sound
};

struct ConverterDeleter {
    void operator()(SRC_STATE_tag* state) const noexcept;
};

// libsamplerate's converter for a file whose rate differs from the device's.
struct Resampler {
    std::unique_ptr<SRC_STATE_tag, ConverterDeleter> state;
    double ratio = 1.0;  // device rate / file rate
    std::uint32_t channels = 1;
    std::vector<float> output;
};

// A sinc converter of medium quality for `channels` channels from `source_rate` to
// `output_rate`; the error is libsamplerate's text (bad ratio beyond 1/256..256, bad channel
// count, ...).
core::expected<Resampler, std::string> create_resampler(std::uint32_t channels, std::uint32_t source_rate,
                                                        std::uint32_t output_rate);

using FeedSource = std::variant<AudioReader, ClickSource>;

// The decoding job of one track, owned by the feeder thread once sent.
class TrackFeeder final : public FeederJob {
public:
    TrackFeeder(std::string label, FeedSource feed_source, std::optional<Resampler> converter,
                std::shared_ptr<SampleRing> track_ring);

    std::string track_label;
    std::vector<float> pending_samples;  // produced but not yet in the ring; from pending_head on
    std::size_t pending_head = 0;
    FeedSource source;
    std::optional<Resampler> resampler;
    std::shared_ptr<SampleRing> ring;
    std::uint64_t underruns_seen = 0;
    bool done = false;
    // Whether its file gave out before the track's end: the frames of the file still wanted when
    // it was opened (none: not known), its fingerprint then, and the track to tell.
    std::optional<std::uint64_t> frames_wanted;
    std::optional<Fingerprint> opened_as;
    std::weak_ptr<TrackState> cut_short_to;
    // Whether the file changed under the track (check_file_content decides): what the track's
    // analysis recorded of it, whether the file as opened already moved from that record (checked
    // at the first block), and whether the kernel reported a write to it since the last block.
    FileRecord recorded;
    bool check_at_first_block = false;
    bool write_seen = false;
    int write_watch = -1;  // the feeder thread's inotify watch of the file; -1: none
    std::uint8_t cut_untold = 0;  // a SourceCut found before `cut_short_to` was set

    // Samples per frame in the ring: the file's channel count (at least 1), or 1 for a click.
    std::uint32_t channels() const noexcept;
    std::size_t pending_count() const noexcept { return pending_samples.size() - pending_head; }
};

// Moves up to `budget` samples into the job's ring, producing more from its source as needed.
void feed_track(TrackFeeder& job, std::uint64_t budget);

struct FeederPass {
    std::uint64_t chunk_frames = 1;
    bool more_work = false;
    std::string device_name;
};

// One refill of one job, with faults of the decoding code contained; false when the job is to be
// dropped (its track is gone).
bool refill_track_ring(FeederPass& pass, TrackFeeder& job);

// Starts the feeder thread of a device; none after logging when the thread cannot start.
// Dropping the returned job sender ends the thread and waits for it (feeder_thread.hpp).
std::optional<FeederHandles> spawn_audio_feeder(const std::string& device_name, std::uint32_t sample_rate);

}  // namespace tolvane::engine::playback
