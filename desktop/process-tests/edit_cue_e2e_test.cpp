// The Edit Cue window in the running desk on a private display (xvfb-run -a): Ctrl+E on the main
// window opens "Tolvane - Edit Cue" for the selected first cue; its name typed there (click, Ctrl+A,
// the text) and its lock button clicked are in the project file once Ctrl+S has saved it, and
// nothing else in the file changed; the fade-in handle of the cue's audio track (a WAV file the
// desk analyses as the show loads) dragged 100 px right is saved as that much time; a name typed
// just before the window is closed is saved by the main window's Ctrl+S; a click on the field,
// Ctrl+A and a name sent as soon as the window maps, before its page is built, are applied in
// order and the saved name is exactly the typed one. Keys, clicks and the drag
// come from xdotool (XTEST), the page is read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::edit_cue_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A mono 16-bit PCM WAV file: a 220 Hz tone swelling and fading every two seconds, sound from
// the first sample to the last, so trimming to the sound leaves the whole file.
void write_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t frames) {
    write_mono_wav(path, rate, frames, [rate](std::uint32_t f) {
        const double t = static_cast<double>(f) / rate;
        const double level = 0.3 + 0.5 * std::abs(std::sin(t * 3.14159265 / 2));
        return level * 32000 / 32767 * std::sin(t * 2 * 3.14159265 * 220);
    });
}

// A stored duration ("HH:MM:SS" and optionally ".fffffff") in seconds; NaN when it is not one.
double duration_seconds(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s) != 3) return std::nan("");
    return h * 3600.0 + m * 60.0 + s;
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

class EditCueDesk : public PrivateDeskTest {
protected:
    EditCueDesk() : PrivateDeskTest("edit-cue-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show/audio");
        write_wav(wav_path(), wav_rate, wav_frames);
        std::ofstream(show_path()) << project_xml(
            output_xml("out-1", "Main", "wasapi:none"),
            cue_xml("cue-one", "Opening", 1,
                    audio_xml({.id = track_id, .name = "Intro", .path = wav_path().string(),
                               .relpath = "audio/" + wav_path().filename().string()})) +
                cue_xml("cue-two", "Interval", 2, ""),
            "out-1");
        written_ = fs::last_write_time(show_path());
    }

    fs::path wav_path() const { return root_ / "show" / "audio" / "intro.wav"; }
    static constexpr const char* track_id = "trk-intro";
    static constexpr std::uint32_t wav_rate = 48000;
    static constexpr std::uint32_t wav_frames = 480000;  // 10 s

    fs::file_time_type written_;
};

