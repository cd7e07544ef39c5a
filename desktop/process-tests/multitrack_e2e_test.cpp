// Add Multitrack Cue in the running desk on a private display (xvfb-run -a), with keys and clicks
// from xdotool (XTEST) and the pages read through the desk's page-query seam. The open show has one
// cue and the output "Main"; beside it waits an 8-channel recording.
// - The top bar's "Add multitrack cue" clicked with the real pointer; the GTK file dialog answered
//   by typing the recording's path (Ctrl+L, the path, Return).
// - The window shows eight channel rows (the split is on without a click); Add cue: the main list
//   shows the new cue after the selected one and the window is gone.
// - Ctrl+S: the saved file holds one cue of eight tracks on the eight mono files written into
//   "band (split)" beside the recording, in channel order, each file one channel of the recording.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::multitrack_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* window_title = "Tolvane - Add Multitrack Cue";
constexpr std::size_t frames = 4800;

std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// Sample (frame f, channel c) holds c * 1000 + f % 1000, so each mono file tells its channel.
std::int16_t sample(std::size_t f, int c) { return static_cast<std::int16_t>(c * 1000 + f % 1000); }

void write_recording(const fs::path& path) {
    const std::uint64_t data = frames * 8 * 2;
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le(36 + data, 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2) << le(8, 2) << le(48000, 4)
        << le(48000 * 16, 4) << le(16, 2) << le(16, 2) << "data" << le(data, 4);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < 8; ++c) out << le(static_cast<std::uint16_t>(sample(f, c)), 2);
}

// The values of `attribute` in every tag of `text` that has it, in order.
std::vector<std::string> attributes(const std::string& text, const std::string& attribute) {
    std::vector<std::string> out;
    const std::string key = " " + attribute + "=\"";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto from = at + key.size();
        out.push_back(text.substr(from, text.find('"', from) - from));
    }
    return out;
}

class MultitrackDesk : public PrivateDeskTest {
protected:
    MultitrackDesk() : PrivateDeskTest("multitrack-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        fs::create_directories(root_ / "rec");
        std::ofstream(show_path()) << project_xml(output_xml("out-1", "Main"), cue_xml("own-a", "Cue A", 1, ""));
        write_recording(recording());
    }
    fs::path recording() const { return root_ / "rec" / "band.wav"; }
    std::vector<std::string> main_list() { return page_.texts(".cue-list .cue-row .marquee-text"); }
    std::vector<std::string> desk_windows() { return windows_of(pid_); }

    DeskPage page_{page_queries()};
};

TEST_F(MultitrackDesk, AnEightChannelRecordingBecomesOneCueOfEightMonoTracks) {
    std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Cue A"}, pid_);
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page_.last_error();

    ASSERT_TRUE(page_.click("img[src*=\"layers\"]", main_window)) << page_.last_error();
    std::string dialog;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& id : desk_windows())
                if (id != main_window) dialog = id;
            return !dialog.empty();
        },
        60s))
        << "no file dialog";
    std::this_thread::sleep_for(500ms);  // the dialog takes its keys once it is mapped and focused
    press(dialog, "ctrl+l");
    (void)focus_window(dialog);
    (void)run("xdotool type --delay 20 '" +
              recording().string() + "'");
    // The dialog's Open button takes the typed location only once the entry has looked it up, which
    // a busy machine can make later than any fixed pause: Return is pressed again while the dialog
    // is still there and the window has not opened.
    std::string window;
    const auto opened = [&] { return !(window = window_named("^" + std::string(window_title) + "$")).empty(); };
    const auto dialog_listed = [&] {
        const auto listed = desk_windows();
        return std::find(listed.begin(), listed.end(), dialog) != listed.end();
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::this_thread::sleep_for(1s);
    while (!opened() && dialog_listed() && std::chrono::steady_clock::now() < deadline) {
        press(dialog, "Return");
        if (wait_until(opened, 10s)) break;
    }
    ASSERT_TRUE(wait_until(opened, 10s))
        << "the Add Multitrack Cue window never opened";
    const std::vector<std::string> channels{"Ch 01", "Ch 02", "Ch 03", "Ch 04", "Ch 05", "Ch 06", "Ch 07", "Ch 08"};
    ASSERT_TRUE(wait_until(
        [&] { return page_.texts(".pick-list .cue-row > .label.fill", window_title) == channels; }, 30s))
        << page_.last_error();
    EXPECT_EQ(page_.texts(".footer-summary", window_title), std::vector<std::string>{"8 channels \u2192 new cue"});

    ASSERT_TRUE(page_.click(".alert-button-submit button", window, window_title)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return main_list().size() == 2; }, 60s)) << page_.last_error();
    EXPECT_EQ(main_list(), (std::vector<std::string>{"Cue A", "New cue"}));
    EXPECT_TRUE(wait_until([&] { return window_named("^" + std::string(window_title) + "$").empty(); }, 30s))
        << "the window stayed after Add cue";

    std::string text;
    ASSERT_TRUE(save_until(main_window, show_path(), "Ch 08.wav", text)) << text;
    const auto cue = text.substr(text.find("<cue name=\"New cue\""));
    const auto tracks = cue.substr(0, cue.find("</cue>"));
    const fs::path folder = root_ / "rec" / "band (split)";
    std::vector<std::string> expected;
    for (const auto& c : channels) expected.push_back((folder / (c + ".wav")).string());
    EXPECT_EQ(attributes(tracks, "path"), expected) << tracks;
    EXPECT_EQ(attributes(tracks, "output"), std::vector<std::string>(8, "out-1")) << "on the default output";

    for (int c = 0; c < 8; ++c) {
        const std::string mono = read_file(expected[static_cast<std::size_t>(c)]);
        ASSERT_EQ(mono.size(), 44 + frames * 2) << expected[static_cast<std::size_t>(c)];
        EXPECT_EQ(mono.substr(22, 2), le(1, 2)) << "one channel";
        for (std::size_t f : {std::size_t{0}, std::size_t{1234}, frames - 1})
            EXPECT_EQ(mono.substr(44 + f * 2, 2), le(static_cast<std::uint16_t>(sample(f, c)), 2))
                << "channel " << c + 1 << " frame " << f;
    }
}

}  // namespace
}  // namespace process_test_support::multitrack_e2e_test
