// The output-volume popup and the Settings window's Device Volume in the running desk on a private display
// (xvfb-run -a) and the private PulseAudio daemon of the test run: a show whose one looping cue plays a steady 1 kHz
// tone at -12 dBFS on a null sink of the test's own. With the cue playing, the top bar's popup meters the sink (the
// bar's cover and the readout at the tone's level); the output's fader dragged with the real pointer from the top to
// the middle of its travel is heard on the sink's monitor (12 dB down by 200 ms after the release) and saved by
// Ctrl+S as a volume of 0.25. Then the Settings window's Device Volume, dragged from the top to the middle, sets the
// sink itself to 50 %, which PulseAudio's cubic volume law makes 18 dB quieter, and the project is not touched by it.
// Keys, clicks and drags come from xdotool (XTEST); the pages are read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::device_meters_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double tone_peak = 0.25;  // -12 dBFS
constexpr const char* popup_button = ".top-bar .button:has(img[src*='/volume-2'])";
constexpr const char* fader = ".output-meters .slider-labeled input.slider";
// The Device Volume row's slider, once the device's level has been read (the row is dimmed until then).
constexpr const char* device_volume = ".form-grid > div[style*='contents'] > .horizontal:not(.disabled) input.slider";

// The `volume` of the saved output "out-1"; none when the file has no such output.
std::optional<std::string> saved_volume(const std::string& text) {
    const auto at = text.find("id=\"out-1\"");
    if (at == std::string::npos) return std::nullopt;
    const auto tag_end = text.find('>', at);
    const auto volume = text.find(" volume=\"", at);
    if (volume == std::string::npos || volume > tag_end) return std::nullopt;
    const auto from = volume + 9;
    return text.substr(from, text.find('"', from) - from);
}

double db(double rms) { return 20 * std::log10(std::max(rms, 1e-10)); }

// The `<output ...>` tag of the saved file, empty when there is none.
std::string output_tag(const std::string& text) {
    const auto at = text.find("<output ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at);
}

// The sink's volume in percent as pactl reports it (its first channel); none when unreadable.
std::optional<int> sink_percent(const std::string& sink) {
    const std::string line = run("pactl get-sink-volume " + sink + " 2>/dev/null");
    const auto slash = line.find('/');
    if (slash == std::string::npos) return std::nullopt;
    return std::atoi(line.c_str() + slash + 1);
}

class DeviceMetersDesk : public ToneDeskTest {
protected:
    DeviceMetersDesk() : ToneDeskTest("device-meters-e2e", "meters") {}
    void SetUp() override {
        // A 10 s stereo sine at tone_peak (the generator's is 1/8); the cue loops it.
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(10, tone_peak * 8));
        std::ofstream(show_path()) << project_xml(
            main_output_xml(), cue_xml("cue-one", "Tone cue", 1, tone_track_xml(), "", true), "out-1");
    }

    double heard_db(std::chrono::milliseconds length = 500ms) const { return db(listen(sink_, length).rms); }
};

