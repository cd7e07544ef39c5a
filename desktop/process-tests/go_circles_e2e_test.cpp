// Go tracks that play in a circle, on the running desk on a private display (xvfb-run -a) and the
// private PulseAudio daemon of the test run: a show whose cue "One" plays a steady 1 kHz tone (a
// WAV file the test writes) on a null sink of the test's own and, at once, the cue "Two", whose go
// track plays "One" again; and a cue "Self" that plays the tone and, at once, itself. Fired with
// Space, each must sound as one copy of the tone, not copies piling up to clipping as fast as the
// desk can start them: the sink's monitor is recorded (the tone's level, by Goertzel at 1 kHz) for
// seconds, and the bell names the circle, at the opening and at the refused start. The cue "Vamp"
// plays the tone's first 3 s, and its go track at 2 s plays it again from 1 s: it loops 1-2 s,
// heard as the tone going on well past its 3 s, and the bell names no circle of it. Keys and clicks
// come from xdotool (XTEST); the page is read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::go_circles_e2e_test {
namespace {

using namespace std::chrono_literals;

constexpr double tone_hz = 1000;
constexpr double tone_peak = 0.125;  // the generator's level: -18 dBFS
// Captures of a whole number of the tone's periods, so its bin needs no window.
constexpr auto heard_length = 500ms;

// A Play Cue of `target` at `delay` in its cue, from `start` in the target.
std::string play_xml(const std::string& id, const std::string& target, const std::string& delay = "00:00:00",
                     const std::string& start = "00:00:00") {
    return "<go name=\"Go Track\" autoname=\"True\" id=\"" + id + "\" trigger=\"ImmediateWithDelay\" delay=\"" + delay +
           "\" marker=\"0\" mode=\"PlayCue\" target=\"" + target + "\" fadeoverride=\"00:00:00\" fadecurve=\"Linear\" "
           "startoverride=\"" + start + "\"/>";
}

class GoCirclesDesk : public ToneDeskTest {
protected:
    GoCirclesDesk() : ToneDeskTest("go-circles-e2e", "circles") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(60, 1));
        const std::string tone = tone_track_xml();
        const auto with_id = [&](const std::string& id) {
            std::string t = tone;
            t.replace(t.find("trk-tone"), 8, id);
            return t;
        };
        std::string first_seconds = with_id("tone-vamp");
        first_seconds.replace(first_seconds.find("end=\"00:00:00\""), 14, "end=\"00:00:03\"");
        std::ofstream(show_path()) << project_xml(
            main_output_xml(),
            cue_xml("cue-one", "One", 1, with_id("tone-one") + play_xml("go-one", "cue-two")) +
                cue_xml("cue-two", "Two", 2, play_xml("go-two", "cue-one")) +
                cue_xml("cue-self", "Self", 3, with_id("tone-self") + play_xml("go-self", "cue-self")) +
                cue_xml("cue-vamp", "Vamp", 4, first_seconds + play_xml("go-vamp", "cue-vamp", "00:00:02", "00:00:01")),
            "out-1");
    }

    double heard_db() const { return tone_level_db(capture(sink_, heard_length), tone_hz); }

    // Selects the cue, fires it with Space until the tone is heard, then records the sink for
    // `windows` half seconds: the levels heard, in order.
    std::vector<double> fire_and_record(const std::string& cue, int windows = 8) {
        std::vector<double> levels;
        if (!page_.click("#" + cue + " .marquee-text", main_window_)) {
            ADD_FAILURE() << "no row for " << cue << ": " << page_.last_error();
            return levels;
        }
        if (!press_space_until(main_window_, [&] { return heard_db() > -30; })) {
            ADD_FAILURE() << cue << " was never heard";
            return levels;
        }
        for (int i = 0; i < windows; ++i) levels.push_back(heard_db());
        return levels;
    }

    static bool holds(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// Printed, and the levels as text for a failure's message.
std::string shown(const std::string& cue, const std::vector<double>& levels, double one_copy) {
    std::string text;
    for (const double db : levels) text += " " + std::to_string(db);
    std::printf("[ levels ] %s:%s dB (one copy: %.2f dB)\n", cue.c_str(), text.c_str(), one_copy);
    return text;
}

TEST_F(GoCirclesDesk, ACueItsOwnGoTracksReachAgainAtOnceSoundsOnceAndTheCircleIsNamed) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"One", "Two", "Self", "Vamp"}));
    const double one_copy = 20 * std::log10(tone_peak);
    for (const auto& [cue, circle] :
         {std::pair<std::string, std::string>{"cue-one", "001 One \u2192 002 Two \u2192 001 One"},
          std::pair<std::string, std::string>{"cue-self", "003 Self \u2192 003 Self"}}) {
        const std::vector<double> levels = fire_and_record(cue);
        ASSERT_EQ(levels.size(), 8u);
        const std::string heard = shown(cue, levels, one_copy);
        for (const double db : levels) EXPECT_NEAR(db, one_copy, 1.5) << cue << ": one copy of the tone, heard" << heard;

        std::vector<std::string> texts;
        const std::string refused = "Cue " + circle.substr(0, circle.find(" \u2192")) +
                                    " not started again: go tracks play it in a circle (" + circle + ") with no time passing";
        EXPECT_TRUE(wait_until([&] { return holds(texts = notifications(), refused); }, 20s))
            << "no notice \"" << refused << "\" in " << testing::PrintToString(texts);
        press(main_window_, "Escape");
        EXPECT_LT(listen_for_silence(sink_, heard_length), 0.001) << "stop all ended " << cue;
    }
    const std::string opened =
        "Go tracks of this show play in a circle with no time passing: 001 One \u2192 002 Two \u2192 001 One; 003 Self "
        "\u2192 003 Self. A cue of such a circle is not started again at the moment it started.";
    EXPECT_TRUE(holds(notifications(), opened)) << "the opening did not name the circles";
}

// The go track at 2 s plays its cue again from 1 s, each second: the tone of the cue's first 3 s is
// heard for 5 s on end (the loop at least three times), never more than the two copies of a
// restart's stop fade, and no notice names the cue.
TEST_F(GoCirclesDesk, ACueWhoseGoTrackPlaysItFromEarlierVamps) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"One", "Two", "Self", "Vamp"}));
    const double one_copy = 20 * std::log10(tone_peak);
    const std::vector<double> levels = fire_and_record("cue-vamp", 10);
    ASSERT_EQ(levels.size(), 10u);
    const std::string heard = shown("cue-vamp", levels, one_copy);
    for (const double db : levels) {
        EXPECT_GT(db, one_copy - 6) << "the tone of 1-2 s, again and again, heard" << heard;
        EXPECT_LT(db, one_copy + 6.5) << "more than the old copy fading out under the new one, heard" << heard;
    }
    press(main_window_, "Escape");
    EXPECT_LT(listen_for_silence(sink_, heard_length), 0.001) << "stop all ended the vamp";
    for (const std::string& text : notifications()) EXPECT_EQ(text.find("Vamp"), std::string::npos) << text;
}

}  // namespace
}  // namespace process_test_support::go_circles_e2e_test
