// Audio files the show plays that change under it, on the running desk on a private display
// (xvfb-run -a) and the private PulseAudio daemon of the test run: a file written over in place
// while its cue plays (an editor's louder re-export, then random bytes; same header and length)
// stops its track with what was read before, and the next play is of the new content with its
// own analysis; a track volume stored louder than the file's true-peak ceiling plays held under
// it. The sink's monitor is recorded throughout; the bell's notices are read from the page.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::changed_files_e2e_test {
namespace {

using namespace std::chrono_literals;

constexpr double tone_peak = 0.125;  // the generator's level: -18 dBFS
constexpr auto heard_length = 500ms;

float peak_of(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (const float s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// The samples of a 16-bit WAV file that ffmpeg wrote, written over in place by `change` (given
// them as they are): one write at the same offset, so the header and the length stay.
template <class Change>
bool write_over(const std::filesystem::path& path, Change change) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size()) return false;
    std::string samples = bytes.substr(data + 8);
    samples.resize(samples.size() & ~std::size_t{1});
    change(samples);
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool written =
        ::pwrite(fd, samples.data(), samples.size(), static_cast<off_t>(data + 8)) == static_cast<ssize_t>(samples.size());
    ::close(fd);
    return written;
}

void louder_by_four(std::string& samples) {
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        std::int16_t s;
        std::memcpy(&s, samples.data() + i, 2);
        s = static_cast<std::int16_t>(s * 4);
        std::memcpy(samples.data() + i, &s, 2);
    }
}

void random_bytes(std::string& samples) {
    std::mt19937 random(7);
    for (char& c : samples) c = static_cast<char>(random());
}

class ChangedFilesDesk : public ToneDeskTest {
protected:
    ChangedFilesDesk() : ToneDeskTest("changed-files-e2e", "changed") {}

    static std::size_t count_holding(const std::vector<std::string>& texts, const std::string& part) {
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }

    // The cue selected, then Space until the sink's peak passes `above`.
    bool play_until_peak_above(const std::string& cue, float above) {
        if (!page_.click("#" + cue + " .marquee-text", main_window_)) {
            ADD_FAILURE() << "no row for " << cue << ": " << page_.last_error();
            return false;
        }
        return press_space_until(main_window_, [&] { return peak_of(capture(sink_, heard_length)) > above; });
    }

    // Records the sink in stretches until one is silent or 20 s have passed: the loudest sample
    // heard, and whether the silence came.
    std::pair<float, bool> record_until_silent() {
        float loudest = 0.0f;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto samples = capture(sink_, heard_length);
            const float peak = peak_of(samples);
            loudest = std::max(loudest, peak);
            if (!samples.empty() && peak < 0.001f) return {loudest, true};
        }
        return {loudest, false};
    }
};

// The tone plays for 60 s; each rewrite comes while it plays, seconds into it (the first keeps the
// file's modification time). What the desk
// decoded before the rewrite (its decode-ahead, 3 s) plays out and the track ends, long before
// the file's end: nothing louder than what played before reaches the sink.
TEST_F(ChangedFilesDesk, AFileWrittenOverWhileItPlaysStopsItsTrackAndIsAnalysedAgainBeforeItsNextPlay) {
    ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(60, 1));
    std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-tone", "Tone", 1, tone_track_xml()), "out-1");
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone"}));

    // The louder re-export: the tone at four times its level (-6 dBFS).
    ASSERT_TRUE(play_until_peak_above("cue-tone", tone_peak * 0.8f)) << "the tone was never heard";
    // Written as gain tools do when they keep the time stamp: the old modification time set back.
    std::this_thread::sleep_for(1s);
    const auto written_at = std::filesystem::last_write_time(wav_path());
    ASSERT_TRUE(write_over(wav_path(), louder_by_four));
    std::filesystem::last_write_time(wav_path(), written_at);
    const auto [after_louder, louder_stopped] = record_until_silent();
    EXPECT_TRUE(louder_stopped) << "the track played on after its file was written over";
    EXPECT_LT(after_louder, tone_peak * 1.2f) << "the louder re-export reached the sink mid-cue";
    const std::string stopped = "Stopped early: Tone (tone.wav: changed on disk while it played)";
    std::vector<std::string> texts;
    EXPECT_TRUE(wait_until([&] { return count_holding(texts = notifications(), stopped) == 1; }, 20s))
        << testing::PrintToString(texts);

    // The next play is of the re-export, with the analysis of what the file now holds.
    ASSERT_TRUE(play_until_peak_above("cue-tone", tone_peak * 2.5f)) << "the re-export never played";

    // Random bytes over it while it plays: full-scale noise that must not be heard.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(write_over(wav_path(), random_bytes));
    const auto [after_noise, noise_stopped] = record_until_silent();
    EXPECT_TRUE(noise_stopped) << "the track played on after its file was written over";
    EXPECT_LT(after_noise, 4 * tone_peak * 1.2f) << "the noise reached the sink mid-cue";

    // Analysed again, the noise plays under its true-peak ceiling (-1 dBTP): at the volume the show
    // holds (0 dB) it would reach full scale.
    ASSERT_TRUE(play_until_peak_above("cue-tone", 4 * tone_peak * 1.2f)) << "the noise never played";
    float noise_peak = 0.0f;
    for (int i = 0; i < 4; ++i) noise_peak = std::max(noise_peak, peak_of(capture(sink_, heard_length)));
    std::printf("[ levels ] peak of the noise as played: %.3f\n", noise_peak);
    EXPECT_LT(noise_peak, 0.95f) << "the noise played with the analysis of the tone";
    press(main_window_, "Escape");

    texts = notifications();
    EXPECT_EQ(count_holding(texts, "Stopped early: Tone (tone.wav: changed on disk while it played). What the files "
                                   "hold now is analyzed before they play again"),
              2u)
        << testing::PrintToString(texts);
    EXPECT_EQ(count_holding(texts, "tone.wav"), 2u) << "one notice for each change: " << testing::PrintToString(texts);
}

