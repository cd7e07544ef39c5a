// Edit Cue on a control track whose OSC device names a command preset, in the running desk on a
// private display (xvfb-run -a): for a device of each console model, with its preset file there
// or missing, Ctrl+E on the selected cue opens the window, the form shows the preset's message
// row once the file has been read (the desk reads it on the blocking pool), and the desk lives
// on. The preset's read job used to be freed twice as it ended, which killed the desk.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::edit_cue_control_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct PresetCase {
    std::string cue;     // the cue's name and id
    std::string device;  // its control device, as the project file stores it
    std::string row;     // the preset's group row the form shows; empty: the file is missing
};

// The missing file first: the cues after it show that the desk outlived its read too.
const std::vector<PresetCase> cases = {
    {"Missing", R"(<control_device id="Missing" name="Gone" type="ResolumeArena" ip="127.0.0.1" port="9002" )"
                R"(preset="None" preset_file="Absent"/>)", ""},
    {"Plain", R"(<control_device id="Plain" name="Lights" type="ResolumeArena" ip="127.0.0.1" port="9000" )"
              R"(preset="None" preset_file="Stage"/>)", "Stage scenes"},
    {"Digico", R"(<control_device id="Digico" name="Console" type="ResolumeArena" ip="127.0.0.1" port="9001" )"
               R"(preset="DigicoS" preset_file="Desk"/>)", "Desk scenes"},
};

class EditCueControlDesk : public PrivateDeskTest {
protected:
    EditCueControlDesk() : PrivateDeskTest("edit-cue-control-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        const fs::path presets = root_ / "config/welund/player/config/osc presets";
        fs::create_directories(presets);
        std::ofstream(presets / "Stage.txt") << "[Stage scenes]\nGo = /scene/go\nRecall = /scene/{}\n";
        std::ofstream(presets / "Desk.txt") << "[Desk scenes]\nGo = /scene/go\n";
        fs::create_directories(root_ / "show");
        std::string devices, cues;
        int number = 1;
        for (const PresetCase& c : cases) {
            devices += c.device;
            std::string track = control_xml(c.cue + "-track", "Scene go", "/scene/go");
            track.replace(track.find("device=\"\""), 9, "device=\"" + c.cue + "\"");
            cues += cue_xml(c.cue, c.cue, number++, track);
        }
        std::string show = project_xml(output_xml("out-1", "Main"), cues, "out-1");
        show.replace(show.find("<control_devices/>"), 18, "<control_devices>" + devices + "</control_devices>");
        std::ofstream(show_path()) << show;
    }

    fs::path stderr_path() const { return root_ / "desk-stderr.txt"; }

    bool alive() {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }
};

// The labels of the control form's rows, in order.
constexpr const char* form_rows = "return [...document.querySelectorAll('.grid-track > *')]"
                                  ".filter((e, i) => i % 2 === 0).map(e => e.textContent.trim());";

TEST_F(EditCueControlDesk, CtrlEOnAControlTrackWhoseDeviceNamesAPresetOpensItAndTheDeskLivesOn) {
    DeskPage page(page_queries());
    std::vector<std::string> names;
    for (const PresetCase& c : cases) names.push_back(c.cue);
    const std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page, names, pid_, stderr_path());
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page.last_error();

    bool first = true;
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.cue);
        if (!first) press(main_window, "Down");
        first = false;
        press(main_window, "ctrl+e");
        std::string edit_window;
        ASSERT_TRUE(wait_until([&] { return !(edit_window = window_named("^Tolvane - Edit Cue$")).empty() || !alive(); },
                               30s))
            << "no Edit Cue window";
        ASSERT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
        nlohmann::json rows;
        const bool shown = wait_until(
            [&] {
                const auto cue = page.query("return document.querySelector('.edit-cue-window .cue-row')?.id ?? '';",
                                            edit_cue_title);
                if (!cue || *cue != c.cue) return !alive();
                const auto now = page.query(form_rows, edit_cue_title);
                if (now) rows = *now;
                const bool device_row = rows.is_array() && !rows.empty() && rows[0] == "Device";
                return !alive() || (device_row && (c.row.empty() || (rows.size() >= 3 && rows[2] == c.row)));
            },
            30s);
        ASSERT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
        ASSERT_TRUE(shown) << "the control form of cue " << c.cue << " with its preset's row \"" << c.row
                           << "\" never showed; its rows: " << rows.dump() << "; " << page.last_error();
        press(edit_window, "Escape");
        ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Edit Cue$").empty(); }, 30s))
            << "the Edit Cue window of " << c.cue << " never closed";
    }
    EXPECT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
}

}  // namespace
}  // namespace process_test_support::edit_cue_control_e2e_test
