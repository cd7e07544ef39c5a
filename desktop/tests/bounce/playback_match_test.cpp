// A bounce renders what playback plays: each source played as a cue at volume 1.0 on a virtual
// device running at the file's rate is captured (f32) and compared, frame by frame, with the
// bounce's render of the same track. Without EQ they are equal bit for bit (a −0 of the render is
// +0 in the mix, which adds to silence). With EQ, playback fades the EQ in over the track's first
// 2048 frames while the bounce filters from the first frame: there each captured frame is that
// crossfade of the two renders (with and without EQ), and from frame 2048 on it is bit for bit.
#include <gtest/gtest.h>

#include "bounce_fixture.hpp"
#include "engine/bounce/bounce_render.hpp"
#include "playback/playback_rig.hpp"

namespace bounce_test {
namespace {

using core::Duration;
using tolvane::engine::Band;
using tolvane::engine::BandType;
using tolvane::engine::FadeCurve;

struct PlayCase {
    const char* name;
    SourceKind kind;
    std::uint32_t rate;
    std::uint32_t channels;
    double seconds;  // of the file; what plays must fit the half second decoded before the start
    Duration start, end, fade_in, fade_out;
    FadeCurve in_curve, out_curve;
    std::vector<tolvane::engine::EnvelopePoint> envelope;
    bool eq = false;
};

tolvane::engine::Equalizer four_bands() {
    tolvane::engine::Equalizer eq;
    eq.band = {Band{BandType::LowCut, 40.0f, 0.0f, 0.7f}, Band{BandType::LowShelf, 120.0f, 3.0f, 0.7f},
               Band{BandType::Peak, 1000.0f, -4.0f, 1.5f}, Band{BandType::HighShelf, 8000.0f, 2.0f, 0.7f}};
    return eq;
}

// The left and right channel of every frame the device played.
std::vector<float> capture(playback_test::Rig& rig, playback_test::Device& device, std::size_t frames) {
    std::vector<float> heard;
    std::vector<float> buffer(256 * 2);
    while (heard.size() < frames * 2) {
        if (!device.device->render_into(buffer.data(), 256)) break;
        heard.insert(heard.end(), buffer.begin(), buffer.end());
        rig.executor().run_ready();
    }
    return heard;
}

TEST(BouncePlaybackMatch, TheRenderIsWhatTheDevicePlays) {
    const PlayCase cases[] = {
        {"stereo 16-bit WAV, trims, equal-power in, linear out", SourceKind::Wav16, 48000, 2, 0.6,
         Duration::from_millis(100), Duration::from_millis(500), Duration::from_millis(50), Duration::from_millis(100),
         FadeCurve::EqualPower, FadeCurve::Linear, {}},
        {"mono float WAV to its end, exponential in, S-curve out, envelope", SourceKind::FloatWav, 44100, 1, 0.5,
         Duration::from_millis(50), Duration{}, Duration::from_millis(30), Duration::from_millis(80),
         FadeCurve::Exponential, FadeCurve::SCurve, {{0.1f, -6.0f}, {0.3f, 0.0f}, {0.45f, -12.0f}}},
        {"stereo FLAC, 4-band EQ, the default fade-out", SourceKind::Flac24, 48000, 2, 0.5, Duration::from_millis(20),
         Duration::from_millis(420), Duration{}, Duration{}, FadeCurve::Linear, FadeCurve::Linear, {}, true},
        {"mono FLAC, S-curve in, envelope and 4-band EQ", SourceKind::Flac24, 44100, 1, 0.45, Duration{}, Duration{},
         Duration::from_millis(120), Duration::from_millis(40), FadeCurve::SCurve, FadeCurve::EqualPower,
         {{0.2f, -3.0f}, {0.25f, 1.5f}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("bounce-match");
        const fs::path path = folder.path() / (c.kind == SourceKind::Flac24 ? "source.flac" : "source.wav");
        const auto file_frames = static_cast<std::uint64_t>(c.seconds * c.rate);
        write_source(path, c.kind, c.rate, c.channels, test_signal(c.rate, c.channels, file_frames));
        AudioTrack audio = track_over(path, file_frames, c.rate, c.channels);
        audio.start = c.start;
        audio.end = c.end;
        audio.fadein = c.fade_in;
        audio.fadeout = c.fade_out;
        audio.fadeincurve = c.in_curve;
        audio.fadeoutcurve = c.out_curve;
        audio.envelope = c.envelope;
        if (c.eq) audio.eq = four_bands();

        const std::atomic<bool> no_cancel{false};
        auto bounced = bounce::render_track_audio(audio, no_cancel);
        ASSERT_TRUE(bounced) << bounced.error().message;
        ASSERT_EQ(bounced->sample_rate, c.rate);
        ASSERT_EQ(bounced->channels, c.channels);
        std::vector<float> flat;  // the same render without EQ: what the EQ fades in from
        if (c.eq) {
            AudioTrack without = audio;
            without.eq.enabled = false;
            flat = bounce::render_track_audio(without, no_cancel)->samples;
        }
        const std::uint64_t frames = bounced->samples.size() / c.channels;

        playback_test::Rig rig;
        playback_test::Device& device = rig.add_device("spk", c.rate);
        audio.output = "out-spk";
        tolvane::engine::Track track;
        track.id = "t1";
        track.trigger = tolvane::engine::Trigger::ImmediateWithDelay;
        track.kind = audio;
        rig.add_cue("c1", {track});
        rig.play(0);
        const auto& anchors = rig.store.live.live_cues.at("c1").device_anchors;
        ASSERT_EQ(anchors.size(), 1u);
        const std::uint64_t first = anchors.begin()->second.frame;
        const std::vector<float> heard = capture(rig, device, first + frames + 512);
        ASSERT_GE(heard.size(), (first + frames + 512) * 2);

        std::uint64_t mismatches = 0;
        for (std::uint64_t k = 0; k < frames; ++k) {
            for (std::uint32_t d = 0; d < 2; ++d) {  // a mono track plays on both device channels
                const std::uint64_t i = k * c.channels + (c.channels == 2 ? d : 0);
                float want = bounced->samples[i];
                if (c.eq && k < 2047) {
                    const float weight = static_cast<float>(2047 - k) * 0.00048828125f;
                    want = want + weight * (flat[i] - want);
                }
                const float got = heard[(first + k) * 2 + d];
                if (got != want && ++mismatches <= 5) {
                    ADD_FAILURE() << "frame " << k << " channel " << d << ": played " << got << ", bounced " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << "of " << frames << " frames";
        for (std::uint64_t k = frames; k < frames + 512; ++k) EXPECT_EQ(heard[(first + k) * 2], 0.0f) << "after the end, " << k;
    }
}

}  // namespace
}  // namespace bounce_test
