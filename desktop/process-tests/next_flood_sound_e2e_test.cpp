// A neighbour flooding the OSC port with /next and /previous while a cue plays, on the running desk
// on a private display (xvfb-run -a) and a null sink of the test's own, the desk, its web processes,
// the recorder and the sender all kept on two processors (as taskset would): a show of 300 cues
// whose first plays a steady 1 kHz tone, the flood at some 5,000 datagrams a second for 20 s in
// bursts that move the selection far up and down the list. The sink's monitor, recorded over the
// flood, has no hole of 5 ms or more but one of a buffer that the operator is told of (a stream
// that ran dry is filled with exact zeros by the server, which a sine never holds for a
// millisecond), and the page, looked at again and again during the flood, shows its selected row
// inside the list within a second of each look. The audio path's threads run real-time where the
// system grants it, so neither the page nor the network can hold them up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/silent_runs.hpp"
#include "core/testing/two_processors.hpp"
#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "tone_desk.hpp"

namespace process_test_support::next_flood_sound_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int cue_count = 300;
constexpr auto flood_length = 20s;
constexpr int flood_rate = 5000;
constexpr int per_burst = 120;  // datagrams of one address before it turns the other way
constexpr std::size_t rate = 48000;

class NextFloodSoundDesk : public ToneDeskTest {
protected:
    NextFloodSoundDesk() : ToneDeskTest("next-flood-sound-e2e", "next_flood") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(90, 1));
        osc_port_ = free_port(SOCK_DGRAM);
        std::ofstream(root_ / "config/welund/player/config/settings.ron")
            << "(server_enabled: false, osc_enabled: true, osc_port: " << osc_port_ << ", broadcast_discovery: false)\n";
        std::string cues = cue_xml("cue-1", "Tone", 1, tone_track_xml());
        for (int n = 2; n <= cue_count; ++n) cues += cue_xml("cue-" + std::to_string(n), "Cue " + std::to_string(n), n, "");
        std::ofstream(show_path()) << project_xml(main_output_xml(), cues, "out-1");
    }

    // Whether the page shows its selected row, with its name, inside the cue list; the reason when not.
    std::string selected_row_shown() {
        const auto answer = page_.query(
            "const list = document.querySelector('.cue-list');"
            "const row = document.querySelector('.cue-list .cue-row.selected');"
            "if (!list) return 'no list'; if (!row) return 'no selected row';"
            "const a = list.getBoundingClientRect(), b = row.getBoundingClientRect();"
            "const name = row.querySelector('.marquee-text');"
            "if (!name || name.textContent.trim() === '') return 'a selected row without its name';"
            "if (b.height > 0 && b.bottom > a.top && b.top < a.bottom) return 'shown';"
            "const scroll = document.getElementById('cue-list-scroll');"
            "return 'the selected row ' + row.id + ' at ' + Math.round(b.top) + '..' + Math.round(b.bottom) +"
            "  ' outside the list at ' + Math.round(a.top) + '..' + Math.round(a.bottom) + ', scrolled to ' +"
            "  (scroll ? Math.round(scroll.scrollTop) : '?');");
        if (!answer || !answer->is_string()) return "no answer: " + page_.last_error();
        return answer->get<std::string>();
    }

    std::uint16_t osc_port_ = 0;
};

