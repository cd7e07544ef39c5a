#pragma once
// A test of one private desk whose show plays a steady 1 kHz tone on a null sink of the test's
// own: the sink, the tone's file in the show's audio folder, and the show's pieces that name them
// (the output "Main" on the sink, the audio track "Tone" of the file). The test's SetUp calls
// prepare_tone_desk and writes show_path() from these pieces; PrivateDeskTest's TearDown ends the
// desk and unloads the sink. For the process tests, whose programs name the desk in TOLVANE_BINARY.
// Header only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support {

class ToneDeskTest : public PrivateDeskTest {
protected:
    // `name` names the test's folder, `sink` its sink: "tolvane_<sink>_e2e_<pid>".
    ToneDeskTest(const std::string& name, std::string sink) : PrivateDeskTest(name), sink_name_(std::move(sink)) {}

    // Prepares the private desk, loads the sink and writes a tone of `seconds` at `gain` times the
    // generator's level (1/8 of full scale) to wav_path(); fails the test when either is refused.
    void prepare_tone_desk(int seconds, double gain) {
        prepare_private_desk(root_, page_queries());
        std::filesystem::create_directories(root_ / "show/audio");
        sink_ = "tolvane_" + sink_name_ + "_e2e_" + std::to_string(::getpid());
        module_ = load_null_sink(sink_);
        ASSERT_FALSE(module_.empty()) << "no private PulseAudio daemon";
        ASSERT_TRUE(write_tone(wav_path(), 1000, seconds, gain));
    }

    std::filesystem::path wav_path() const { return root_ / "show" / "audio" / "tone.wav"; }
    // The output "out-1" ("Main") that plays on the sink.
    std::string main_output_xml() const { return output_xml("out-1", "Main", "wasapi:" + sink_); }
    // The audio track "trk-tone" ("Tone") that plays the tone's file on "out-1".
    std::string tone_track_xml() const {
        return audio_xml(
            {.id = "trk-tone", .name = "Tone", .path = wav_path().string(), .relpath = "audio/tone.wav"});
    }

    // Starts the desk on the show until its main window lists exactly the cues named `cues`; that
    // window's X id in main_window_.
    void start_desk(const std::vector<std::string>& cues) {
        main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, cues, pid_);
        ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();
    }

    // The texts of the bell's list, opened for it and closed again.
    std::vector<std::string> notifications() {
        std::vector<std::string> texts;
        if (!page_.click(".bottom-bar .notifications img", main_window_)) return texts;
        wait_until(
            [&] { return !(texts = page_.texts(".popup-button-content .notification-row .label:last-child")).empty(); },
            std::chrono::seconds(10));
        (void)page_.click(".popup-button-overlay", main_window_);
        return texts;
    }

    std::string sink_;
    DeskPage page_{page_queries()};
    std::string main_window_;

private:
    std::string sink_name_;
};

}  // namespace process_test_support
