// The track editors in the running desk on a private display (xvfb-run -a) and the private PulseAudio daemon of the
// test run: a show whose one cue plays a steady 1 kHz tone (a WAV file the test writes) on a null sink of the test's
// own. The cue is selected in the main window and opened with Ctrl+E, its track selected in the Edit Cue window, and
// the cue fired with Space. While it plays, the audio track form's Volume slider dragged with the real pointer is heard
// on the sink's monitor (the tone's level, by Goertzel at 1 kHz, falls by the new gain) and saved by the main window's
// Ctrl+S. Keys, clicks and drags come from xdotool (XTEST); the page is read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::track_editors_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double tone_hz = 1000;
constexpr double tone_peak = 0.25;  // -12 dBFS
constexpr std::uint32_t tone_seconds = 40;
// Captures last a whole number of the tone's periods, so its bin needs no window.
constexpr auto heard_length = 1000ms;

// The saved audio track `id`, from its start tag to its end (or to the end of its start tag when it has no children);
// empty when the file has none.
std::string audio_element(const std::string& text, const std::string& id) {
    const auto at = text.find("<audio name=\"Tone\" id=\"" + id + "\"");
    if (at == std::string::npos) return {};
    const auto tag_end = text.find('>', at);
    if (tag_end == std::string::npos) return {};
    if (text[tag_end - 1] == '/') return text.substr(at, tag_end + 1 - at);
    const auto end = text.find("</audio>", tag_end);
    return end == std::string::npos ? std::string() : text.substr(at, end + 8 - at);
}

// The value of `name` in the first tag of `element`; none when it has none.
std::optional<std::string> attribute(const std::string& element, const std::string& name) {
    const auto tag = element.substr(0, element.find('>'));
    const auto at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

class TrackEditorsDesk : public ToneDeskTest {
protected:
    TrackEditorsDesk() : ToneDeskTest("track-editors-e2e", "track") {}
    void SetUp() override {
        // A steady sine at `tone_peak` (the generator's is 1/8) from the first sample to the last.
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(tone_seconds, tone_peak * 8));
        std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-one", "Tone cue", 1, tone_track_xml()),
                                                  "out-1");
    }

    static constexpr const char* track_id = "trk-tone";

    // The tone's level on the sink's monitor now: the loudest of three captures, since a gap in the
    // playback of a loaded machine only ever lowers a steady tone's level.
    double heard_db(std::chrono::milliseconds length = heard_length) const {
        double loudest = -1000;
        for (int i = 0; i < 3; ++i) loudest = std::max(loudest, tone_level_db(capture(sink_, length), tone_hz));
        return loudest;
    }

    // The desk started with the show, the cue selected by a click in the main window and opened with Ctrl+E once the
    // desk has analysed its file (the track's outline is drawn), its track selected in the Edit Cue window's list, and
    // the cue fired with Space until the tone is heard.
    void open_and_play() {
        ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue"}));
        ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
        press(main_window_, "ctrl+e");
        ASSERT_TRUE(wait_until([&] { return !(edit_window_ = window_named("^Tolvane - Edit Cue$")).empty(); }, 30s))
            << "no Edit Cue window";
        const std::string outline =
            std::string("return document.getElementById('wfpath-") + track_id + "')?.getAttribute('d') || '';";
        ASSERT_TRUE(wait_until(
            [&] {
                const auto d = page_.query(outline, edit_cue_title);
                return d && d->is_string() && !d->get<std::string>().empty();
            },
            analysis_deadline))
            << "the track was never drawn: " << page_.last_error();
        ASSERT_TRUE(page_.click(track_row, edit_window_, edit_cue_title)) << page_.last_error();
        ASSERT_TRUE(wait_until(
            [&] { return page_.element_rect(volume_slider, edit_window_, edit_cue_title).has_value(); }, 20s))
            << "no audio track form: " << page_.last_error();
        ASSERT_TRUE(press_space_until(main_window_, [&] { return heard_db(200ms) > -20; }))
            << "the tone was never heard: " << heard_db() << " dB";
    }

    // The wheel turned over the Track panel until the element's middle is on show there (the element itself is what the
    // page finds at that point); false when it never is.
    bool scroll_into_view(const std::string& selector) {
        const std::string hit = "const e = document.querySelector(" + nlohmann::json(selector).dump() +
                                "); const r = e.getBoundingClientRect(); "
                                "return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === e;";
        for (int turn = 0; turn < 20; ++turn) {
            if (page_.query(hit, edit_cue_title) == nlohmann::json(true)) return true;
            if (!page_.point_at(track_panel, edit_window_, edit_cue_title)) return false;
            (void)run("xdotool click 5");
        }
        return false;
    }

    static constexpr const char* track_row = "#trk-tone";
    static constexpr const char* track_panel = ".edit-cue-window .content-panel";
    static constexpr const char* volume_slider = ".edit-cue-window .grid-track input.slider";
    static constexpr const char* track_eq_button =
        ".edit-cue-window .grid-track .button:has(img[src*='/sliders-horizontal'])";
    static constexpr const char* eq_title = "Tolvane - EQ - Tone";
    static constexpr const char* band_handle = ".eq-editor circle.eq-handle";

    std::string edit_window_;
};