// What sync tools, backups and removable disks do to a show's files while keeping their bytes: a
// touch, the show copied onto itself, an identical copy renamed over the file, the disk mounted
// again (an identical copy with the same times and a new inode). Each comes while the 10 s tone
// plays, which is heard to its end, and again between two plays; the next GO is heard at once, and
// nothing is said.
TEST_F(ChangedFilesDesk, ChangesThatKeepTheBytesCostNoCue) {
    ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(10, 1));
    std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-tone", "Tone", 1, tone_track_xml()), "out-1");
    const auto read_bytes = [&] {
        std::ifstream in(wav_path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto identical_copy = [&](bool keep_times) {
        const auto copy = wav_path().string() + ".copy";
        const auto times = std::filesystem::last_write_time(wav_path());
        std::ofstream(copy, std::ios::binary) << read_bytes();
        if (keep_times) std::filesystem::last_write_time(copy, times);
        std::filesystem::rename(copy, wav_path());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"touch", [&] { std::filesystem::last_write_time(wav_path(), std::filesystem::file_time_type::clock::now()); }},
        {"cp onto itself", [&] { const auto bytes = read_bytes(); std::ofstream(wav_path(), std::ios::binary | std::ios::trunc) << bytes; }},
        {"an identical copy renamed over it", [&] { identical_copy(false); }},
        {"a remount (new inode, same times)", [&] { identical_copy(true); }},
    };
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone"}));
    for (const Case& c : cases) {
        ASSERT_TRUE(play_until_peak_above("cue-tone", tone_peak * 0.8f)) << c.what << ": the tone was never heard";
        const auto heard_from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        c.change();
        const auto [loudest, silent] = record_until_silent();
        const auto heard_for = std::chrono::steady_clock::now() - heard_from;
        EXPECT_TRUE(silent) << c.what;
        EXPECT_GT(heard_for, 8s) << c.what << ": the cue stopped "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(heard_for).count()
                                 << " ms after it was heard";
        EXPECT_LT(loudest, tone_peak * 1.2f) << c.what;

        c.change();
        press(main_window_, "space");
        EXPECT_TRUE(wait_until([&] { return peak_of(capture(sink_, heard_length)) > tone_peak * 0.8f; }, 3s))
            << c.what << ": the first GO after the change was not heard";
        press(main_window_, "Escape");
        EXPECT_LT(listen_for_silence(sink_, heard_length), 0.001) << c.what;
    }
    const auto texts = notifications();
    EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
}

