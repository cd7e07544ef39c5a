/*
 * Checks how a playback track is built from its inputs: length, first sample, fade and envelope,
 * all in output-rate samples. A fixture supplies a ten-second file at 48 kHz, and each test
 * changes its fields before calling the factory, which returns nothing when the source cannot be
 * used.
 */
#include "engine/playback/track_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::engine::playback {
namespace {

// The inputs hold plain pointers to the sibling members, so later edits to audio or output are
// seen by the factory. A copied fixture would still point into the original.
struct Fixture {
    AudioTrack audio;
    Output output;
    NewTrackStateInputs in;
    Fixture() {
        audio.sourceinfo = SourceInfo{};
        audio.sourceinfo->frames = 480000;
        audio.sourceinfo->samplerate = 48000;
        output.id = "out";
        in.sample_rate = 48000;
        in.track_id = "track";
        in.audio = &audio;
        in.output = &output;
    }
};

TEST(TrackState, IdsCountUpAndLengthConvertsToTheOutputRate) {
    Fixture f;
    f.in.sample_rate = 44100;
    auto a = new_track_state(f.in);
    auto b = new_track_state(f.in);
    ASSERT_TRUE(a && b);
    // The ids come from a counter that outlives a single call, so the test compares two results
    // instead of expecting fixed numbers.
    EXPECT_EQ(b->state->id, a->state->id + 1);
    // 480000 frames at 48 kHz last 10 s, which is 441000 samples at 44.1 kHz.
    EXPECT_EQ(a->state->length, 441000u);
    EXPECT_EQ(a->state->linked_output_volume.load(), 1.0);
    EXPECT_FALSE(a->state->linked_output_id);
}

TEST(TrackState, MissingSourceInfoRefusesTheTrack) {
    Fixture f;
    f.audio.sourceinfo->samplerate = 0;
    EXPECT_FALSE(new_track_state(f.in));
    f.audio.sourceinfo.reset();
    EXPECT_FALSE(new_track_state(f.in));
}

TEST(TrackState, ClickLengthFromTempoAndBeats) {
    Fixture f;
    f.audio.sourceinfo.reset();
    struct Row {
        double tempo;
        std::uint64_t expected;
    };
    // 8 beats at 120 bpm last 4 s, or 192000 samples. NaN counts as 120, and the tempo is held to
    // 20..400: 10 bpm plays as 20 (24 s) and 1000 as 400 (1.2 s).
    const Row rows[] = {{120.0, 192000}, {std::numeric_limits<double>::quiet_NaN(), 192000}, {10.0, 1152000}, {1000.0, 57600}};
    for (const auto& row : rows) {
        f.in.click = ClickLength{core::Duration::from_secs(3), row.tempo, 8};
        EXPECT_EQ(new_track_state(f.in)->state->length, row.expected) << row.tempo;
    }
    // With zero beats the given duration of 3 s decides the length.
    f.in.click = ClickLength{core::Duration::from_secs(3), 120.0, 0};
    EXPECT_EQ(new_track_state(f.in)->state->length, 144000u);
}

TEST(TrackState, FirstSampleFromTheStartFraction) {
    Fixture f;
    f.audio.start = core::Duration::from_secs(1);
    f.audio.sourceinfo->frames = 480000;  // 10 s
    struct Row {
        double fraction;
        std::uint64_t first;
    };
    // The fraction covers the range from the start point to the end: 48000 + 0.5 * 432000 =
    // 264000. It is held to 0..1, and NaN counts as 0.
    const Row rows[] = {{0.5, 264000}, {2.0, 480000}, {0.0, 48000}, {-1.0, 48000}, {std::nan(""), 48000}};
    for (const auto& row : rows) {
        f.in.start_fraction = row.fraction;
        auto made = new_track_state(f.in);
        EXPECT_EQ(made->first_sample, row.first) << row.fraction;
        EXPECT_EQ(made->state->position.load(), row.first);
        EXPECT_EQ(made->state->fade_in_from, 48000u);  // no override: from the start point
    }
    f.audio.end = core::Duration::from_millis(500);  // before the start point
    f.in.start_fraction = 0.5;
    EXPECT_EQ(new_track_state(f.in)->first_sample, 48000u);
}

TEST(TrackState, FadeOverrideOffsetAndEnvelope) {
    Fixture f;
    f.audio.start = core::Duration::from_secs(1);
    // The NaN point is dropped and the other two are sorted by position, so the point at 1.0 comes
    // first.
    f.audio.envelope = {{2.0f, -6.0f}, {std::nanf(""), 0.0f}, {1.0f, 0.0f}};
    f.output.offset = -3;
    f.in.start_fraction = 0.5;
    f.in.fade_override = std::pair{core::Duration::from_millis(100), FadeCurve::SCurve};
    auto made = new_track_state(f.in);
    EXPECT_EQ(made->state->fade_in, 4800u);
    EXPECT_EQ(made->state->fade_in_from, made->first_sample);
    EXPECT_EQ(made->state->fade_in_curve, FadeCurve::SCurve);
    EXPECT_EQ(made->state->channel_offset, 0u);
    auto envelope = made->state->envelope.load();
    ASSERT_EQ(envelope->size(), 2u);
    EXPECT_EQ((*envelope)[0].position, 1.0f);
    // A duration too long for the sample count saturates at the largest value instead of wrapping.
    EXPECT_EQ(duration_to_samples(core::Duration{~std::uint64_t{0}, 0}, 48000), ~std::uint64_t{0});
}

}  // namespace
}  // namespace tolvane::engine::playback
