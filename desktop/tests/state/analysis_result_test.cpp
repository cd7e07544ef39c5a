#include <gtest/gtest.h>

#include <cmath>

#include "engine/state/analysis_result.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

using core::Duration;

TEST(AnalysisResult, VolumeFromLoudness) {
    struct Case {
        double loudness;
        std::optional<double> true_peak;
        double volume;
    };
    const Case cases[] = {
        {-25.0, -6.0, 1.2589},          // +2 dB, well under the peak ceiling
        {-25.0, -0.5, 0.9441},          // the true peak keeps it at -1 dBTP
        {-25.0, std::nullopt, 1.0},     // unknown peak: never above unity
        {-25.0, std::nan(""), 1.0},     // a NaN peak is no measurement: unity, not silence
        {-100.0, -80.0, 31.6228},       // at most 30 dB of gain
        {40.0, 10.0, 0.0},              // 63 dB too loud: silence
    };
    for (const auto& c : cases) {
        AudioTrack track;
        track.volume = 0.5;
        SourceInfo info;
        info.loudness = c.loudness;
        info.truepeakdb = c.true_peak;
        normalize_track_volume(track, info, -23.0);
        EXPECT_NEAR(track.volume, c.volume, 1e-4) << c.loudness;
    }
}

TEST(AnalysisResult, TrimToTheSoundShortensTheFades) {
    AudioTrack track;
    track.fadein = Duration::from_secs(3);
    track.fadeout = Duration::from_millis(500);
    SourceInfo info;
    info.soundstart = Duration::from_millis(1500);
    info.soundend = Duration::from_millis(2500);
    info.frames = 48000 * 4;
    info.samplerate = 48000;
    track.sourceinfo = info;
    trim_to_sound(track);
    EXPECT_EQ(track.start, Duration::from_millis(1500));
    EXPECT_EQ(track.end, Duration::from_millis(2500));
    EXPECT_EQ(track.fadein, Duration::from_secs(1));
    EXPECT_EQ(track.fadeout, Duration::from_millis(500));
}

struct Applying : ::testing::Test {
    Harness h;
    TrackAnalysisStart request{"c", "t", "/m/a.wav", true, false, false, false, false, 0, 0};

    void SetUp() override {
        auto cue = make_cue("c");
        cue.name = "Intro";
        Track t;
        t.id = "t";
        t.name = "Music";
        t.kind = AudioTrack{};
        t.audio()->path = "/m/a.wav";
        t.audio()->volume = 0.7;
        cue.tracks.push_back(t);
        h.set_cues({cue});
    }
    const AudioTrack& track() { return *(*h).peek().project.cues[0].tracks[0].audio(); }
    void edit(const std::function<void(AudioTrack&)>& f) {
        (*h).cue(0).update([&](Cue& c) { f(*c.tracks[0].audio()); });
    }
};

TEST_F(Applying, AChangedFileResetsTheEnvelopeAndSaysSo) {
    edit([](AudioTrack& a) {
        a.checksum = 11;
        a.envelope = {{0.0f, -3.0f}};
    });
    request.old_checksum = 11;
    ResultPlan plan{22, false, true};
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    EXPECT_TRUE(track().envelope.empty());
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text,
              "Volume automation of \"Music\" in cue \"Intro\" was reset: the audio file changed");
    AnalysisResult result{SourceInfo{}, std::make_shared<WaveformPeaks>()};
    result.info->loudness = -75.0;  // too quiet to normalise
    request.normalize = true;
    apply_analysis_result(*h, request, plan, result);
    EXPECT_EQ(track().checksum, 22u);
    EXPECT_TRUE(track().peaks);
    EXPECT_DOUBLE_EQ(track().volume, 0.7);
}