TEST_F(DeviceMetersDesk, TheMetersShowTheToneAndTheFaderDraggedToTheMiddleIsHeardAndSaved) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue"}));
    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
    ASSERT_TRUE(press_space_until(main_window_, [&] { return heard_db(200ms) > -30; }))
        << "the tone was never heard: " << heard_db() << " dB";
    // A sine's RMS lies 3 dB under its peak.
    const double before = heard_db();
    EXPECT_NEAR(before, db(tone_peak / std::sqrt(2.0)), 1.5) << "the tone at its own level";

    // The popup meters the sink: the readout holds the tone's peak, the cover hides the bar above it (-12 dBFS is
    // 80 % of the -60..0 dBFS scale).
    ASSERT_TRUE(page_.click(popup_button, main_window_)) << page_.last_error();
    const std::string meter = "const d = document.querySelector('.output-meters .meter-db'); "
                              "const c = document.querySelector('.output-meters .meter-cover'); "
                              "return d && c ? [d.textContent, parseFloat(c.style.width)] : null;";
    std::optional<nlohmann::json> shown;
    EXPECT_TRUE(wait_until(
        [&] {
            shown = page_.query(meter);
            return shown && shown->is_array() && (*shown)[0] != "\u2212\u221e" && (*shown)[1].get<double>() < 50;
        },
        20s))
        << "the meters never moved: " << (shown ? shown->dump() : page_.last_error());
    if (shown && shown->is_array()) {
        EXPECT_NEAR(std::stod((*shown)[0].get<std::string>()), -12.0, 0.5) << shown->dump();
        EXPECT_NEAR((*shown)[1].get<double>(), 20.0, 3.0) << shown->dump();
    }

    // The thumb sits at the right end (unity gain); at the middle of the travel the gain is a quarter.
    const auto slider = page_.element_rect(fader, main_window_);
    ASSERT_TRUE(slider) << page_.last_error();
    drag_thumb_to_middle(*slider, 0.1);
    const auto released = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(released + 200ms);
    const double after = heard_db(300ms);
    EXPECT_NEAR(after - before, -12.04, 1.0) << "heard " << before << " dB, then " << after << " dB";

    const std::string position = std::string("return Number(document.querySelector('") + fader + "').value);";
    const auto value = page_.query(position);
    ASSERT_TRUE(value && value->is_number()) << page_.last_error();
    EXPECT_NEAR(value->get<double>(), 0.5, 0.01);

    std::optional<std::string> saved;
    std::string text;
    ASSERT_TRUE(save_until_text(
        main_window_, show_path(),
        [&](const std::string& t) {
            saved = saved_volume(t);
            return saved && *saved != "1";
        },
        text))
        << text;
    EXPECT_NEAR(std::stod(*saved), 0.25, 0.01) << *saved;
    std::printf("[ levels ] volume %s: before %.2f dB, after %.2f dB, drop %.2f dB\n", saved->c_str(), before, after,
                after - before);
    const std::string saved_tag = output_tag(text);

    // Settings opens on the Outputs tab with the only output's form; its Device Volume shows the sink's level.
    ASSERT_EQ(sink_percent(sink_), 100);
    // The first click outside the open popup may only close it, as it would for a user: click until the window
    // comes (the opener keeps to one window).
    std::string settings_window;
    for (int attempt = 0; attempt < 3 && settings_window.empty(); ++attempt) {
        ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error();
        wait_until(
            [&] {
                settings_window = window_named("^" + std::string(settings_title) + "$");
                return !settings_window.empty();
            },
            5s);
    }
    std::optional<ScreenRect> level;
    ASSERT_TRUE(wait_until(
        [&] {
            if (settings_window.empty()) settings_window = window_named("^" + std::string(settings_title) + "$");
            if (settings_window.empty()) return false;
            level = page_.element_rect(device_volume, settings_window, settings_title);
            return level && level->width > 0;
        },
        30s))
        << "no Device Volume in the Settings window " << (settings_window.empty() ? "(no window)" : settings_window)
        << ": " << [&] {
               const auto rows = page_.query("return Array.from(document.querySelectorAll('.form-grid .label'))"
                                             ".map(e => e.className + ':' + e.textContent);",
                                             settings_title);
               return rows ? rows->dump() : page_.last_error();
           }();
    const double loud = heard_db();
    drag_thumb_to_middle(*level, 0.1);
    std::optional<int> percent;
    EXPECT_TRUE(wait_until(
        [&] {
            percent = sink_percent(sink_);
            return percent && std::abs(*percent - 50) <= 3;
        },
        5s))
        << "the sink stayed at " << (percent ? std::to_string(*percent) : std::string("?")) << " %";
    // 50 % is 0.5^3 of the amplitude: 18.06 dB down (heard once the sound server has applied it).
    double quiet = heard_db(300ms);
    wait_until([&] { return std::abs((quiet = heard_db(300ms)) - loud + 18.06) < 1.5; }, 15s);
    EXPECT_NEAR(quiet - loud, -18.06, 1.5) << "heard " << loud << " dB, then " << quiet << " dB";

    // The device's level is the system's, not the show's: saving again leaves the output as it was.
    press(main_window_, "ctrl+s");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(output_tag(read_file(show_path())), saved_tag);
    std::printf("[ levels ] device volume %d %%: before %.2f dB, after %.2f dB\n", percent.value_or(-1), loud, quiet);
}


// The popup's readout against the signal: a looping tone at several peak levels, each in a run
// of its own, reads as the dBFS of its peak (0.5 is -6.02 dBFS), and the sink's monitor records
// that same peak.
TEST_F(DeviceMetersDesk, TheReadoutIsTheDbfsOfTheTonesPeakAtEachLevel) {
    for (const double peak : {0.125, 0.5, 0.89}) {
        SCOPED_TRACE(testing::Message() << "peak " << peak);
        ASSERT_TRUE(write_tone(wav_path(), 1000, 10, peak * 8));
        // The last run was killed with its play mark unsaved: no recovery question this time.
        for (const char* name : {"autosave.tvproject", "autosave.path", "autosave.kept.tvproject", "autosave.kept.path"})
            fs::remove(root_ / "config/welund/player/config" / name);
        ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue"}));
        ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
        ASSERT_TRUE(press_space_until(main_window_, [&] { return heard_db(200ms) > db(peak) - 10; }))
            << "the tone was never heard: " << heard_db() << " dB";
        float recorded = 0;
        for (const float sample : capture(sink_, 500ms)) recorded = std::max(recorded, std::fabs(sample));
        EXPECT_NEAR(db(recorded), db(peak), 0.1) << "the monitor's peak";

        ASSERT_TRUE(page_.click(popup_button, main_window_)) << page_.last_error();
        const std::string readout = "const d = document.querySelector('.output-meters .meter-db'); return d ? d.textContent : null;";
        std::optional<nlohmann::json> shown;
        EXPECT_TRUE(wait_until([&] {
            shown = page_.query(readout);
            return shown && shown->is_string() && shown->get<std::string>() != "\u2212\u221e";
        }, 20s)) << "the readout never showed the tone: " << (shown ? shown->dump() : page_.last_error());
        if (shown && shown->is_string() && shown->get<std::string>() != "\u2212\u221e") {
            EXPECT_NEAR(std::stod(shown->get<std::string>()), db(peak), 0.15) << shown->dump();
            std::printf("[ levels ] peak %.3f (%.2f dBFS): monitor %.2f dBFS, readout %s\n", peak, db(peak), db(recorded),
                        shown->get<std::string>().c_str());
        }
        end_tested_desks({pid_}, {}, root_, true);
        pid_ = 0;
    }
}

}  // namespace
}  // namespace process_test_support::device_meters_e2e_test
