// Per-track rendering: de-click, fades, end ramp, volume slew, envelope, underruns, layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mixer_harness.hpp"

namespace tolvane::engine::playback {
namespace {

using test::Mixer;
using test::TrackOptions;

TEST(MixerTrack, DeclickRampsOverTheFirst256Frames) {
    Mixer mixer;
    TrackOptions o;
    o.skip_declick = false;
    mixer.add(o);
    auto out = mixer.render(300);
    EXPECT_EQ(out[0], 0.0f);
    for (int k : {1, 64, 255}) EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(k) * 2], std::sqrt(k / 256.0f)) << k;
    EXPECT_EQ(out[256 * 2], 1.0f);
}

TEST(MixerTrack, FadeInAndEndRampFollowTheirCurves) {
    Mixer mixer;
    TrackOptions o;
    o.fade_in = 1000;
    o.fade_in_curve = FadeCurve::Linear;
    o.length = 256 + 2000;  // ends 2000 frames after the position
    auto t = mixer.add(o);
    auto out = mixer.render(2048);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2 * 500], 0.5f);
    EXPECT_EQ(out[2 * 1000], 1.0f);
    // No fade-out: a 256-frame EqualPower end ramp.
    EXPECT_EQ(out[2 * (2000 - 257)], 1.0f);
    EXPECT_FLOAT_EQ(out[2 * (2000 - 64)], std::sqrt(64.0f / 256.0f));
    EXPECT_FLOAT_EQ(out[2 * 1999], std::sqrt(1.0f / 256.0f));
    EXPECT_EQ(out[2 * 2000], 0.0f);
    EXPECT_EQ(t.state->finished.load(), 1);
    EXPECT_EQ(t.state->position.load(), 256u + 2000u);
}

// Every sample of a gained, fading stereo track, exactly: the fade's ratio, the clamp and the
// volume are applied in that order, over several blocks, for a steady volume and for one still
// slewing.
TEST(MixerTrack, GainAndFadeSamplesAreExact) {
    const auto sample = [](std::uint64_t f, std::uint64_t c) { return 0.3f * std::sin(0.01f * static_cast<float>(f * (c + 2))); };
    for (double start_volume : {0.8, 0.2}) {
        Mixer mixer;
        TrackOptions o;
        o.fade_in = 700;
        o.volume = start_volume;
        o.frames = 1024;
        o.sample = sample;
        auto t = mixer.add(o);
        t.state->volume.store(0.8);
        double volume = start_volume;
        std::uint64_t frame = 0;
        for (int block = 0; block < 4; ++block) {
            const auto out = mixer.render(256);
            for (std::uint64_t j = 0; j < 256; ++j, ++frame) {
                volume = std::fabs(0.8 - volume) <= 1.0 / 960.0 ? 0.8 : volume + 1.0 / 960.0;
                const float fade = fade_curve_gain_f32(FadeCurve::Linear, static_cast<float>(frame) / 700.0f);
                const float g = static_cast<float>(volume) * std::clamp(fade, 0.0f, 1.0f);
                for (std::uint64_t c = 0; c < 2; ++c) {
                    ASSERT_EQ(out[2 * j + c], 0.0f + g * sample(frame, c)) << start_volume << " frame " << frame;
                }
            }
        }
    }
}