// The show's volume may be above the ceiling of the file's true peak (stored while its analysis was
// missing): the analysis holds it there, names the track, and the playing track follows.
TEST_F(Applying, AVolumeAboveTheFilesTruePeakCeilingIsHeldThereAndNamed) {
    edit([](AudioTrack& a) { a.volume = 31.6; });
    std::vector<double> live;
    (*h).services().set_live_track_volume = [&](const std::string&, double v) { live.push_back(v); };
    ResultPlan plan{22, false, false};
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    AnalysisResult result{SourceInfo{}, std::make_shared<WaveformPeaks>()};
    result.info->truepeakdb = -18.0;
    apply_analysis_result(*h, request, plan, result);
    EXPECT_DOUBLE_EQ(track().volume, std::pow(10.0, 17.0 / 20));
    EXPECT_EQ(live, std::vector<double>{track().volume});
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text,
              "Volume of \"Music\" in cue \"Intro\" was lowered to +17.0 dB: louder, its audio file would clip");

    // Under the ceiling, nothing is said.
    edit([](AudioTrack& a) { a.volume = 2.0; });
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    apply_analysis_result(*h, request, plan, result);
    EXPECT_DOUBLE_EQ(track().volume, 2.0);
    EXPECT_EQ((*h).peek().notifications.size(), 1u);
}

// A file whose content is not the one the show's analysis was of (written over since the show was
// saved) is named once as its analysis starts again; a file the operator chose instead, or one
// whose requester named it already (a GO, an early stop), is not named here.
TEST_F(Applying, AFileChangedSinceItsAnalysisIsNamedOnce) {
    struct Case {
        bool path_changed;
        bool changed_on_disk;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {false, false, {"\"a.wav\" changed since its analysis and is analyzed again (Music in cue 000 Intro)"}},
        {true, false, {}},
        {false, true, {}},
    };
    for (const Case& c : cases) {
        const std::size_t before = (*h).peek().notifications.size();
        edit([](AudioTrack& a) { a.checksum = 11; });
        request.old_checksum = 11;
        request.path_changed = c.path_changed;
        request.changed_on_disk = c.changed_on_disk;
        ResultPlan plan{22, false, true};
        ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
        std::vector<std::string> texts;
        const auto& notices = (*h).peek().notifications;
        for (std::size_t i = before; i < notices.size(); ++i) texts.push_back(notices[i].text);
        EXPECT_EQ(texts, c.notices) << c.path_changed << c.changed_on_disk;
    }
}

TEST_F(Applying, AnUnknownChecksumResetsNothing) {
    edit([](AudioTrack& a) { a.envelope = {{0.0f, -3.0f}}; });
    ResultPlan plan{22, false, false};
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    EXPECT_EQ(track().envelope.size(), 1u);
    EXPECT_TRUE((*h).peek().notifications.empty());
}

TEST_F(Applying, CurrentResultsWithPeaksAreKept) {
    SourceInfo info;
    info.key = "C, major";
    edit([&](AudioTrack& a) {
        a.checksum = 5;
        a.sourceinfo = info;
        a.peaks = std::make_shared<WaveformPeaks>();
    });
    request.old_checksum = 5;
    ResultPlan plan{5, false, false};
    EXPECT_FALSE(prepare_track_for_result(*h, request, plan));
    // Without peaks (a freshly loaded project) only the checksum and the peaks are written.
    edit([](AudioTrack& a) { a.peaks.reset(); });
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    EXPECT_TRUE(plan.keep_existing);
    AnalysisResult result{SourceInfo{}, std::make_shared<WaveformPeaks>()};
    result.info->key = "D";
    apply_analysis_result(*h, request, plan, result);
    EXPECT_EQ(track().sourceinfo->key, "C, major");
    EXPECT_TRUE(track().peaks);
}

TEST_F(Applying, AnImportedTrackFollowsTheImportSettings) {
    request.existing_track = false;
    double live_volume = -1;
    (*h).services().set_live_track_volume = [&](const std::string&, double v) { live_volume = v; };
    ResultPlan plan{9, false, true};
    ASSERT_TRUE(prepare_track_for_result(*h, request, plan));
    AnalysisResult result{SourceInfo{}, nullptr};
    result.info->loudness = -25.0;
    result.info->truepeakdb = -6.0;
    result.info->soundstart = Duration::from_millis(1500);
    result.info->soundend = Duration::from_millis(2500);
    result.info->frames = 48000 * 4;
    result.info->samplerate = 48000;
    apply_analysis_result(*h, request, plan, result);
    EXPECT_NEAR(track().volume, 1.2589, 1e-4);
    EXPECT_NEAR(live_volume, 1.2589, 1e-4);
    EXPECT_EQ(track().start, Duration::from_millis(1500));
    EXPECT_EQ(track().end, Duration::from_millis(2500));
}

}  // namespace
}  // namespace state_test
