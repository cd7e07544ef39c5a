// The block frame: commands, exact starts, stops and cancels, retiring, idle skip and meters.
#include <gtest/gtest.h>

#include "alloc_guard.hpp"
#include "engine/playback/track_render.hpp"
#include "mixer_harness.hpp"

namespace tolvane::engine::playback {
namespace {

using test::Mixer;
using test::TrackOptions;

// Index of the first non-silent frame of channel 0, or -1.
int first_sound(const std::vector<float>& out, std::uint64_t channels) {
    for (std::size_t f = 0; f < out.size() / channels; ++f) {
        if (out[f * channels] != 0.0f) return static_cast<int>(f);
    }
    return -1;
}

// Tracks skip the start ramp here, so the first non-zero sample marks the start frame itself. A
// start at 300 is silent in block 0 and sounds at 300 - 256 = 44 in block 1; 256 already belongs
// to block 1.
TEST(MixerCycle, TrackStartsOnItsExactFrame) {
    struct Row {
        std::uint64_t start_at;
        int first_block_sound;   // first sounding frame of block 0 (frames 0..255)
        int second_block_sound;  // of block 1
    };
    const Row rows[] = {{0, 0, 0}, {100, 100, 0}, {255, 255, 0}, {256, -1, 0}, {300, -1, 44}};
    for (const auto& row : rows) {
        Mixer mixer;
        TrackOptions o;
        o.start_at = row.start_at;
        mixer.add(o);
        auto block0 = mixer.render(256);
        auto block1 = mixer.render(256);
        EXPECT_EQ(first_sound(block0, 2), row.first_block_sound) << row.start_at;
        EXPECT_EQ(first_sound(block1, 2), row.second_block_sound) << row.start_at;
        if (row.first_block_sound >= 0) {
            EXPECT_EQ(block0[static_cast<std::size_t>(row.first_block_sound) * 2 + 1], 1.0f);
        }
    }
}

// The clock stands at 512 when the track arrives with start_at 10. It enters at frame 0 of the
// next block and plays its ring from the beginning, so out[0] is 0 only because sample(0) is 0 /
// 1024.
TEST(MixerCycle, LateTrackStartsAtTheBlockStartWithoutSkipping) {
    Mixer mixer;
    mixer.render(256);
    mixer.render(256);
    TrackOptions o;
    o.start_at = 10;  // long past
    o.sample = [](std::uint64_t f, std::uint64_t) { return static_cast<float>(f) / 1024.0f; };
    auto track = mixer.add(o);
    auto out = mixer.render(256);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 1.0f / 1024.0f);  // the ring's second frame: nothing skipped
    EXPECT_EQ(track.state->position.load(), 256u + 256u);
}

TEST(MixerCycle, SameStartEntersInIdOrderAndDuplicateAddReplacesThePending) {
    Mixer mixer;
    TrackOptions o;
    o.start_at = 50;
    // Built with make_track rather than add, so both ids exist before either is sent. Ids only
    // grow, so a has the lower one and must come first in playing although it arrives second.
    auto [a, pa] = test::make_track(o);
    auto [b, pb] = test::make_track(o);
    mixer.send(AddTrack{std::move(pb)});  // higher id first
    mixer.send(AddTrack{std::move(pa)});
    mixer.render(64);
    ASSERT_EQ(mixer.state.playing.size(), 2u);
    EXPECT_LT(mixer.state.playing[0]->track_state->id, mixer.state.playing[1]->track_state->id);

    Mixer dup;
    o.start_at = 1000;
    auto [first, p1] = test::make_track(o);
    auto [second, p2] = test::make_track(o);
    // p2 keeps its own ring but now carries the first track's state, so the mixer sees one id
    // twice. Start 1000 lies beyond the 64-frame block, so both adds meet in the pending list.
    p2->track_state = first.state;  // the same id
    second.state = first.state;
    dup.send(AddTrack{std::move(p1)});
    dup.send(AddTrack{std::move(p2)});
    dup.render(64);
    EXPECT_EQ(dup.state.pending_tracks.size(), 1u);
    EXPECT_EQ(first.ring->abandoned.load(), true);  // the older player was retired
    // The state is shared with the replacement that is still waiting, so retiring the old player
    // must not mark it finished.
    EXPECT_EQ(first.state->finished.load(), 0);
    EXPECT_EQ(dup.release_retired(), 1);
}

TEST(MixerCycle, StopFadesAPlayingTrackAndCancelsAPendingOne) {
    Mixer mixer;
    TrackOptions o;
    auto playing = mixer.add(o);
    mixer.render(64);
    mixer.send(StopTrack{0, 0, playing.state->id, FadeCurve::Linear});
    mixer.send(CancelTrack{playing.state->id});  // cancel does not touch a playing track
    auto out = mixer.render(64);
    EXPECT_EQ(out[0], 1.0f);  // a zero-length stop still plays one frame, at curve(1)
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(playing.state->stopping.load(), 1);
    EXPECT_EQ(playing.state->stop_fade_length.load(), 1u);
    EXPECT_EQ(playing.state->finished.load(), 1);
    EXPECT_TRUE(mixer.state.playing.empty());
    EXPECT_TRUE(playing.ring->abandoned.load());

    Mixer fade;
    auto t = fade.add(o);
    fade.render(16);
    // The first two fields are seconds and nanoseconds. The gain is the curve at frames left /
    // length: 96/96 on the first frame, 95/96 on the next, 48/96 after the 48-frame block, and
    // silence from frame 96, which is frame 48 of the second block.
    fade.send(StopTrack{0, 2'000'000, t.state->id, FadeCurve::Linear});  // 96 frames at 48 kHz
    auto a = fade.render(48);
    fade.send(StopTrack{5, 0, t.state->id, FadeCurve::Linear});  // ignored: a fade runs
    auto b = fade.render(64);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_FLOAT_EQ(a[2], 95.0f / 96.0f);
    EXPECT_FLOAT_EQ(b[0], 48.0f / 96.0f);
    EXPECT_EQ(b[2 * 48], 0.0f);
    EXPECT_EQ(t.state->finished.load(), 1);

    Mixer pending;
    o.start_at = 10'000;
    auto p = pending.add(o);
    auto q = pending.add(o);
    // o still asks for start 10'000, so neither track has begun. A pending track has nothing to
    // fade: the one-second stop ends it at once, just like the cancel, and both players leave
    // through the retire queue.
    pending.send(StopTrack{1, 0, p.state->id, FadeCurve::Linear});
    pending.send(CancelTrack{q.state->id});
    o.start_at = 0;
    pending.render(64);
    EXPECT_EQ(p.state->finished.load(), 1);
    EXPECT_EQ(q.state->finished.load(), 1);
    EXPECT_TRUE(pending.state.pending_tracks.empty());
    EXPECT_EQ(pending.release_retired(), 2);
}

// Seconds and nanoseconds become frames: 1.5 s x 48000 = 72000. A zero duration gives 1, so this
// length is not 0, and a product too large for 64 bits stays at the maximum instead of wrapping to
// a short fade.
TEST(MixerCycle, StopFadeLengthSaturates) {
    EXPECT_EQ(stop_fade_frames(0, 0, 48000), 1u);
    EXPECT_EQ(stop_fade_frames(1, 500'000'000, 48000), 72000u);
    EXPECT_EQ(stop_fade_frames(~std::uint64_t{0}, 0, 48000), ~std::uint64_t{0});
}

TEST(MixerCycle, TrackFinishedElsewhereIsRenderedThenRetiredAndDueFinishedIsDropped) {
    Mixer mixer;
    TrackOptions o;
    auto t = mixer.add(o);
    mixer.render(32);
    // Set from outside the mixer, between two blocks. The next block still plays the track and
    // removes it afterwards.
    t.state->finished.store(1);
    auto out = mixer.render(32);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_TRUE(mixer.state.playing.empty());

    // The clock is at 64, so frame 100 falls in the coming block, but the track is finished before
    // its add command is read. It is dropped when due, and its ring is marked abandoned.
    o.start_at = 100;
    auto late = mixer.add(o);
    late.state->finished.store(1);
    mixer.render(256);
    EXPECT_TRUE(mixer.state.playing.empty());
    EXPECT_TRUE(late.ring->abandoned.load());
}

TEST(MixerCycle, IdleSecondStopsConversionAndMeteringAndMetersHoldPeaks) {
    Mixer mixer(2, 1000);  // 1000 Hz: one idle second = 1000 frames
    TrackOptions o;
    o.frames = 100;
    o.producer_done = true;
    o.volume = 0.5;
    o.sample = [](std::uint64_t f, std::uint64_t c) { return c == 0 ? (f == 50 ? 2.0f : 0.25f) : -0.75f; };
    mixer.add(o);
    auto out = mixer.render(200);
    EXPECT_EQ(mixer.meters.take(0), 1.0f);    // 0.5 x 2.0, before any clamp
    EXPECT_EQ(mixer.meters.take(1), 0.375f);
    EXPECT_TRUE(mixer.state.playing.empty());  // ring ran dry with the producer done
    EXPECT_EQ(out[2 * 150], 0.0f);
    // The 200-frame block in which the track ended adds nothing to idle_frames; these four alone
    // give 4 x 250 = 1000.
    for (int i = 0; i < 4; ++i) mixer.render(250);  // 1000 idle frames
    EXPECT_EQ(mixer.state.idle_frames, 1000u);
    // A stray mix value would no longer reach the device or the meters.
    auto quiet = mixer.render<FormatU16>(10);
    EXPECT_EQ(quiet, std::vector<std::uint16_t>(20, 0x8000));
    EXPECT_EQ(mixer.meters.take(0), 0.0f);
    // The clock advances through idle blocks as well: 200 + 4 x 250 + 10 = 1210.
    EXPECT_EQ(mixer.clock.load(), 1210u);
}

TEST(MixerCycle, ShortBufferAppliesCommandsWithoutMovingTheClock) {
    Mixer mixer(4);
    TrackOptions o;
    o.start_at = 5;
    auto t = mixer.add(o);
    mixer.clock.store(10);
    // Three samples hold no whole frame of four channels, so this block is zero frames long. It
    // calls render_block directly because render sizes its buffer in whole frames. The track, due
    // since frame 5, becomes playing, but its position stays where it began.
    std::vector<float> tiny(3);
    render_block<FormatF32>(tiny, mixer.state, 4, 48000, mixer.links());
    EXPECT_EQ(mixer.clock.load(), 10u);
    EXPECT_EQ(mixer.state.playing.size(), 1u);
    EXPECT_EQ(t.state->position.load(), 256u);
}

TEST(MixerCycle, FullRetireQueueKeepsObjectsInTheBacklogNewestFirst) {
    Mixer mixer;
    for (std::size_t i = 0; i < retire_queue_capacity; ++i) {
        ASSERT_TRUE(mixer.retire.try_push(RetiredObject{LinkList{}}));
    }
    TrackOptions o;
    auto a = mixer.add(o);
    auto b = mixer.add(o);
    mixer.render(16);
    a.state->finished.store(1);
    b.state->finished.store(1);
    mixer.render(16);
    EXPECT_EQ(mixer.state.retire_backlog.size(), 2u);
    mixer.render(16);  // still full: both stay
    EXPECT_EQ(mixer.state.retire_backlog.size(), 2u);
    RetiredObject out;
    ASSERT_TRUE(mixer.retire.try_pop(out));
    mixer.render(16);  // room for one: the newest goes
    EXPECT_EQ(mixer.state.retire_backlog.size(), 1u);
    // One pop and one refill leave the queue full again, so this count equals its capacity. The
    // last backlog object moves over in the next block.
    EXPECT_EQ(mixer.release_retired(), 1024);
    mixer.render(16);
    EXPECT_TRUE(mixer.state.retire_backlog.empty());
}

TEST(MixerCycle, BlocksNeverAllocateOrFreeOnTheAudioThread) {
    Mixer mixer(2, 48000, 1024);
    Equalizer eq;
    eq.band.push_back(Band{BandType::Peak, 1000.0f, 6.0f, 1.0f, true, CutKind::Butterworth, 12});
    std::vector<test::TestTrack> tracks;
    for (int i = 0; i < 8; ++i) {
        TrackOptions o;
        o.start_at = static_cast<std::uint64_t>(i) * 100;
        o.fade_in = 2000;
        o.length = 40000;
        o.envelope = {{0.0f, 0.0f}, {1.0f, -12.0f}};
        if (i % 2 == 0) o.eq = eq;
        o.output_id = i < 4 ? "a" : "b";
        tracks.push_back(mixer.add(o));
    }
    SetOutputs outputs;
    OutputChannelState a;
    a.output_id = "a";
    a.eq = std::make_shared<const Equalizer>(eq);
    install_eq_chain(a.eq_runtime, build_eq_chain(eq, 48000.0f));
    outputs.outputs.push_back(a);
    outputs.buses.assign(1, OutputBus{});
    // Bus memory is reserved here, on the test's thread, because a bus that grew inside a block
    // would allocate there.
    outputs.buses[0].reserve(mixer.largest->load());
    mixer.send(std::move(outputs));
    auto tap = std::make_shared<EqTap>();
    tap->target_kind = EqTapTargetKind::Track;
    tap->target_id = "track";
    tap->pre = std::make_shared<SampleRing>(eq_tap_ring_values);
    tap->post = std::make_shared<SampleRing>(eq_tap_ring_values);
    mixer.send(SetEqTap{tap});

    std::vector<float> device(512 * 2);
    // The tracks, outputs and tap are still waiting in the command queue; block 0 applies them
    // inside the counted scope.
    const int before = tolvane::test::audio_thread_heap_calls.load();
    for (int block = 0; block < 40; ++block) {
        if (block == 5) {
            // live edits and stops arrive between blocks
            tracks[1].state->volume.store(0.25);
            tracks[2].state->envelope.store(std::make_shared<const Envelope>());
            tracks[3].state->eq.store(std::make_shared<const Equalizer>(eq));
            ASSERT_TRUE(mixer.commands.try_push(StopTrack{0, 1'000'000, tracks[0].state->id, FadeCurve::SCurve}));
        }
        // Opened after the edits, whose make_shared calls allocate, and closed at the end of each
        // pass, so the counted scope holds just render_block.
        tolvane::test::AudioThreadScope audio_thread;
        render_block<FormatI16>(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(device.data()), 1024),
                                mixer.state, 2, 48000, mixer.links());
    }
    EXPECT_EQ(tolvane::test::audio_thread_heap_calls.load(), before);
    EXPECT_GT(mixer.release_retired(), 0);  // what the blocks replaced left through the queue
    EXPECT_GT(tap->pre->available(), 0u);
}

}  // namespace
}  // namespace tolvane::engine::playback