TEST(MixerTrack, FadeCurvesAndEnvelopeGains) {
    EXPECT_EQ(fade_curve_gain_f32(FadeCurve::Linear, std::nanf("")), 0.0f);
    EXPECT_EQ(fade_curve_gain_f32(FadeCurve::EqualPower, -1.0f), 0.0f);
    for (auto curve : {FadeCurve::EqualPower, FadeCurve::Linear, FadeCurve::Exponential, FadeCurve::SCurve}) {
        EXPECT_EQ(fade_curve_gain_f32(curve, 1.0f), 1.0f);
        EXPECT_EQ(fade_curve_gain_f32(curve, 7.0f), 1.0f);
        EXPECT_LT(fade_curve_gain_f32(curve, 1e-4f), 0.02f);
    }
    EXPECT_FLOAT_EQ(fade_curve_gain_f32(FadeCurve::SCurve, 0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(fade_curve_gain_f32(FadeCurve::Exponential, 0.5f), (std::pow(0.001f, 0.5f) - 0.001f) / 0.999f);

    const Envelope none;
    EXPECT_EQ(envelope_gain_at(none, 3.0f), 1.0f);
    const Envelope one{{1.0f, -20.0f}};
    EXPECT_FLOAT_EQ(envelope_gain_at(one, 0.0f), 0.1f);
    EXPECT_FLOAT_EQ(envelope_gain_at(one, 9.0f), 0.1f);
    const Envelope ramp{{1.0f, 0.0f}, {2.0f, -20.0f}, {2.0f, -40.0f}, {3.0f, -40.0f}};
    EXPECT_EQ(envelope_gain_at(ramp, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(envelope_gain_at(ramp, 1.5f), std::pow(10.0f, -0.5f));
    EXPECT_FLOAT_EQ(envelope_gain_at(ramp, 2.001f), std::pow(10.0f, -2.0f));  // the step takes the later level
    EXPECT_FLOAT_EQ(envelope_gain_at(ramp, 5.0f), 0.01f);

    Mixer mixer;
    TrackOptions o;
    o.envelope = {{0.0f, -6.0f}};
    mixer.add(o);
    EXPECT_FLOAT_EQ(mixer.render(8)[0], std::pow(10.0f, -6.0f / 20.0f));
}

TEST(MixerTrack, VolumeChangesSlewBy1Over960PerFrame) {
    Mixer mixer;
    TrackOptions o;
    o.volume = 0.0;
    auto t = mixer.add(o);
    mixer.render(8);
    t.state->volume.store(1.0);
    auto out = mixer.render(1024);
    EXPECT_FLOAT_EQ(out[0], static_cast<float>(1.0 / 960.0));
    EXPECT_FLOAT_EQ(out[2 * 479], static_cast<float>(480.0 / 960.0));
    EXPECT_EQ(out[2 * 959], 1.0f);
    t.state->output_volume.store(0.5);  // an output fader is one more factor of the same ramp
    out = mixer.render(600);
    EXPECT_FLOAT_EQ(out[2 * 479], 0.5f);
    t.state->volume.store(std::nan(""));
    EXPECT_EQ(mixer.render(4)[0], 0.0f);
    t.state->volume.store(0.001);  // target 0.0005, within one step of 0: taken at once
    EXPECT_EQ(mixer.render(4)[0], static_cast<float>(0.5 * 0.001));
}

TEST(MixerTrack, StandbyTwinRampsUpWhenReleased) {
    Mixer mixer;
    TrackOptions o;
    o.volume = 0.0;  // a standby twin starts at 0
    auto twin = mixer.add(o);
    twin.state->volume.store(1.0);
    twin.state->standby.store(1);
    auto silent = mixer.render(256);
    EXPECT_EQ(silent[2 * 255], 0.0f);
    EXPECT_EQ(twin.state->position.load(), 512u);  // it plays along
    twin.state->standby.store(0);
    auto rising = mixer.render(1024);
    EXPECT_FLOAT_EQ(rising[0], static_cast<float>(1.0 / 960.0));
    EXPECT_EQ(rising[2 * 1000], 1.0f);
}

TEST(MixerTrack, UnderrunStaysOnTimeAndCountsEpisodes) {
    Mixer mixer;
    TrackOptions o;
    o.channels = 1;
    o.frames = 100;
    o.ring_capacity = 4096;
    o.sample = [](std::uint64_t f, std::uint64_t) { return static_cast<float>(f + 1) / 4096.0f; };
    auto t = mixer.add(o);
    auto out = mixer.render(256);
    EXPECT_EQ(out[2 * 99], 100.0f / 4096.0f);
    EXPECT_EQ(out[2 * 100], 0.0f);
    EXPECT_EQ(t.ring->missed_samples.load(), 156u);
    EXPECT_EQ(t.ring->episodes.load(), 1u);
    mixer.render(64);  // still empty: same episode
    EXPECT_EQ(t.ring->missed_samples.load(), 220u);
    EXPECT_EQ(t.ring->episodes.load(), 1u);
    // The feeder catches up: the owed samples are skipped, the next frame is on time.
    std::vector<float> more(1000);
    for (std::size_t i = 0; i < more.size(); ++i) more[i] = static_cast<float>(101 + i) / 4096.0f;
    t.ring->push(more);
    out = mixer.render(64);
    EXPECT_EQ(out[0], 321.0f / 4096.0f);
    EXPECT_EQ(t.ring->episodes.load(), 1u);
    EXPECT_EQ(t.state->finished.load(), 0);
}

struct LayoutCase {
    const char* name;
    std::uint64_t device_channels;
    std::uint64_t source_channels;
    std::uint8_t output_mode;
    std::uint64_t offset;
    std::vector<float> expected;  // device channels of frame 0
};

TEST(MixerRouting, LayoutsOnDeviceChannels) {
    // Source channel c carries (c + 1) / 8.
    const LayoutCase cases[] = {
        {"stereo file at offset 2 of 8", 8, 2, 0, 2, {0, 0, 0.125f, 0.25f, 0, 0, 0, 0}},
        {"mono file on stereo output", 2, 1, 0, 0, {0.125f, 0.125f}},
        {"stereo file on mono output", 2, 2, 1, 1, {0, 0.1875f}},
        {"six channels on mono output", 2, 6, 1, 0, {0.4375f, 0}},
        {"six channels on stereo output", 4, 6, 0, 0, {0.125f, 0.25f, 0, 0}},
        {"stereo output at the last channel", 3, 2, 0, 2, {0, 0, 0.125f}},
        {"stereo output beyond the device", 2, 2, 0, 2, {0, 0}},
    };
    for (const auto& c : cases) {
        Mixer mixer(c.device_channels);
        TrackOptions o;
        o.channels = c.source_channels;
        o.output_mode = c.output_mode;
        o.channel_offset = c.offset;
        o.sample = [](std::uint64_t, std::uint64_t ch) { return static_cast<float>(ch + 1) / 8.0f; };
        mixer.add(o);
        auto out = mixer.render(4);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + static_cast<long>(c.device_channels)), c.expected)
            << c.name;
    }
}

TEST(MixerRouting, OutputEqRunsOnTheSumOfItsTracksAndSetsCarryEqStateOver) {
    Mixer mixer;
    Equalizer half;  // one section scaling by 0.5 stands in for a designed EQ
    EqChain chain;
    chain.push(EqSection{0.5f, 0, 0, 0, 0});
    auto make_set = [&](std::shared_ptr<const Equalizer> eq, bool with_bus) {
        SetOutputs set;
        OutputChannelState out;
        out.output_id = "out";
        out.eq = std::move(eq);
        out.eq_runtime.active.chain = chain;  // steady, as if installed long ago
        set.outputs.push_back(out);
        if (with_bus) set.buses.assign(1, OutputBus{});
        return set;
    };
    auto eq = std::make_shared<const Equalizer>(half);
    mixer.send(make_set(eq, true));
    TrackOptions o;
    mixer.add(o);
    mixer.add(o);
    TrackOptions elsewhere;
    elsewhere.output_id = "other";
    elsewhere.channel_offset = 0;
    elsewhere.volume = 0.25;
    mixer.add(elsewhere);
    mixer.render(8);
    EXPECT_EQ(mixer.state.mix_buffer[0], 1.0f + 0.25f);  // (1 + 1) x 0.5 on the bus, plus the direct track
    EXPECT_EQ(mixer.state.output_buses.size(), 1u);

    // The same set again (same EQ handle): the running state is kept and the offered bus list,
    // no longer than the held one, is retired at once.
    mixer.state.outputs[0].eq_runtime.active.state[0][0][0] = 0.0f;
    mixer.send(make_set(eq, true));
    mixer.render(8);
    EXPECT_EQ(mixer.state.outputs[0].eq_runtime.crossfade_left, 0u);
    EXPECT_GE(mixer.release_retired(), 2);  // old set and offered buses
    // A new EQ handle with a flat design crossfades to flat.
    mixer.send(make_set(std::make_shared<const Equalizer>(Equalizer{false, {}}), false));
    mixer.render(8);
    EXPECT_EQ(mixer.state.outputs[0].eq_runtime.crossfade_left, 2048u - 8u);
    EXPECT_EQ(mixer.state.outputs[0].eq_runtime.active.chain.count, 0u);
}

TEST(MixerTap, TrackTapHoldsTheMeanBeforeAndAfterTheEqAndOneMixerWrites) {
    auto tap = std::make_shared<EqTap>();
    tap->target_kind = EqTapTargetKind::Track;
    tap->target_id = "track";
    tap->pre = std::make_shared<SampleRing>(eq_tap_ring_values);
    tap->post = std::make_shared<SampleRing>(eq_tap_ring_values);
    Mixer primary;
    Mixer twin;  // a redundant backup twin on another device, tapped too
    for (Mixer* m : {&primary, &twin}) {
        m->send(SetEqTap{tap});
        TrackOptions o;
        o.sample = [](std::uint64_t, std::uint64_t c) { return c == 0 ? 0.5f : 0.25f; };
        m->add(o);
    }
    primary.render(16);
    twin.render(16);
    EXPECT_EQ(tap->pre->available(), 16u);  // only the claim holder wrote
    float pre[16];
    tap->pre->pop(pre);
    EXPECT_EQ(pre[3], 0.375f);
    // When the holder drops the tap, the other mixer takes over.
    primary.send(SetEqTap{nullptr});
    primary.render(16);
    twin.render(16);
    EXPECT_EQ(tap->pre->available(), 16u);
    EXPECT_EQ(tap->post->available(), 32u);
}

}  // namespace
}  // namespace tolvane::engine::playback