TEST_F(NextFloodSoundDesk, AFloodOfNextAndPreviousMakesNoHoleInTheSoundAndTheSelectedRowStaysInView) {
    ASSERT_TRUE(core::testing::pin_to_two_processors()) << "cannot keep the test on two processors";
    pid_ = spawn_program(TOLVANE_BINARY, {show_path().string()}, root_ / "desk.out");
    ASSERT_NE(pid_, 0);
    ASSERT_TRUE(wait_until(
        [&] {
            const auto names = page_.texts(".cue-list .cue-row .marquee-text");
            return !names.empty() && names.front() == "Tone";
        },
        60s))
        << "the main window never listed the show: " << page_.last_error();
    // Fired again until heard: the desk refuses a cue whose file it is still analysing.
    bool heard = false;
    for (int attempt = 0; attempt < analysis_deadline / 10s && !heard; ++attempt) {
        send_osc(osc_port_, "/go/1");
        heard = wait_until([&] { return listen(sink_, 200ms).rms > 0.03; }, 10s);
    }
    ASSERT_TRUE(heard) << "the tone was never heard";

    const fs::path recording = root_ / "monitor.f32";
    const pid_t recorder = spawn_program("/bin/sh", {"-c", "exec parec --device=" + sink_ +
                                                               ".monitor --format=float32le --rate=48000 --channels=2 "
                                                               "--latency-msec=20 >" + recording.string() + " 2>/dev/null"});
    ASSERT_NE(recorder, 0) << "no recorder";
    std::this_thread::sleep_for(1s);

    std::atomic<bool> stop{false};
    long sent = 0;
    std::thread sender([&] { sent = flood_next_and_previous(osc_port_, flood_rate, per_burst, stop); });
    // A look may fall between a move of the selection and the scroll that follows it, a frame or
    // a few on a busy machine: a look that finds the row outside looks again, for up to a second.
    // A list that stopped following stays outside.
    std::vector<std::string> views;
    int most_tries = 0;
    const auto end = std::chrono::steady_clock::now() + flood_length;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1500ms);
        std::string view = selected_row_shown();
        int tries = 1;
        for (; view != "shown" && tries < 10; ++tries) {
            std::this_thread::sleep_for(100ms);
            view = selected_row_shown();
        }
        most_tries = std::max(most_tries, tries);
        views.push_back(std::move(view));
    }
    stop = true;
    sender.join();
    std::this_thread::sleep_for(1s);
    ::kill(recorder, SIGTERM);
    ::waitpid(recorder, nullptr, 0);

    const std::string bytes = read_file(recording);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const std::vector<std::size_t> holes = core::testing::silent_runs(samples, rate);
    const std::size_t longest = holes.empty() ? 0 : *std::max_element(holes.begin(), holes.end());
    std::string shown_holes;
    for (const std::size_t hole : holes) shown_holes += " " + std::to_string(static_cast<double>(hole) * 1000 / rate) + " ms";
    const auto views_shown = std::count(views.begin(), views.end(), "shown");
    std::printf("[ flood ] %ld datagrams in %lld s; %.1f s recorded, %zu holes, longest %.1f ms; the selected row shown "
                "in %ld of %zu looks, after at most %d tries\n",
                sent, static_cast<long long>(flood_length.count()), static_cast<double>(samples.size() / 2) / rate,
                holes.size(), static_cast<double>(longest) * 1000 / rate, static_cast<long>(views_shown), views.size(),
                most_tries);
    EXPECT_GT(sent, 50'000) << "the flood was too slow to mean anything";
    EXPECT_GT(samples.size() / 2, rate * 15) << "the recording is too short";
    // Two busy processors can stall the whole machine for a buffer now and then, flood or none (the
    // stop-all sound test hears it with no network at all): one such hole, of one buffer at most
    // and told to the operator, is the machine's; more, a longer one, or one untold is the desk's.
    const auto over = std::count_if(holes.begin(), holes.end(), [](std::size_t hole) { return hole >= rate * 5 / 1000; });
    const bool told = read_file(root_ / "desk.out").find("notice: Audio dropouts on Main") != std::string::npos;
    EXPECT_LE(over, 1) << "holes in the sound under the flood:" << shown_holes;
    EXPECT_LE(longest, rate * 12 / 1000) << "holes in the sound under the flood:" << shown_holes;
    if (over > 0) {
        EXPECT_TRUE(told) << "a hole in the sound the operator was not told of:" << shown_holes;
    }
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i], "shown") << "look " << i + 1 << " at the page";
}

}  // namespace
}  // namespace process_test_support::next_flood_sound_e2e_test