// A file that can no longer be read (cut to nothing, its header overwritten with random bytes,
// replaced by a folder) is named with its reason, as a missing file is, and its cue goes on as one
// with a missing file: no GO waits for an analysis that cannot end. Each change comes between
// plays, to a fresh copy of the tone.
TEST_F(ChangedFilesDesk, AFileThatCannotBeReadIsNamedAsMissing) {
    ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(6, 1));
    std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-tone", "Tone", 1, tone_track_xml()), "out-1");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"cut to 0 bytes", [&] { std::filesystem::resize_file(wav_path(), 0); }},
        {"its header overwritten with random bytes",
         [&] {
             std::string header(64, '\0');
             random_bytes(header);
             const int fd = ::open(wav_path().c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
             ::close(fd);
         }},
        {"replaced by a folder",
         [&] {
             std::filesystem::remove(wav_path());
             std::filesystem::create_directory(wav_path());
         }},
    };
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone"}));
    ASSERT_TRUE(play_until_peak_above("cue-tone", tone_peak * 0.8f)) << "the tone was never heard";
    press(main_window_, "Escape");
    EXPECT_LT(listen_for_silence(sink_, heard_length), 0.001);
    std::size_t told = 0;
    for (const Case& c : cases) {
        std::filesystem::remove_all(wav_path());
        ASSERT_TRUE(write_tone(wav_path(), 1000, 6, 1)) << c.what;
        c.change();
        std::vector<std::string> texts;
        for (int go = 0; go < 3; ++go) {
            if (!page_.click("#cue-tone .marquee-text", main_window_)) ADD_FAILURE() << page_.last_error();
            press(main_window_, "space");
            std::this_thread::sleep_for(2s);
        }
        texts = notifications();
        const auto named = count_holding(texts, "Missing or unreadable, will be skipped: Tone (tone.wav: ");
        EXPECT_GT(named, told) << c.what << ": " << testing::PrintToString(texts);
        told = named;
        // A GO may meet the analysis of what the file now holds, and is refused while it runs; never
        // for good.
        EXPECT_EQ(count_holding(texts, "is analyzed again"), 0u) << c.what << ": " << testing::PrintToString(texts);
        press(main_window_, "Escape");
    }
}

// The show holds volumes a fader could not give this file (the loudest track volume, and more):
// played, the tone stays under -1 dBTP (a sample peak under 0.9) instead of a clipped square wave.
// One track has the analysis stored with it, the other is analysed at the open; each is named.
TEST_F(ChangedFilesDesk, AStoredVolumeAboveTheFilesTruePeakCeilingPlaysHeldUnderIt) {
    ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(60, 1));
    auto track = [&](const std::string& id, const std::string& name, const std::string& volume, bool analysed) {
        std::string xml = audio_xml({.id = id, .name = name, .path = wav_path().string(), .relpath = "audio/tone.wav",
                                     .volume = volume});
        if (analysed) {
            xml.replace(xml.size() - 2, 2,
                        "><sourceinfo loudness=\"-21.0\" truepeakdb=\"-18.0\" channels=\"2\" samplerate=\"48000\" "
                        "bitdepth=\"16\" codec=\"pcm_s16le\" filesize=\"0\" frames=\"2880000\" soundstart=\"00:00:00\" "
                        "soundend=\"00:01:00\"/></audio>");
        }
        return xml;
    };
    std::ofstream(show_path()) << project_xml(
        main_output_xml(),
        cue_xml("cue-a", "Stored", 1, track("trk-a", "Stored peak", "1e308", true)) +
            cue_xml("cue-b", "Fresh", 2, track("trk-b", "Fresh peak", "31.6", false)),
        "out-1");
    ASSERT_NO_FATAL_FAILURE(start_desk({"Stored", "Fresh"}));
    for (const std::string cue : {"cue-a", "cue-b"}) {
        ASSERT_TRUE(play_until_peak_above(cue, tone_peak * 2)) << cue << " was never heard";
        float peak = 0.0f;
        for (int i = 0; i < 4; ++i) peak = std::max(peak, peak_of(capture(sink_, heard_length)));
        std::printf("[ levels ] %s: peak %.3f\n", cue.c_str(), peak);
        EXPECT_LT(peak, 0.9f) << cue << " played above the file's true-peak ceiling";
        EXPECT_GT(peak, 0.8f) << cue << " played below its ceiling";
        press(main_window_, "Escape");
        EXPECT_LT(listen_for_silence(sink_, heard_length), 0.001) << "stop all ended " << cue;
    }
    const auto texts = notifications();
    EXPECT_EQ(count_holding(texts, "1 track volume (Stored peak in cue 001 Stored)"), 1u) << testing::PrintToString(texts);
    EXPECT_EQ(count_holding(texts, "Volume of \"Fresh peak\" in cue \"Fresh\" was lowered to +17."), 1u)
        << testing::PrintToString(texts);
}

}  // namespace
}  // namespace process_test_support::changed_files_e2e_test
