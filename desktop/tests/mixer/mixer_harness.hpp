/*
 * Calls the block renderer directly, so a test decides when each block runs and can inspect
 * samples and mixer state in between. Track options are turned into a shared state, a ring filled
 * with generated samples and a player; the player moves into the command queue while the test
 * keeps the state and ring to edit and watch. A queued command takes effect in the next block, not
 * when it is sent. Objects the mixer gives up wait in the retire queue until the test releases
 * them.
 */
#pragma once
// A mixer driven by hand: its own queues, clock and meters, blocks rendered into memory, and
// tracks whose rings the test fills directly.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/playback/mixer.hpp"
#include "engine/playback/track_start.hpp"

namespace tolvane::engine::playback::test {

struct TrackOptions {
    std::uint64_t start_at = 0;
    std::uint64_t channels = 2;
    std::uint64_t frames = 48000;                              // ring content (frames)
    std::uint64_t ring_capacity = 0;                           // samples; 0: just the content
    std::function<float(std::uint64_t frame, std::uint64_t channel)> sample = [](std::uint64_t, std::uint64_t) {
        return 1.0f;
    };
    bool skip_declick = true;  // start 256 frames past first_sample
    // While false, a ring that runs dry is an underrun and the track plays on; when true, it is
    // the end of the track.
    bool producer_done = false;
    std::string track_id = "track";
    std::string output_id = "out";
    std::uint64_t channel_offset = 0;
    std::uint8_t output_mode = 0;
    double volume = 1.0;
    // Counted from first_sample, so with skip_declick a length of 2256 plays 2000 frames. 0 sets
    // no end.
    std::uint64_t length = 0;
    std::uint64_t fade_in = 0;
    std::uint64_t fade_out = 0;
    FadeCurve fade_in_curve = FadeCurve::Linear;
    FadeCurve fade_out_curve = FadeCurve::Linear;
    Envelope envelope;
    Equalizer eq{false, {}};
};

struct TestTrack {
    std::shared_ptr<TrackState> state;
    std::shared_ptr<SampleRing> ring;
};

inline std::uint64_t next_test_track_id() {
    static std::uint64_t id = 1'000'000;
    return ++id;
}

inline std::pair<TestTrack, std::unique_ptr<TrackPlayer>> make_track(const TrackOptions& o, std::uint32_t rate = 48000) {
    auto state = std::make_shared<TrackState>();
    state->track_id = o.track_id;
    state->output_id = o.output_id;
    state->id = next_test_track_id();
    state->start_at = o.start_at;
    state->first_sample = 0;
    // With skip_declick the position and the fade-in origin both move to 256: the start ramp is
    // already over, yet a fade-in still begins at the first frame played. The ring is not shifted,
    // so its frame 0 is heard first.
    state->position.store(o.skip_declick ? 256 : 0);
    state->length = o.length;
    state->fade_in = o.fade_in;
    state->fade_in_from = o.skip_declick ? 256 : 0;
    state->fade_out = o.fade_out;
    state->fade_in_curve = o.fade_in_curve;
    state->fade_out_curve = o.fade_out_curve;
    state->channel_offset = o.channel_offset;
    state->output_mode = o.output_mode;
    state->volume.store(o.volume);
    state->sample_rate = rate;
    state->envelope.store(std::make_shared<const Envelope>(o.envelope));
    state->eq.store(std::make_shared<const Equalizer>(o.eq));
    // At least 2 samples, so a track with no content does not ask for an empty ring.
    auto ring = std::make_shared<SampleRing>(o.ring_capacity != 0 ? o.ring_capacity : std::max<std::uint64_t>(o.frames * o.channels, 2));
    std::vector<float> data(o.frames * o.channels);
    for (std::uint64_t f = 0; f < o.frames; ++f) {
        for (std::uint64_t c = 0; c < o.channels; ++c) data[f * o.channels + c] = o.sample(f, c);
    }
    ring->push(data);
    ring->producer_done.store(o.producer_done);
    PreparedTrack prepared;
    prepared.track_state = state;
    prepared.ring = ring;
    prepared.channel_count = o.channels;
    // Equal to the target volume, so playback begins without a slew; a volume stored later is
    // approached from here.
    prepared.current_volume = o.volume;
    auto player = new_track_player(prepared, rate);
    return {TestTrack{state, ring}, std::move(player)};
}

struct Mixer {
    std::uint64_t channels;
    std::uint32_t rate;
    std::atomic<std::uint64_t> clock{0};
    CommandQueue commands{command_queue_capacity};
    RetireQueue retire{retire_queue_capacity};
    PeakMeters meters;
    std::atomic<std::uint64_t> latency{0};
    // Must stay declared before state: members are initialised in declaration order, and state is
    // built from this pointer.
    std::shared_ptr<std::atomic<std::uint64_t>> largest = std::make_shared<std::atomic<std::uint64_t>>(0);
    MixerState state;

    explicit Mixer(std::uint64_t ch = 2, std::uint32_t r = 48000, std::uint64_t capacity = 4096)
        : channels(ch), rate(r), meters(ch), state(new_mixer_state(capacity, ch, largest)) {}

    MixerLinks links() { return MixerLinks{clock, commands, meters, latency, retire}; }

    template <class Format = FormatF32>
    std::vector<typename Format::Sample> render(std::uint64_t frames) {
        std::vector<typename Format::Sample> device(frames * channels);
        render_block<Format>(device, state, channels, rate, links());
        return device;
    }

    void send(MultiplexCommand command) { ASSERT_TRUE(commands.try_push(std::move(command))); }

    TestTrack add(const TrackOptions& o) {
        auto [track, player] = make_track(o, rate);
        send(AddTrack{std::move(player)});
        return track;
    }

    // Releases everything retired so far (what the feeder thread does); returns how many.
    int release_retired() {
        // Counts what is in the queue now; objects in the mixer's backlog need another block to
        // get there.
        int n = 0;
        RetiredObject object;
        while (retire.try_pop(object)) {
            object = RetiredObject{};
            ++n;
        }
        return n;
    }
};

}  // namespace tolvane::engine::playback::test