TEST_F(TrackEditorsDesk, TheVolumeSliderDraggedWhileTheCuePlaysIsHeardAndSaved) {
    ASSERT_NO_FATAL_FAILURE(open_and_play());
    const auto label = page_.query(std::string("return document.querySelector('") + volume_slider +
                                       "').closest('.grid-track-span-3').previousElementSibling.textContent;",
                                   edit_cue_title);
    ASSERT_EQ(label, nlohmann::json("Volume"));
    ASSERT_TRUE(scroll_into_view(volume_slider)) << "the Volume row never came into the panel: " << page_.last_error();
    const double before = heard_db();
    EXPECT_NEAR(before, 20 * std::log10(tone_peak), 1.5) << "the tone at its own level";

    // The thumb sits at the slider's right end (unity gain); dragged to the middle, the gain is a quarter (the fader's
    // position squared).
    const auto slider = page_.element_rect(volume_slider, edit_window_, edit_cue_title);
    ASSERT_TRUE(slider) << page_.last_error();
    drag_thumb_to_middle(*slider, 0.2);
    const std::string shown = std::string("return Number(document.querySelector('") + volume_slider + "').value);";
    std::optional<nlohmann::json> position;
    EXPECT_TRUE(wait_until(
        [&] {
            position = page_.query(shown, edit_cue_title);
            return position && position->is_number() && std::abs(position->get<double>() - 0.5) < 0.03;
        },
        10s))
        << "the slider did not follow the pointer: " << (position ? position->dump() : page_.last_error());

    std::optional<std::string> saved;
    std::string text;
    ASSERT_TRUE(save_until_text(
        main_window_, show_path(),
        [&](const std::string& t) {
            saved = attribute(audio_element(t, track_id), "volume");
            return saved && *saved != "1";
        },
        text))
        << text;
    const double volume = std::stod(*saved);
    EXPECT_NEAR(volume, 0.25, 0.03) << "half way along the fader";
    const double expected = 20 * std::log10(volume);
    // Heard once the new gain has reached the sound server's output.
    double after = heard_db();
    wait_until([&] { return std::abs((after = heard_db()) - before - expected) < 1.0; }, 15s);
    EXPECT_NEAR(after - before, expected, 1.0) << "heard " << before << " dB, then " << after << " dB";
    std::printf("[ levels ] volume %s: before %.2f dB, after %.2f dB, drop %.2f dB (the gain gives %.2f dB)\n",
                saved->c_str(), before, after, after - before, expected);
}


