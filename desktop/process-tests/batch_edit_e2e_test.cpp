// The Batch Edit Cues window in the running desk on a private display (xvfb-run -a): three of a
// show's four cues multi-selected in the main list by a click and a Shift-click, the window opened
// from the File menu by keys alone (F10, arrows, Return), its Volume row given -6 dB by typing into
// its stepper, Apply; once Ctrl+S has saved the show, the three cues' audio tracks hold the gain of
// -6 dB and the fourth cue's is as it was. Keys and clicks come from xdotool (XTEST), the page is
// read through the desk's page-query seam.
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

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::batch_edit_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* batch_title = "Tolvane - Batch Edit Cues";

// A cue with one audio track on "out-1" at `volume`.
std::string tone_cue_xml(const std::string& id, const std::string& name, int number, const fs::path& file,
                         const std::string& volume) {
    return cue_xml(id, name, number,
                   audio_xml({.id = id + "-audio", .name = name, .path = file.string(),
                              .relpath = "audio/" + file.filename().string(), .volume = volume}));
}

class BatchEditDesk : public PrivateDeskTest {
protected:
    BatchEditDesk() : PrivateDeskTest("batch-edit-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show/audio");
        const fs::path wav = root_ / "show/audio/tone.wav";
        write_quiet_tone(wav, 48000);
        std::ofstream(show_path()) << project_xml(
            output_xml("out-1", "Main", "wasapi:none"),
            tone_cue_xml("cue-a", "Walk-in", 1, wav, "1") + tone_cue_xml("cue-b", "Opening", 2, wav, "1") +
                tone_cue_xml("cue-c", "Storm", 3, wav, "0.25") + tone_cue_xml("cue-d", "Bows", 4, wav, "0.7"),
            "out-1");
        written_ = fs::last_write_time(show_path());
    }

    fs::file_time_type written_;
};

TEST_F(BatchEditDesk, ThreeSelectedCuesGetTheVolumeTypedIntoTheWindowAndTheFourthKeepsItsOwn) {
    DeskPage page(page_queries());
    std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page, {"Walk-in", "Opening", "Storm", "Bows"}, pid_);
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page.last_error();

    // A click on the first cue, a Shift-click on the third: the three are the multi-selection.
    ASSERT_TRUE(page.click("[id=\"cue-a\"]", main_window));
    ASSERT_TRUE(page.point_at("[id=\"cue-c\"]", main_window));
    (void)run("xdotool keydown shift click 1 keyup shift");
    ASSERT_TRUE(wait_until([&] { return page.query("return document.querySelectorAll('.cue-row.multi-selected').length;") ==
                                        nlohmann::json(3); }, 15s))
        << "the three cues were not multi-selected";

    // File > Batch Edit Cues… by keys alone, the pointer away from where the menu opens: F10 opens
    // File with nothing chosen, Up chooses from the bottom.
    DeskPage::move_pointer_away();
    press(main_window, "--delay 100 F10 Up Up Up Up Return");
    std::string batch_window;
    ASSERT_TRUE(wait_until([&] { return !(batch_window = window_named("^Tolvane - Batch Edit Cues$")).empty(); }, 30s))
        << "no Batch Edit Cues window";
    ASSERT_TRUE(wait_until([&] {
        return page.query("return document.querySelector('.footer-summary')?.textContent;", batch_title) ==
               nlohmann::json("3 of 4 cues selected");
    }, 30s)) << page.last_error();

    // The Volume row: its wrapper is the grid's eighth child (Trigger and Output draw two cells,
    // Delay one wrapper). Its "Don't change" gives it 0 dB and a stepper, which takes -6 typed.
    const std::string volume = ".form-grid > div:nth-child(8)";
    ASSERT_EQ(page.query("return document.querySelector('" + volume + " > .label')?.textContent;", batch_title),
              nlohmann::json("Volume"));
    ASSERT_TRUE(page.click(volume + " button", batch_window, batch_title));
    const std::string stepper = volume + " input.stepper";
    ASSERT_TRUE(wait_until([&] {
        return page.query("return document.querySelector('" + stepper + "')?.value;", batch_title) == nlohmann::json("0");
    }, 15s)) << "no stepper at 0 dB";
    ASSERT_TRUE(page.click(stepper, batch_window, batch_title));
    press(batch_window, "ctrl+a");
    (void)run("xdotool type --delay 40 -- '-6'");
    press(batch_window, "Return");
    ASSERT_TRUE(wait_until([&] {
        return page.query("return document.querySelector('" + stepper + "')?.value;", batch_title) == nlohmann::json("-6");
    }, 15s)) << "the typed volume was not taken";

    ASSERT_TRUE(page.click(".alert-button-submit button", batch_window, batch_title));
    ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Batch Edit Cues$").empty(); }, 30s))
        << "Apply did not close the window";
    press(main_window, "ctrl+s");
    std::string saved;
    ASSERT_TRUE(wait_until([&] {
        saved = read_file(show_path());
        return fs::last_write_time(show_path()) != written_ && saved.find("versiondisplay") != std::string::npos;
    }, 30s));
    for (const char* id : {"cue-a-audio", "cue-b-audio", "cue-c-audio"}) {
        const auto v = element_attribute(saved, "audio", id, "volume");
        ASSERT_TRUE(v) << id << "\n" << saved;
        EXPECT_NEAR(std::stod(*v), 0.501, 0.001) << id;
    }
    const auto fourth = element_attribute(saved, "audio", "cue-d-audio", "volume");
    ASSERT_TRUE(fourth);
    EXPECT_DOUBLE_EQ(std::stod(*fourth), 0.7);
}

}  // namespace
}  // namespace process_test_support::batch_edit_e2e_test