TEST_F(EditCueDesk, CtrlEOpensTheSelectedCueAndItsTypedNameIsSavedByCtrlS) {
    DeskPage page(page_queries());
    std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page, {"Opening", "Interval"}, pid_);
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page.last_error();

    press(main_window, "ctrl+e");
    std::string edit_window;
    ASSERT_TRUE(wait_until([&] { return !(edit_window = window_named("^Tolvane - Edit Cue$")).empty(); }, 30s))
        << "no Edit Cue window";
    const auto shown = page.query("return document.querySelector('.edit-cue-window .cue-row').id;", edit_cue_title);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, "cue-one") << "the selected first cue";
    EXPECT_EQ(page.query("return [window.innerWidth, window.innerHeight];", edit_cue_title),
              nlohmann::json::array({1024, 640}));

    const std::string field = ".edit-cue-window .inset-label input";
    ASSERT_EQ(page.query("return document.querySelector('" + field + "') !== null;", edit_cue_title), true)
        << "no cue name field";
    // The track's outline once the desk has analysed the file and the editor measured its area.
    const std::string outline = std::string("return document.getElementById('wfpath-") + track_id +
                                "')?.getAttribute('d') || '';";
    ASSERT_TRUE(wait_until([&] {
        const auto d = page.query(outline, edit_cue_title);
        return d && d->is_string() && !d->get<std::string>().empty();
    }, analysis_deadline))
        << "the track was never drawn: " << page.last_error();
    // The show as the desk writes it before any edit, to tell what the edits changed.
    press(main_window, "ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_file(show_path()).find("versiondisplay") != std::string::npos &&
                                        fs::last_write_time(show_path()) != written_; }, 30s));
    const std::string before = read_file(show_path());

    // The lock first: a click can overtake keys the page has not taken yet (the browser queues
    // keys and pointer events apart), and would move the focus out of the field under them. Then
    // Ctrl+S straight after the typing, which keys keep in order.
    ASSERT_TRUE(page.click(".edit-cue-window .horizontal.end .button:has(img[src*='/lock-'])", edit_window,
                           edit_cue_title));
    ASSERT_TRUE(page.click(field, edit_window, edit_cue_title));
    press(edit_window, "ctrl+a");
    (void)run("xdotool type --delay 20 'Grand opening'");
    press(edit_window, "ctrl+s");
    std::string after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = read_file(show_path());
            return after.find("name=\"Grand opening\"") != std::string::npos &&
                   after.find("locked=\"True\"") != std::string::npos;
        },
        30s))
        << after;
    // Nothing else changed: put the two values back and the file is the one from before.
    std::string restored = after;
    replace_once(restored, "name=\"Grand opening\"", "name=\"Opening\"");
    replace_once(restored, "locked=\"True\"", "locked=\"False\"");
    EXPECT_EQ(restored, before);

    // The fade-in handle's drawn circle dragged 100 px right: each move writes the fade, the
    // release ends the drag, Ctrl+S saves it.
    const std::string root = std::string("#wf-scroll-") + track_id;
    const std::string fade_in_handle = root + " g[data-handle=\"fade-in\"] > circle:last-child";
    const auto content = page.rects(root + " .waveform-content", edit_cue_title);
    ASSERT_EQ(content.size(), 1u);
    const auto handle = page.element_rect(fade_in_handle, edit_window, edit_cue_title);
    ASSERT_TRUE(handle) << "no fade-in handle: " << page.last_error();
    const auto circle = page.rects(fade_in_handle, edit_cue_title);
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_NEAR(circle[0].top + circle[0].height / 2, content[0].top + 6.5, 1.0) << "not a handle of the top edge";
    const int from_x = static_cast<int>(std::lround(handle->centre_x()));
    const int y = static_cast<int>(std::lround(handle->centre_y()));
    const auto handle_at = [&](int x) {
        const auto now = page.element_rect(fade_in_handle, edit_window, edit_cue_title);
        return now && std::abs(now->centre_x() - x) <= 1.0;
    };
    const auto dragging = [&] {
        return page.query("return document.querySelector('" + root + "').classList.contains('waveform-dragging');",
                          edit_cue_title) == nlohmann::json(true);
    };
    DeskPage::move_pointer(from_x, y);
    (void)run("xdotool mousedown 1");
    ASSERT_TRUE(wait_until(dragging, 10s)) << "the press did not start a drag";
    std::string moves;
    for (int step = 1; step <= 10; ++step)
        moves += " mousemove --sync " + std::to_string(from_x + 10 * step) + " " + std::to_string(y) + " sleep 0.02";
    (void)run("xdotool" + moves);
    EXPECT_TRUE(wait_until([&] { return handle_at(from_x + 100); }, 10s)) << "the handle did not follow the pointer";
    (void)run("xdotool mouseup 1");
    EXPECT_TRUE(wait_until([&] { return !dragging(); }, 10s)) << "the release did not end the drag";
    press(edit_window, "ctrl+s");
    std::optional<std::string> found;
    std::string dragged;
    EXPECT_TRUE(wait_until([&] {
        dragged = read_file(show_path());
        found = element_attribute(dragged, "audio", track_id, "fadein");
        return found && *found != "00:00:00";
    }, 30s))
        << dragged;
    ASSERT_TRUE(found);
    const std::string fade_text = *found;
    const double drawing = std::floor(content[0].width - 14);
    const double pixel = static_cast<double>(wav_frames) / wav_rate / drawing;
    EXPECT_NEAR(duration_seconds(fade_text), 100 * pixel, pixel) << fade_text << ", one pixel " << pixel << " s";
    EXPECT_NE(dragged.find("name=\"Grand opening\""), std::string::npos);
    // Nothing but the fade changed since the name was saved.
    std::string unfaded = dragged;
    replace_once(unfaded, "fadein=\"" + fade_text + "\"", "fadein=\"00:00:00\"");
    EXPECT_EQ(unfaded, after);

    // A name typed and the window closed at once: nothing is lost, the main window saves it.
    ASSERT_TRUE(page.click(field, edit_window, edit_cue_title));
    press(edit_window, "ctrl+a");
    (void)run("xdotool type --delay 20 'Overture'");
    press(edit_window, "Escape");
    ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Edit Cue$").empty(); }, 30s)) << "still open";
    press(main_window, "ctrl+s");
    EXPECT_TRUE(wait_until([&] { return read_file(show_path()).find("name=\"Overture\"") != std::string::npos; }, 30s))
        << read_file(show_path());
}

