// Default values of the show records and of new tracks of each kind.
#include <gtest/gtest.h>

#include "core/record_id.hpp"
#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine {
namespace {

// A default-constructed cue has an empty id; unlike new_output and the new track functions,
// nothing here generates one.
TEST(Records, NewCueIsEmpty) {
    const Cue cue;
    EXPECT_TRUE(cue.id.empty());
    EXPECT_EQ(cue.number, 0u);
    // The flags are joined with "or", so a single one that starts as true fails the check.
    EXPECT_FALSE(cue.loop || cue.randomize || cue.autostart || cue.finished || cue.locked || cue.pinned);
    EXPECT_TRUE(cue.trackcrossfade.is_zero() && cue.tcpreroll.is_zero() && cue.loopcrossfade.is_zero());
    EXPECT_TRUE(cue.tracks.empty());
    EXPECT_EQ(cue.analysis_count, 0u);
}

TEST(Records, AbsentBandAndOutputValues) {
    const Band band;
    EXPECT_EQ(band.type, BandType::Peak);
    EXPECT_EQ(band.freq, 1000.0f);
    EXPECT_EQ(band.gain, 0.0f);
    EXPECT_EQ(band.q, 1.0f);
    EXPECT_TRUE(band.enabled);
    EXPECT_EQ(band.cut, CutKind::Butterworth);
    // The equaliser takes a slope in steps of 6 dB per octave, so 12 gives a cut of order 2.
    EXPECT_EQ(band.slope, 12);

    const Output output = new_output("New Output");
    EXPECT_TRUE(core::is_uuid_text(output.id));
    EXPECT_EQ(output.name, "New Output");
    EXPECT_EQ(output.volume, 1.0);
    EXPECT_EQ(output.mix, OutputLayout::Stereo);
    EXPECT_TRUE(output.eq.enabled);
    EXPECT_TRUE(output.eq.band.empty());
}

TEST(Records, NewTracksOfEachKind) {
    const Track audio = new_audio_track("out-1");
    EXPECT_TRUE(core::is_uuid_text(audio.id));
    EXPECT_EQ(audio.name, "Audio Track");
    // Audio tracks start with autoname off, while control and go tracks start with it on.
    EXPECT_FALSE(audio.autoname);
    EXPECT_EQ(audio.trigger, Trigger::AfterPreviousWithDelay);
    EXPECT_TRUE(audio.delay.is_zero());
    EXPECT_EQ(audio.marker, 0);
    // The accessor returns a pointer that the next lines dereference, so the test has to stop here
    // if it is null. The same holds for the other kinds below.
    ASSERT_NE(audio.audio(), nullptr);
    EXPECT_EQ(audio.audio()->output, "out-1");
    EXPECT_EQ(audio.audio()->volume, 1.0);
    EXPECT_EQ(audio.audio()->syncbeats, 4u);
    EXPECT_EQ(audio.audio()->fadeincurve, FadeCurve::Linear);
    EXPECT_EQ(audio.audio()->fadeoutcurve, FadeCurve::Linear);
    EXPECT_TRUE(audio.audio()->eq.enabled && audio.audio()->eq.band.empty());
    EXPECT_FALSE(audio.audio()->sourceinfo.has_value());

    const Track control = new_control_track();
    EXPECT_EQ(control.name, "Control Track");
    EXPECT_TRUE(control.autoname);
    ASSERT_NE(control.control(), nullptr);
    EXPECT_EQ(control_family(control.control()->command), ControlFamily::None);

    const Track go = new_go_track("cue-7");
    EXPECT_EQ(go.name, "Go Track");
    EXPECT_TRUE(go.autoname);
    ASSERT_NE(go.go(), nullptr);
    EXPECT_EQ(go.go()->mode, GoAction::StopAllCuesBefore);
    // The argument becomes the target of the go track, whereas for audio and click tracks it
    // becomes the output.
    EXPECT_EQ(go.go()->target, "cue-7");
    EXPECT_EQ(go.go()->fadecurve, FadeCurve::Linear);

    const Track click = new_click_track("");
    EXPECT_EQ(click.name, "Click Track");
    ASSERT_NE(click.click(), nullptr);
    EXPECT_EQ(click.click()->output, "");
    EXPECT_EQ(click.click()->volume, 0.5);
    EXPECT_EQ(click.click()->bpm, 120.0);
    // At 120 bpm, 10 s hold 20 beats, or 5 bars of 4, yet beats itself starts at 0.
    EXPECT_EQ(click.click()->length, core::Duration::from_secs(10));
    EXPECT_EQ(click.click()->beats, 0u);
    EXPECT_EQ(click.click()->beatsperbar, 4u);
    EXPECT_EQ(click.click()->preset, ClickSound::Beep);

    // Equal arguments still give different ids, since each call generates a new one.
    EXPECT_NE(new_audio_track("").id, new_audio_track("").id);
}

// The peaks are held by a shared pointer, so copying a track copies the pointer and not the data.
// A change made to the peaks through one track is therefore seen by its copies.
TEST(Records, CopiesShareWaveformPeaks) {
    Track track = new_audio_track("");
    track.audio()->peaks = std::make_shared<WaveformPeaks>();
    const Track copy = track;
    // Compares addresses, because equal contents would not prove that the data is shared.
    EXPECT_EQ(copy.audio()->peaks.get(), track.audio()->peaks.get());
    EXPECT_EQ(copy, track);
}

}  // namespace
}  // namespace tolvane::engine
