#pragma once
// MixerState: the mixer's state for one multiplex, owned by the stream's data callback (or the
// audio link's render thread) and touched by nothing else; other threads reach it only through
// commands. Every container is reserved when it is made so that a block allocates only when a
// container outgrows that room or a block is longer than any before.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/playback/multiplex_command.hpp"

namespace tolvane::engine::playback {

// A multiplex's meter store: one word per device channel holding the f32 bits of the largest
// absolute mixed sample since the meter task last exchanged it with 0.
class PeakMeters {
public:
    explicit PeakMeters(std::size_t channels)
        : size_(channels), words_(std::make_unique<std::atomic<std::uint32_t>[]>(channels)) {}
    std::size_t size() const noexcept { return size_; }
    std::atomic<std::uint32_t>& operator[](std::size_t i) noexcept { return words_[i]; }
    // The meter task's read: the peak since the last read, as f32, and the word reset to 0.
    float take(std::size_t i) noexcept;

private:
    std::size_t size_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> words_;
};

// A list of `channels` zeroed 32-bit cells, for a meter store.
std::shared_ptr<PeakMeters> zeroed_channel_values(std::uint8_t channels);

struct MixerState {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pending_starts;  // min-heap of (start_at, id)
    std::vector<std::pair<std::uint64_t, std::unique_ptr<TrackPlayer>>> pending_tracks;  // by id
    std::vector<std::unique_ptr<TrackPlayer>> playing;
    std::vector<float> mix_buffer;
    std::vector<float> block_peaks;
    std::vector<OutputChannelState> outputs;
    std::vector<OutputBus> output_buses;
    std::vector<float> tap_post;
    std::vector<float> tap_pre;
    std::vector<RetiredObject> retire_backlog;
    LtcOutputList ltc_outputs;  // this device's timecode outputs (ltc_stage.hpp)
    std::shared_ptr<std::atomic<std::uint64_t>> largest_block;
    std::shared_ptr<EqTap> eq_tap;
    std::uint64_t idle_frames = std::numeric_limits<std::uint64_t>::max();
    // Identifies this mixer as the producer of an EQ tap's rings (eq_tap.hpp).
    std::uint64_t tap_token = 0;
    // Per-frame gains of the track being rendered (scratch).
    std::vector<float> gains;
    std::vector<float> envelope_gains;
    std::vector<float> eq_left;   // a track's gained samples on their way through its EQ
    std::vector<float> eq_right;

    MixerState() = default;
    MixerState(MixerState&&) = default;
    MixerState& operator=(MixerState&&) = default;
    ~MixerState();  // gives back a tap claim
};

MixerState new_mixer_state(std::uint64_t frame_capacity, std::uint64_t channels,
                           std::shared_ptr<std::atomic<std::uint64_t>> largest_block);

// The multiplex's shared cells and queues that a block uses besides its buffer and state.
struct MixerLinks {
    std::atomic<std::uint64_t>& sample_clock;
    CommandQueue& commands;
    PeakMeters& peak_meters;
    std::atomic<std::uint64_t>& output_latency_ns;
    RetireQueue& retire;
};

}  // namespace tolvane::engine::playback