TEST_F(TrackEditorsDesk, ABandAddedOnTheTrackEqGraphAndDraggedTo1kHzIsHeardAndSaved) {
    ASSERT_NO_FATAL_FAILURE(open_and_play());
    const double before = heard_db();
    EXPECT_NEAR(before, 20 * std::log10(tone_peak), 1.5) << "the tone at its own level";

    ASSERT_TRUE(page_.click(track_eq_button, edit_window_, edit_cue_title)) << page_.last_error();
    std::string eq_window;
    ASSERT_TRUE(wait_until([&] { return !(eq_window = window_named(std::string("^") + eq_title + "$")).empty(); }, 30s))
        << "no EQ window";
    // The graph once it is drawn to its measured size (its grid lines are there).
    std::optional<ScreenRect> graph;
    ASSERT_TRUE(wait_until(
        [&] {
            graph = page_.element_rect(".eq-editor", eq_window, eq_title);
            return graph && graph->width > 0 && page_.rects(".eq-editor line.eq-grid", eq_title).size() > 0;
        },
        30s))
        << "no EQ graph: " << page_.last_error();

    // A click on the graph adds a band there; its handle dragged to where the axes put 1 kHz
    // (20 Hz to 20 kHz across, on a log scale) and -12 dB (+18 dB to -18 dB down).
    const auto x_of = [&](double hz) { return graph->x + graph->width * std::log(hz / 20) / std::log(1000.0); };
    const auto y_of = [&](double db) { return graph->y + graph->height / 2 * (1 - db / 18); };
    DeskPage::move_pointer(x_of(250), y_of(6));
    (void)run("xdotool click 1");
    std::optional<ScreenRect> handle;
    ASSERT_TRUE(wait_until([&] { return (handle = page_.element_rect(band_handle, eq_window, eq_title)).has_value(); },
                           10s))
        << "the click added no band: " << page_.last_error();
    // The new band is selected: its controls fill the strip, which may take a second line and
    // shorten the graph, so the handle and the drag's target are read where they are now laid out.
    ASSERT_TRUE(wait_until([&] { return page_.element_rect(".eq-strip input.stepper", eq_window, eq_title).has_value(); },
                           10s))
        << "the strip never showed the new band: " << page_.last_error();
    // Read until two polls agree: the strip's second line shortens the graph a frame or more after
    // the strip appears, and a press where the handle was lands on the bare graph.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto before_graph = graph;
            const auto before_handle = handle;
            graph = page_.element_rect(".eq-editor", eq_window, eq_title);
            handle = page_.element_rect(band_handle, eq_window, eq_title);
            const auto same = [](const std::optional<ScreenRect>& a, const std::optional<ScreenRect>& b) {
                return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
            };
            return same(graph, before_graph) && same(handle, before_handle);
        },
        10s))
        << "the graph and its band never settled: " << page_.last_error();
    const int from_x = static_cast<int>(std::lround(handle->centre_x()));
    const int from_y = static_cast<int>(std::lround(handle->centre_y()));
    const int to_x = static_cast<int>(std::lround(x_of(tone_hz)));
    const int to_y = static_cast<int>(std::lround(y_of(-12)));
    // A press on the handle within GTK's double-click time (400 ms) of the click that made the band,
    // and in the same place, is a double click, which removes the band: on a busy machine the
    // waits above can take less than that.
    std::this_thread::sleep_for(600ms);
    DeskPage::move_pointer(from_x, from_y);
    std::string drag = "xdotool mousedown 1";
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step)
        drag += " mousemove --sync " + std::to_string(from_x + (to_x - from_x) * step / steps) + " " +
                std::to_string(from_y + (to_y - from_y) * step / steps) + " sleep 0.03";
    drag += " sleep 0.2 mouseup 1";
    (void)run(drag);
    EXPECT_TRUE(wait_until(
        [&] {
            handle = page_.element_rect(band_handle, eq_window, eq_title);
            return handle && std::abs(handle->centre_x() - to_x) <= 1.5 && std::abs(handle->centre_y() - to_y) <= 1.5;
        },
        10s))
        << "the band did not follow the pointer";

    press(eq_window, "Escape");
    EXPECT_TRUE(wait_until([&] { return window_named(std::string("^") + eq_title + "$").empty(); }, 30s))
        << "the EQ window stayed open";
    press(main_window_, "ctrl+s");
    std::string track;
    std::string text;
    ASSERT_TRUE(wait_until(
        [&] {
            text = read_file(show_path());
            track = audio_element(text, track_id);
            return track.find("<band ") != std::string::npos;
        },
        30s))
        << text;
    const std::string band = track.substr(track.find("<band "));
    ASSERT_EQ(band.find("<band ", 1), std::string::npos) << "one band: " << track;
    EXPECT_EQ(attribute(band, "type"), "Peak");
    EXPECT_EQ(attribute(band, "enabled"), "True");
    const double freq = std::stod(attribute(band, "freq").value_or("0"));
    const double gain = std::stod(attribute(band, "gain").value_or("0"));
    EXPECT_NEAR(freq, tone_hz, tone_hz * 0.02) << band;
    EXPECT_NEAR(gain, -12, 0.3) << band;
    // Heard once the band has reached the sound server's output.
    double after = heard_db();
    wait_until([&] { return std::abs((after = heard_db()) - before - gain) < 1.0; }, 15s);
    EXPECT_NEAR(after - before, gain, 1.0) << "heard " << before << " dB, then " << after << " dB";
    std::printf("[ levels ] band %.1f Hz %.2f dB: before %.2f dB, after %.2f dB, drop %.2f dB\n", freq, gain, before,
                after, after - before);
}

