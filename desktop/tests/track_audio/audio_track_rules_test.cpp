// The audio track form's rules: levels under the true-peak ceiling (a NaN peak counting as none),
// the start, end and fade limits, and the texts of the hint and the file's analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/track_levels.hpp"
#include "ui/components/track_audio/audio_track_rules.hpp"

namespace {

using namespace tolvane::ui::components::track_audio;
using core::Duration;
using tolvane::engine::AudioTrack;
using tolvane::engine::SourceInfo;

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// Describes an analysed 8 s file. A plain AudioTrack{} stands for a track without analysis, which
// several rules treat differently from an analysis that lacks a true peak.
AudioTrack measured(std::optional<double> true_peak, double loudness = -20.0, double volume = 1.0) {
    AudioTrack a;
    SourceInfo info;
    info.loudness = loudness;
    info.truepeakdb = true_peak;
    info.samplerate = 48000;
    info.frames = 48000 * 8;
    a.sourceinfo = info;
    a.volume = volume;
    return a;
}

Duration ms(std::uint64_t v) { return Duration::from_millis(v); }

TEST(AudioTrackLevels, LevelsAndGainsBothWays) {
    struct Case {
        double gain, db, fader;
    };
    // The fader is the square root of the gain: 0.25 is -12.04 dB and stands at 0.5. Levels stop
    // at -60 dB, but the fader has no such floor: 1e-9 would be -180 dB and shows as -60, while
    // its position is still the root, 3.16e-5.
    for (const Case& c : {Case{1.0, 0.0, 1.0}, Case{0.25, -12.0412, 0.5}, Case{0.0, -60.0, 0.0},
                          Case{-1.0, -60.0, 0.0}, Case{quiet_nan, -60.0, 0.0}, Case{1e-9, -60.0, 3.16228e-5}}) {
        EXPECT_NEAR(tolvane::engine::level_db(c.gain), c.db, 1e-4) << c.gain;
        // NaN stands the fader at the bottom, never at a position no slider can show.
        EXPECT_NEAR(tolvane::engine::fader_position(c.gain), c.fader, 1e-9) << c.gain;
    }
    // -60 dB means off and gives exactly zero, not 0.001. Just above it the usual formula holds:
    // 10^(-59.9/20) is 0.00101.
    EXPECT_EQ(tolvane::engine::gain_for_db(-60.0), 0.0);
    EXPECT_NEAR(tolvane::engine::gain_for_db(-59.9), 0.00101, 1e-5);
}

TEST(AudioTrackLevels, EveryLevelControlStaysUnderTheTruePeakCeiling) {
    struct Case {
        const char* what;
        AudioTrack track;
        double ceiling, limit, level_plus_20, fader_half;
    };
    // The ceiling is the gain that brings the true peak to -1 dBTP. A peak of -13 allows +12 dB,
    // or 3.9811, and the fader limit is its root, 1.9953. A peak of -40 would allow 39 dB but
    // stops at 30, or 31.6228, so a request for +20 dB passes unchanged as 10. A peak of +61 would
    // need -62 dB, which is below the floor and becomes zero.
    const Case cases[] = {
        {"no analysis", AudioTrack{}, 1.0, 1.0, 1.0, 0.25},
        {"no true peak", measured(std::nullopt), 1.0, 1.0, 1.0, 0.25},
        {"NaN true peak counts as none", measured(quiet_nan), 1.0, 1.0, 1.0, 0.25},
        {"-0.5 dBTP", measured(-0.5), 0.9441, 0.9716, 0.9441, 0.25},
        {"-13 dBTP: +12 dB", measured(-13.0), 3.9811, 1.9953, 3.9811, 0.25},
        {"-40 dBTP: at most +30 dB", measured(-40.0), 31.6228, 5.6234, 10.0, 0.25},
        {"+61 dBTP: silence", measured(61.0), 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(track_ceiling(c.track), c.ceiling, 1e-4) << c.what;
        EXPECT_NEAR(fader_limit(c.track), c.limit, 1e-4) << c.what;
        EXPECT_NEAR(volume_for_level(c.track, 20.0), c.level_plus_20, 1e-4) << c.what;
        // Half the fader is a gain of 0.25, which lies under every ceiling here except the silent
        // one.
        EXPECT_NEAR(volume_for_fader(c.track, 0.5), c.fader_half, 1e-9) << c.what;
        EXPECT_EQ(volume_for_level(c.track, -60.0), 0.0) << c.what;
    }
    EXPECT_EQ(tolvane::engine::capped_gain(5.0, quiet_nan), 5.0) << "a ceiling that is not a number caps nothing";
}

TEST(AudioTrackLevels, LoudnessAndNormalize) {
    // Shown: the loudness at which the track plays; blank without a measurement or for silence.
    EXPECT_NEAR(*shown_loudness(measured(-1.0, -18.3)), -18.3, 1e-9);
    // A volume of zero counts as -60 dB, so -18.3 becomes -78.3 and not minus infinity.
    EXPECT_NEAR(*shown_loudness(measured(-1.0, -18.3, 0.0)), -78.3, 1e-9);
    EXPECT_EQ(shown_loudness(AudioTrack{}), std::nullopt);
    // A measured -70 LUFS already counts as silence and shows nothing.
    EXPECT_EQ(shown_loudness(measured(-1.0, -70.0)), std::nullopt);
    EXPECT_EQ(shown_loudness(measured(-1.0, quiet_nan)), std::nullopt);

    // From -18 to -23 is -5 dB, and 10^(-5/20) is 0.5623.
    EXPECT_NEAR(volume_for_normalize(measured(std::nullopt, -18.0), -23.0), 0.5623, 1e-4);
    EXPECT_EQ(volume_for_normalize(measured(std::nullopt, -75.0, 0.7), -23.0), 0.7) << "silence keeps its volume";
    AudioTrack unmeasured;
    unmeasured.volume = 0.3;
    // Without a measurement Normalize returns the volume the track already has.
    EXPECT_EQ(volume_for_normalize(unmeasured, -23.0), 0.3);
    EXPECT_EQ(volume_for_normalize(measured(std::nullopt, -100.0), -23.0), 1.0) << "capped at the ceiling";

    // Unlike Normalize, this gives no value at all when there is no measurement to work from.
    EXPECT_EQ(volume_for_loudness(unmeasured, -20.0), std::nullopt);
    // From -20 to -14 is +6 dB, or 1.9953, which fits under the 3.98 that a -13 dBTP peak allows.
    EXPECT_NEAR(*volume_for_loudness(measured(-13.0, -20.0), -14.0), 1.9953, 1e-4);
    // From -20 to -80 is -60 dB, the floor, so the gain is exactly zero.
    EXPECT_EQ(*volume_for_loudness(measured(-13.0, -20.0), -80.0), 0.0);
    // No lower bound on the measured loudness here, unlike Normalize.
    EXPECT_NEAR(*volume_for_loudness(measured(-60.0, -75.0), -65.0), 3.1623, 1e-4);
}

TEST(AudioTrackTimes, EditsKeepTheirDistanceFromTheOtherEnd) {
    struct Case {
        const char* what;
        Duration start, end;
        bool analysed;  // an 8 s file
        // The three rules share one signature, so each row names the rule it tests.
        Duration (*edit)(const AudioTrack&, Duration) noexcept;
        Duration input, stored;
    };
    // Start and end stay 10 ms apart: an end of 3000 limits the start to 2990, and a start of 1995
    // lifts the end to 2005. An end at or past the file's 8 s is stored as zero, which means the
    // file's own end. A fade is limited to the playing length, 3000 - 1000 = 2000, and to zero
    // when the start lies beyond the end. With neither an end nor an analysis there is no upper
    // limit.
    const Case cases[] = {
        {"start before an end of 3 s", {}, ms(3000), true, start_for_input, ms(5000), ms(2990)},
        {"start with no end and no analysis", {}, {}, false, start_for_input, ms(9'000'000), ms(9'000'000)},
        {"start before the file's end", {}, {}, true, start_for_input, ms(9000), ms(7990)},
        {"end after a start of 1.995 s", ms(1995), {}, true, end_for_input, ms(2000), ms(2005)},
        {"end past the file", {}, {}, true, end_for_input, ms(10000), {}},
        {"end at the file's length", {}, {}, true, end_for_input, ms(8000), {}},
        {"end zero plays to the end", ms(3000), {}, true, end_for_input, {}, {}},
        {"end without analysis", {}, {}, false, end_for_input, ms(10000), ms(10000)},
        {"fade in between 1 s and 3 s", ms(1000), ms(3000), true, fade_for_input, ms(4000), ms(2000)},
        {"fade with the start beyond the end", ms(5000), ms(3000), true, fade_for_input, ms(1000), {}},
        {"fade without analysis or end", ms(1000), {}, false, fade_for_input, ms(9'000'000), ms(9'000'000)},
        // "99:99" in a time field: 6039 s, then limited by the file.
        {"typed 99:99 as a fade", {}, {}, true, fade_for_input, Duration::from_secs(6039), ms(8000)},
    };
    for (const Case& c : cases) {
        AudioTrack a = c.analysed ? measured(std::nullopt) : AudioTrack{};
        // Written directly and not through the rules, so that a row can set up a start beyond the
        // end.
        a.start = c.start;
        a.end = c.end;
        EXPECT_EQ(c.edit(a, c.input), c.stored) << c.what;
    }
}

TEST(AudioTrackTexts, HintSizesAndTheAnalysisLines) {
    EXPECT_EQ(normalize_hint(-14.0), "Normalize to -14 LUFS");
    EXPECT_EQ(normalize_hint(-23.5), "Normalize to -23.5 LUFS");
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and rounds up to 1024.0.
    for (auto [bytes, text] : {std::pair<std::uint64_t, const char*>{1023, "1023 B"},
                               {1536, "1.5 KB"},
                               {1048575, "1024.0 KB"},
                               {1048576, "1.0 MB"},
                               {1073741824, "1.00 GB"}}) {
        EXPECT_EQ(file_size_text(bytes), text) << bytes;
    }

    // The sample rate of zero checks that the length comes out as 0s where it cannot be worked
    // out. True peak, tempo and key are left unset and show as a dash.
    SourceInfo info{.loudness = -18.26,
                    .extension = "wav",
                    .channels = 2,
                    .samplerate = 0,
                    .bitdepth = 16,
                    .codec = "pcm_s16le",
                    .filesize = 1536,
                    .soundstart = Duration::from_millis(12340),
                    .soundend = Duration::from_secs(3725)};
    // Joined into one string, so the order of the lines is checked along with their texts.
    std::string shown;
    for (const auto& [label, value] : source_info_lines(info)) shown += label + "=" + value + "; ";
    EXPECT_EQ(shown,
              "Loudness=-18.3 LUFS; True Peak=\u2014; Extension=wav; Codec=pcm_s16le; File Size=1.5 KB; Channels=2; "
              "Sample Rate=0 Hz; Bit Depth=16 bit; Length=0s; Suggested Start=12.3s; Suggested End=1h 2m 5s; "
              "Tempo=\u2014; Key=\u2014; ");

    info.truepeakdb = -0.46;
    info.samplerate = 48000;
    // 75.5 s. From a minute up the fraction is dropped, giving "1m 15s", whereas 12.34 s above
    // kept a tenth.
    info.frames = 48000 * 75 + 24000;
    info.bpm = 120.04;
    info.key = "A minor";
    info.soundstart = Duration::from_secs(4);
    // The indexes below follow the order of the joined string above: 1 is True Peak, 8 Length, 9
    // Suggested Start, 11 Tempo and 12 Key.
    const auto lines = source_info_lines(info);
    EXPECT_EQ(lines[1].second, "-0.5 dBTP");
    EXPECT_EQ(lines[8].second, "1m 15s");
    EXPECT_EQ(lines[9].second, "4s");
    EXPECT_EQ(lines[11].second, "120.0 BPM");
    EXPECT_EQ(lines[12].second, "A minor");
}

TEST(AudioTrackTexts, TrackEqLooksOnWhileABandIsOn) {
    tolvane::engine::Equalizer eq;
    // A new equaliser has no bands, and without a band that is on it does not count as in use.
    EXPECT_FALSE(eq_in_use(eq));
    eq.band.resize(2);
    eq.band[0].enabled = eq.band[1].enabled = false;
    EXPECT_FALSE(eq_in_use(eq)) << "every band off";
    // One band that is on is enough, even beside one that is off.
    eq.band[1].enabled = true;
    EXPECT_TRUE(eq_in_use(eq));
    // The equaliser's own switch overrides its bands: band 1 is still on here.
    eq.enabled = false;
    EXPECT_FALSE(eq_in_use(eq)) << "the equaliser off";
}

}  // namespace