namespace tolvane::engine::playback {
namespace {

TEST(MixerTap, OutputTapTakesTheMeanOfTheOutputsChannelsInsideTheDevice) {
    for (std::uint64_t first_channel : {std::uint64_t{0}, std::uint64_t{4}}) {
        test::Mixer mixer(2);
        SetOutputs set;
        OutputChannelState out;
        out.output_id = "out";
        out.first_channel = first_channel;
        set.outputs.push_back(out);
        set.buses.assign(1, OutputBus{});
        mixer.send(std::move(set));
        auto tap = std::make_shared<EqTap>();
        tap->target_kind = EqTapTargetKind::Output;
        tap->target_id = "out";
        tap->pre = std::make_shared<SampleRing>(eq_tap_ring_values);
        tap->post = std::make_shared<SampleRing>(eq_tap_ring_values);
        mixer.send(SetEqTap{tap});
        test::TrackOptions o;
        o.channel_offset = first_channel;
        o.sample = [](std::uint64_t, std::uint64_t c) { return c == 0 ? 0.5f : 0.25f; };
        mixer.add(o);
        mixer.render(32);
        float pre[32];
        float post[32];
        ASSERT_EQ(tap->pre->pop(pre), 32u);
        ASSERT_EQ(tap->post->pop(post), 32u);
        const float expected = first_channel == 0 ? 0.375f : 0.0f;  // beyond the device: zeros
        EXPECT_EQ(pre[7], expected) << first_channel;
        EXPECT_EQ(post[7], expected) << first_channel;  // flat EQ: the same after it
    }
}

}  // namespace
}  // namespace tolvane::engine::playback