// A window that has painted its page never shows a frame of one shade again (its page dropped and
// drawn anew): the Edit Cue window opened while the cue plays (its row and waveform moving), from
// when X shows it, and the EQ window with its graph, three seconds of frames each at 60 a second.
TEST_F(TrackEditorsDesk, TheEditCueAndEqWindowsNeverGoBlankOnceTheyHavePaintedWhileTheCuePlays) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue"}));
    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
    ASSERT_TRUE(process_test_support::press_space_until(main_window_, [&] { return heard_db(200ms) > -20; }))
        << "the tone was never heard: " << heard_db() << " dB";
    // After the first frame with content, none blank; `part` is the checked share of the window.
    const auto expect_never_blank_again = [](const process_test_support::GrabbedFrames& grabbed, const std::string& what,
                                             std::array<double, 4> part = {0, 0, 1, 1}) {
        ASSERT_GE(grabbed.frames.size(), 30u) << "too few frames grabbed of " << what;
        std::size_t first = 0;
        while (first < grabbed.frames.size() && grabbed.blank(first, part[0], part[1], part[2], part[3])) ++first;
        ASSERT_LT(first, grabbed.frames.size()) << what << " never painted in " << grabbed.frames.size() << " frames";
        std::printf("[ frames ] %s: %zu grabbed, the first with content %zu\n", what.c_str(), grabbed.frames.size(), first);
        for (std::size_t n = first; n < grabbed.frames.size(); ++n)
            EXPECT_FALSE(grabbed.blank(n, part[0], part[1], part[2], part[3]))
                << what << ": frame " << n << " of " << grabbed.frames.size() << " is blank (first painted: " << first << ")";
    };

    press(main_window_, "ctrl+e");
    ASSERT_TRUE(wait_until([&] { return !(edit_window_ = window_named("^Tolvane - Edit Cue$")).empty(); }, 30s))
        << "no Edit Cue window";
    expect_never_blank_again(process_test_support::grab_frames(edit_window_, 3, root_ / "edit-cue.gray"), "the Edit Cue window");

    ASSERT_TRUE(page_.click(track_row, edit_window_, edit_cue_title)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.element_rect(track_eq_button, edit_window_, edit_cue_title).has_value(); }, 20s))
        << "no EQ button in the track form: " << page_.last_error();
    ASSERT_TRUE(page_.click(track_eq_button, edit_window_, edit_cue_title)) << page_.last_error();
    std::string eq_window;
    ASSERT_TRUE(wait_until([&] { return !(eq_window = window_named(std::string("^") + eq_title + "$")).empty(); }, 30s))
        << "no EQ window";
    const auto eq_frames = process_test_support::grab_frames(eq_window, 3, root_ / "eq.gray");
    expect_never_blank_again(eq_frames, "the EQ window");
    // The graph's place in the window, as the page has laid it out by now.
    const auto graph = page_.element_rect(".eq-editor", eq_window, eq_title);
    const auto window = DeskPage::window_geometry(eq_window);
    ASSERT_TRUE(graph && window && window->width > 0 && window->height > 0) << page_.last_error();
    expect_never_blank_again(eq_frames, "the EQ graph",
                             {(graph->x - window->x) / window->width, (graph->y - window->y) / window->height,
                              (graph->x + graph->width - window->x) / window->width, (graph->y + graph->height - window->y) / window->height});
}
}  // namespace
}  // namespace process_test_support::track_editors_e2e_test