// The window opened and worked at once, as an operator who knows where the name field is does:
// the click on the field, Ctrl+A and the new name go out as soon as X maps the window, before its
// page has built the field. Nothing is lost or reordered: the saved name is exactly the typed
// one, not merged into the old name.
TEST_F(EditCueDesk, AClickAndKeysMadeAsTheWindowMapsAreAppliedInOrder) {
    DeskPage page(page_queries());
    std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page, {"Opening", "Interval"}, pid_);
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page.last_error();

    // Where the field is in the window, from a first opening.
    const std::string field = ".edit-cue-window .inset-label input";
    press(main_window, "ctrl+e");
    std::string edit_window;
    ASSERT_TRUE(wait_until([&] { return !(edit_window = window_named("^Tolvane - Edit Cue$")).empty(); }, 30s))
        << "no Edit Cue window";
    std::optional<ScreenRect> rect;
    ASSERT_TRUE(wait_until([&] { return (rect = page.element_rect(field, edit_window, edit_cue_title)).has_value(); }, 30s))
        << "no cue name field: " << page.last_error();
    const auto window = DeskPage::window_geometry(edit_window);
    ASSERT_TRUE(window);
    const int x = static_cast<int>(std::lround(rect->centre_x() - window->x));
    const int y = static_cast<int>(std::lround(rect->centre_y() - window->y));
    press(edit_window, "Escape");
    ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Edit Cue$").empty(); }, 30s)) << "still open";

    // One shell line, so nothing waits between the window's mapping and the input: the loop
    // asks X until the window is viewable (bounded by `timeout`), then click, keys and Ctrl+S.
    const std::string input = "xdotool windowfocus --sync " + main_window +
                              " key --clearmodifiers ctrl+e; timeout 30 sh -c 'until w=$(xdotool search --onlyvisible "
                              "--name \"^Tolvane - Edit Cue$\" 2>/dev/null | head -n 1); [ -n \"$w\" ]; do :; done; "
                              "xdotool windowfocus $w mousemove --window $w " +
                              std::to_string(x) + " " + std::to_string(y) +
                              " click 1 key --clearmodifiers ctrl+a type --delay 20 \"Grand opening\"; "
                              "xdotool key --clearmodifiers ctrl+s'";
    (void)run(input);
    std::string saved;
    EXPECT_TRUE(wait_until([&] {
        saved = read_file(show_path());
        return fs::last_write_time(show_path()) != written_ && saved.find("name=\"Interval\"") != std::string::npos &&
               element_attribute(saved, "cue", "cue-one", "name") == std::optional<std::string>("Grand opening");
    }, 30s))
        << "cue-one's saved name: " << element_attribute(saved, "cue", "cue-one", "name").value_or("(none)") << "\n" << saved;
}

}  // namespace
}  // namespace process_test_support::edit_cue_e2e_test
