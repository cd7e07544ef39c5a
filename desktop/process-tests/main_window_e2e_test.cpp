// The running desk, started as a user starts it: the real program on a private display
// (xvfb-run -a) and the private PulseAudio daemon of the test run, in temporary per-user folders
// whose settings choose free ports for the remote server and the OSC input. A show with two cues
// (two tones on one output, a null sink of its own) is fired from the browser remote's HTTP API,
// from OSC and from the keyboard, and heard on the sink's monitor; the window's close button
// quits with the settings written. A killed desk offers its unsaved change back at the next start.
// A click made as the window shows at start is not lost.
// Every item of the menu bar runs once, by its accelerator or through the open menu.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;
// x11_close.cpp: WM_DELETE_WINDOW to the window; a process's shown top-level windows.
bool request_window_close(unsigned long window);
std::vector<unsigned long> shown_windows_of(int pid);

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace process_test_support::main_window_e2e_test {
namespace {

// One exchange with the desk's remote server.
std::optional<HttpReply> http(std::uint16_t port, const std::string& method, const std::string& path,
                                                    const std::string& body = {}) {
    return http_exchange(port, method, path, body);
}

// A TCP connection to 127.0.0.1 that sends nothing yet; -1 when it could not connect.
int connect_idle(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// How many of `fds` the other side has closed (a read would end), waiting for them until `limit`.
std::size_t wait_closed(const std::vector<int>& fds, std::chrono::seconds limit) {
    std::vector<bool> closed(fds.size(), false);
    std::size_t count = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (count < fds.size() && std::chrono::steady_clock::now() < until) {
        std::vector<pollfd> open;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!closed[i]) {
                open.push_back(pollfd{fds[i], POLLIN | POLLRDHUP, 0});
                index.push_back(i);
            }
        if (::poll(open.data(), open.size(), 200) <= 0) continue;
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (open[k].revents == 0) continue;
            char data[4096];
            if (::recv(open[k].fd, data, sizeof data, MSG_DONTWAIT) > 0) continue;
            closed[index[k]] = true;
            ++count;
        }
    }
    return count;
}

// The resident size of a process, in bytes (0 when unknown).
std::uint64_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The cue list's background in the light and the dark theme.
constexpr std::uint32_t light_list = 0xffffff;
constexpr std::uint32_t dark_list = 0x1e1e1e;

// The generator's amplitude is 1/8: a sine's RMS is that over the square root of two.
constexpr double tone_rms = 0.125 / 1.4142135623730951;

class RunningDesk : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("desk-e2e-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(config_dir());
        fs::create_directories(root_ / "show" / "audio");
        fs::create_directories(uploads());
        point_desks_at(root_);
        fs::create_directories(page_queries());
        ::setenv("TOLVANE_TEST_PAGE_QUERIES", page_queries().c_str(), 1);
        fs::current_path(root_);

        sink_ = "tolvane_e2e_" + std::to_string(::getpid());
        module_ = load_null_sink(sink_);
        ASSERT_FALSE(module_.empty()) << "no private PulseAudio daemon";

        server_port_ = free_port(SOCK_STREAM);
        osc_port_ = free_port(SOCK_DGRAM);
        write_settings();

        make_tone(440, "low.flac");
        make_tone(1000, "high.flac");
        write_show();
    }
    void TearDown() override {
        fs::current_path("/");
        end_tested_desks(running_.pids, {module_, backup_module_}, root_, HasFailure());
    }

    // The settings the desk starts with; `more` adds fields ("show_clock: true, ...").
    void write_settings(const std::string& more = {}) {
        std::ofstream(config_dir() / "settings.ron")
            << "(server_port: " << server_port_ << ", osc_enabled: true, osc_port: " << osc_port_
            << ", broadcast_discovery: false, play_cue_min_interval_ms: " << play_interval_ms_ << ", dezuvodo_dir: " << json(uploads().string()).dump()
            << (more.empty() ? "" : ", ") << more << ")\n";
    }

    fs::path config_dir() const { return root_ / "config/welund/player/config"; }
    // Where the desk answers the test's page queries (DeskPage).
    fs::path page_queries() const { return root_ / "page-queries"; }
    fs::path show_path() const { return root_ / "show" / "show.tvproject"; }
    // Where files sent from DeZuVodo land (never the user's Downloads folder).
    fs::path uploads() const { return root_ / "uploads"; }

    void make_tone(int frequency, const std::string& name) {
        ASSERT_TRUE(write_tone(root_ / "show" / "audio" / name, frequency, 20));
    }
    std::string audio_track(const std::string& id, const std::string& file) const {
        const std::string path = (root_ / "show" / "audio" / file).string();
        return "<audio name=\"" + file + "\" id=\"" + id + "\" trigger=\"ImmediateWithDelay\" delay=\"00:00:00\" marker=\"0\" "
               "checksum=\"00000000\" path=\"" + path + "\" relpath=\"audio/" + file + "\" output=\"out-1\" outputname=\"Main\" "
               "loudness=\"-21\" truepeak=\"-18\" volume=\"1\" start=\"00:00:00\" end=\"00:00:00\" fadein=\"00:00:00\" "
               "fadeout=\"00:00:00\" fadeincurve=\"Linear\" fadeoutcurve=\"Linear\" syncmarker=\"0\" syncclick=\"\" syncbeats=\"4\" "
               "syncoffset=\"0\"><sourceinfo loudness=\"-21\" truepeakdb=\"-18\" channels=\"2\" samplerate=\"48000\" bitdepth=\"16\" "
               "codec=\"flac\" filesize=\"" + std::to_string(fs::file_size(path)) + "\" frames=\"960000\" soundstart=\"00:00:00\" "
               "soundend=\"00:00:20\" bpm=\"0\" key=\"\"/></audio>";
    }
    // The show: "Main" on the test's sink (or on `main_sink`); with a backup sink, "Backup" there as
    // Main's backup. Devices are named as a project file names them: "wasapi:<sink>".
    void write_show(const std::string& backup_sink = {}, const std::string& main_sink = {}) {
        const std::string backup_output =
            backup_sink.empty() ? std::string()
                                : "<output name=\"Backup\" id=\"out-2\" editable=\"True\" type=\"WASAPI\" mix=\"Stereo\" offset=\"0\" "
                                  "device=\"wasapi:" + backup_sink + "\" backup=\"\" volume=\"1\"/>";
        std::ofstream show(show_path());
        show << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project version=\"1795892072\" versiondisplay=\"2026.11.28-1954\">\n"
               "<settings defaultoutput=\"out-1\"/><tags/><groups/>\n<outputs><output name=\"Main\" id=\"out-1\" editable=\"True\" "
               "type=\"WASAPI\" mix=\"Stereo\" offset=\"0\" device=\"wasapi:"
            << (main_sink.empty() ? sink_ : main_sink) << "\" backup=\"" << (backup_sink.empty() ? "" : "out-2") << "\" volume=\"1\"/>" << backup_output
            << "</outputs>\n<control_devices/><timecodes>";
        // Outputs driven from the remote, on no device, Art-Net or MIDI port: they only count.
        for (std::size_t i = 1; i <= timecodes_; ++i)
            show << "<timecode id=\"tc-" << i << "\" name=\"TC " << i << "\" fps=\"25\" kind=\"Output\" host=\"\" device=\"\" "
                    "output=\"\" channel=\"0\" control=\"Remote\" freewheel=\"00:00:01\" artnet=\"false\" artnetiface=\"\"/>";
        show << "</timecodes><mididevices/>\n<cues>\n";
        for (std::size_t i = 0; i < show_cues_.size(); ++i) {
            const ShowCue& cue = show_cues_[i];
            show << "<cue name=\"" << cue.name << "\" id=\"cue-" << cue.key << "\" number=\"" << i + 1
                 << "\" loop=\"False\" randomize=\"False\" locked=\"False\" autostart=\"False\" "
                    "starttime=\"00:00:00\" endtime=\"00:00:00\" text=\"" << cue.text << "\" group=\"\""
                 << (cue.pinned ? " pinned=\"True\"" : "") << "><tracks>"
                 << audio_track("trk-" + cue.key, cue.key + ".flac") << "</tracks></cue>\n";
        }
        show << "</cues>\n</project>\n";
    }
    // The show gets a third cue between the two, "Mid" with a tone of its own.
    void add_middle_cue() {
        make_tone(700, "mid.flac");
        show_cues_.insert(show_cues_.begin() + 1, ShowCue{"mid", "Mid"});
        write_show();
    }

    // With `open_files`, the desk starts under that open-file limit (the shell sets it and then
    // becomes the desk).
    pid_t start(std::vector<std::string> arguments = {}, std::optional<int> open_files = {}) {
        if (open_files) {
            arguments.insert(arguments.begin(), {"-c", "ulimit -n " + std::to_string(*open_files) + " && exec \"$0\" \"$@\"",
                                                 TOLVANE_BINARY});
        }
        const pid_t pid = running_.start(open_files ? "/bin/sh" : TOLVANE_BINARY, std::move(arguments));
        EXPECT_NE(pid, 0) << "cannot start the desk";
        return pid;
    }
    int wait_exit(pid_t pid, std::chrono::seconds limit) { return running_.wait_exit(pid, limit); }
    void kill_hard(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        running_.forget(pid);
    }
    // A desk on the show with one change (Main's volume to 0.375), killed once the change is in
    // the autosave: what the next start finds to recover.
    void kill_after_an_autosaved_change() {
        const pid_t first = start({show_path().string()});
        ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
        EXPECT_EQ(action({{"type", "set_output_volume"}, {"id", "out-1"}, {"volume", 0.375}}), 204);
        // Past the debounce the change is in the autosave (its path file is written before it).
        ASSERT_TRUE(wait_until([&] {
            return read_file(config_dir() / "autosave.tvproject").find("volume=\"0.375\"") != std::string::npos &&
                   read_file(config_dir() / "autosave.path") == show_path().string();
        }, 20s)) << log_text();
        kill_hard(first);
    }

    std::string log_text() { return desk_log(config_dir()); }
    std::size_t count(const std::string& text) { return count_of(log_text(), text); }
    template <class Done>
    bool wait_until(Done done, std::chrono::milliseconds limit) {
        return process_test_support::wait_until(std::move(done), limit);
    }
    bool wait_for_log(const std::string& text, std::size_t times, std::chrono::seconds limit = 120s) {
        return wait_until([&] { return count(text) >= times; }, limit);
    }

    std::optional<json> state() {
        auto reply = http(server_port_, "GET", "/api/state");
        if (!reply || reply->status != 200) return std::nullopt;
        auto parsed = json::parse(reply->body, nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    }
    // The cue ids the remote lists, once the desk has loaded a show with `n` cues.
    std::vector<std::string> wait_for_cues(std::size_t n, std::chrono::seconds limit = 120s) {
        return wait_for_cue_ids([&] { return state(); }, n, limit);
    }
    int action(const json& body) {
        auto reply = http(server_port_, "POST", "/api/action", body.dump());
        return reply ? reply->status : 0;
    }
    bool cue_playing(const std::string& id) { return cue_plays(state(), id); }

    // The desk's window on the display (its title starts with "Tolvane").
    // The desk's main window's X id, waited for up to 20 s (empty when it never shows): the
    // desk logs its reveal before a busy X server has the window mapped and named.
    std::string window_id() {
        std::string id;
        wait_until([&] { return !(id = run("xdotool search --onlyvisible --name '^Tolvane' 2>/dev/null | head -n 1")).empty(); },
                   20s);
        return id;
    }
    std::string window_title() {
        const std::string id = window_id();
        return id.empty() ? std::string() : run("xdotool getwindowname " + id);
    }
    // The colour that covers most of the desk's window, from a screenshot of it kept as `png`
    // (the cue list's background wherever no row sits: the list fills the window between its
    // bars); none when no window or no picture.
    std::optional<std::uint32_t> main_colour(const fs::path& png) {
        const std::string id = window_id();
        if (id.empty()) return std::nullopt;
        if (!screenshot(id, png)) return std::nullopt;
        const std::string pixels = run("ffmpeg -loglevel error -i " + png.string() + " -f rawvideo -pix_fmt rgb24 - | od -An -v -tx1 | tr -d ' \\n'");
        std::map<std::uint32_t, std::size_t> seen;
        for (std::size_t at = 0; at + 6 <= pixels.size(); at += 6) ++seen[static_cast<std::uint32_t>(std::stoul(pixels.substr(at, 6), nullptr, 16))];
        if (seen.empty()) return std::nullopt;
        return std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    }
    // The window has the keyboard and the page shows it: no focus notice lies over the page to
    // take the pointer's clicks.
    bool focus_page(DeskPage& page, const std::string& window) {
        (void)run("xdotool windowfocus --sync " + window + " 2>/dev/null");
        return wait_until([&] {
            const auto none = page.query("return document.querySelector('.focus-overlay') === null;");
            return none && *none == true;
        }, 20s);
    }
    // Once the desk has revealed its window and `page` lists `rows` cues: the window's X id in `id`,
    // the window focused with nothing over the page. A fatal failure when it never is.
    void focus_revealed_window(DeskPage& page, std::size_t rows, std::string& id) {
        ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
        id = window_id();
        ASSERT_FALSE(id.empty()) << "the revealed window never showed under its name";
        ASSERT_TRUE(wait_until([&] { return page.texts(".cue-list .cue-row .marquee-text").size() == rows; }, 30s))
            << page.last_error();
        ASSERT_TRUE(focus_page(page, id)) << page.last_error();
    }
    // Whether the status bar says that audio files are being analysed.
    static bool analysing(DeskPage& page) {
        for (const auto& text : page.texts(".bottom-bar .label"))
            if (text.rfind("Analyzing", 0) == 0) return true;
        return false;
    }
    // Waits until the show's audio has been looked at (whose results change the show): a play of
    // the last cue passes once its own audio has been, the status bar tells when the rest has
    // been. The play is stopped once it has started, never while it starts; nothing plays then.
    // A play taken before the track's source is known starts without it ("could not start", seen
    // on two cores): the play is then stopped and made again.
    void settle_show() {
        ASSERT_TRUE(wait_until([&] {
            if (action({{"type", "play_cue"}, {"id", "cue-high"}}) != 204) return false;
            if (wait_until([&] { return cue_playing("cue-high"); }, 10s)) return true;
            (void)action({{"type", "stop_all"}});
            return false;
        }, analysis_deadline)) << "cue-high never played\n" << log_text();
        EXPECT_EQ(action({{"type", "stop_all"}}), 204);
        ASSERT_TRUE(wait_until([&] { return !cue_playing("cue-high"); }, 10s));
        DeskPage page(page_queries());
        ASSERT_TRUE(wait_until([&] { return !analysing(page); }, analysis_deadline)) << log_text();
    }
    // A key pressed on the desk's window, as the keyboard would (XTEST).
    void press(const std::string& key) {
        const std::string id = window_id();
        ASSERT_FALSE(id.empty()) << "no window";
        (void)focus_window(id);
        (void)run("xdotool key --clearmodifiers " + key);
    }

    fs::path root_;
    std::string sink_;
    std::string module_;
    std::string backup_module_;
    std::uint16_t server_port_ = 0;
    std::uint16_t osc_port_ = 0;
    std::uint64_t play_interval_ms_ = 0;  // the settings' play_cue_min_interval_ms
    StartedPrograms running_;
    // The show's cues in order: cue "cue-<key>" plays "<key>.flac"; `text` as the project file
    // holds it (an attribute, escaped).
    struct ShowCue {
        std::string key, name;
        std::string text = {};
        bool pinned = false;
    };
    std::vector<ShowCue> show_cues_{{"low", "Low"}, {"high", "High"}};
    std::size_t timecodes_ = 0;  // timecode sources in the show
};

// GO by key: every frame the page paints of the GO row from the key on shows the row with its
// name, first idle and then playing with its real times (never a blank row, never a remaining
// "-00:00:00", never idle again once playing). The page's own frames are recorded in the page; the
// screen is grabbed at 60 frames a second and no grabbed frame of the row is a single colour.
// Only content is checked, never how soon a frame came.
TEST_F(RunningDesk, TheGoRowTurnsFromIdleStraightToPlayingWithItsRealTimes) {
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    settle_show();
    const std::string id = window_id();
    ASSERT_FALSE(id.empty());
    DeskPage page(page_queries());
    ASSERT_TRUE(focus_page(page, id)) << page.last_error();
    press("Up");
    ASSERT_TRUE(wait_until([&] { auto s = state(); return s && (*s)["selected_cue"] == 0; }, 10s)) << log_text();
    const auto row = page.element_rect("#cue-low", id);
    ASSERT_TRUE(row) << page.last_error();

    // Each animation frame of the page: the row's state as that frame paints it.
    ASSERT_TRUE(page.query(R"js(
window._goFrames = [];
const record = () => {
    const row = document.getElementById('cue-low');
    const text = (selector) => { const e = row && row.querySelector(selector); return e ? e.textContent : ''; };
    window._goFrames.push(row ? [row.classList.contains('playing'), text('.marquee-text'), text('.elapsed'), text('.remaining'),
                                 row.getBoundingClientRect().height] : null);
    if (window._goFrames.length < 3600) requestAnimationFrame(record);
};
requestAnimationFrame(record);
return true;)js"))
        << page.last_error();
    const char* display = std::getenv("DISPLAY");
    const fs::path grabbed = root_ / "go-row.rgb";
    const int width = static_cast<int>(row->width) / 2 * 2, height = static_cast<int>(row->height) / 2 * 2;
    std::thread grab([&] {
        (void)run("ffmpeg -loglevel error -f x11grab -framerate 60 -video_size " + std::to_string(width) + "x" +
                  std::to_string(height) + " -i " + (display ? display : ":0") + "+" + std::to_string(int(row->x)) + "," +
                  std::to_string(int(row->y)) + " -t 1.5 -f rawvideo -pix_fmt rgb24 -y " + grabbed.string());
    });
    std::this_thread::sleep_for(200ms);  // the grab has begun (a grab that starts late only sees less)
    press("space");
    grab.join();
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-low"); }, 10s)) << log_text();
    // Thirty frames of the page with the row playing.
    std::optional<json> frames;
    ASSERT_TRUE(wait_until([&] {
        frames = page.query("return window._goFrames;");
        if (!frames || !frames->is_array()) return false;
        return std::count_if(frames->begin(), frames->end(), [](const json& f) { return f.is_array() && f[0] == true; }) >= 30;
    }, 60s)) << "the page never painted 30 frames of the playing row: " << (frames ? frames->dump() : page.last_error());
    bool playing = false;
    for (std::size_t i = 0; i < frames->size(); ++i) {
        const json& f = (*frames)[i];
        ASSERT_TRUE(f.is_array()) << "frame " << i << " has no GO row";
        EXPECT_EQ(f[1], "Low") << "frame " << i << " shows the row without its name: " << f.dump();
        EXPECT_GT(f[4].get<double>(), 0) << "frame " << i;
        if (f[0] == true) {
            playing = true;
            EXPECT_EQ(f[2].get<std::string>().rfind("00:00:", 0), 0u) << "frame " << i << ": " << f.dump();
            EXPECT_NE(f[3], "-00:00:00") << "frame " << i << " shows a playing row with nothing left: " << f.dump();
            EXPECT_EQ(f[3].get<std::string>().rfind("-00:00:", 0), 0u) << "frame " << i << ": " << f.dump();
        } else {
            EXPECT_FALSE(playing) << "frame " << i << " shows the row idle again: " << f.dump();
        }
    }
    // The screen: every grabbed frame of the row holds more than one colour (its text at least).
    const std::string pixels = read_file(grabbed);
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 3;
    ASSERT_GE(pixels.size(), frame_bytes * 30) << "too few frames grabbed";
    for (std::size_t at = 0, n = 0; at + frame_bytes <= pixels.size(); at += frame_bytes, ++n) {
        bool varied = false;
        for (std::size_t p = at + 3; p < at + frame_bytes && !varied; p += 3) varied = pixels.compare(p, 3, pixels, at, 3) != 0;
        EXPECT_TRUE(varied) << "grabbed frame " << n << " of the GO row is blank";
    }
}

TEST_F(RunningDesk, TheShowIsFiredFromTheRemoteOscAndKeysAndTheCloseButtonQuits) {
    const pid_t desk = start({show_path().string()});
    const auto ids = wait_for_cues(2);
    ASSERT_EQ(ids, (std::vector<std::string>{"cue-low", "cue-high"})) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    // The output's sink is open (the device loop's first pass after the show loaded).
    ASSERT_TRUE(wait_for_log("audio multiplex started", 1)) << log_text();

    // The remote plays the first cue by id: its tone at its level on the sink. (Until the loaded
    // show's audio has been looked at, a play is refused with 409 and changes nothing: the whole
    // show is waited for, as the OSC GO below plays the second cue.)
    ASSERT_NO_FATAL_FAILURE(settle_show());
    ASSERT_EQ(action({{"type", "play_cue"}, {"id", "cue-low"}}), 204) << log_text();
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-low"); }, 10s)) << log_text();
    const Heard low = listen_for_tone(sink_, tone_rms, 440.0, 1000ms);
    EXPECT_NEAR(low.rms, tone_rms, 0.01) << log_text();
    EXPECT_NEAR(low.frequency, 440.0, 5.0);

    // Stopped, it fades out (its stop fade is 1 s) and the sink falls silent.
    EXPECT_EQ(action({{"type", "stop_cue"}, {"id", "cue-low"}}), 204);
    EXPECT_LT(listen_for_silence(sink_, 500ms), 0.001);

    // OSC: the selection moves down, GO plays the selected cue.
    send_osc(osc_port_, "/next");
    ASSERT_TRUE(wait_until([&] { auto s = state(); return s && (*s)["selected_cue"] == 1; }, 10s)) << log_text();
    send_osc(osc_port_, "/go");
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-high"); }, 10s)) << log_text();
    const Heard high = listen_for_tone(sink_, tone_rms, 1000.0, 1000ms);
    EXPECT_NEAR(high.rms, tone_rms, 0.01);
    EXPECT_NEAR(high.frequency, 1000.0, 10.0);
    EXPECT_EQ(action({{"type", "stop_all"}}), 204);
    ASSERT_TRUE(wait_until([&] { return !cue_playing("cue-high"); }, 10s));

    // The keyboard: Up selects the first cue, Space is GO.
    press("Up");
    ASSERT_TRUE(wait_until([&] { auto s = state(); return s && (*s)["selected_cue"] == 0; }, 10s)) << log_text();
    press("space");
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-low"); }, 10s)) << log_text();
    EXPECT_NEAR(listen_for_tone(sink_, tone_rms, 440.0, 500ms).frequency, 440.0, 5.0);

    // A settings change from the remote, then the close button: the desk quits with it on disk.
    EXPECT_EQ(action({{"type", "toggle_multiplay"}}), 204);
    const std::string window = window_id();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(request_window_close(std::stoul(window)));
    if (wait_exit(desk, 5s) == -1) press("Return");  // a save question, if the show counts as changed
    EXPECT_EQ(wait_exit(desk, 30s), 0) << log_text();
    EXPECT_NE(read_file(config_dir() / "settings.ron").find("multiplay: false"), std::string::npos);
    EXPECT_NE(log_text().find("Z INFO quit\n"), std::string::npos) << log_text();
}

// The window reveals styled: the shared style head's sheets and the theme class are in the page.
// Ctrl+Shift+D, a real key on the window, turns the list dark and back and keeps each choice in
// settings.ron. (TOLVANE_E2E_SCREENSHOTS names a folder that keeps the screenshots.)
TEST_F(RunningDesk, DarkModeKeyTurnsThePageBackgroundAndIsSaved) {
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    EXPECT_NE(log_text().find("styled: true"), std::string::npos) << log_text();
    const auto settings_say = [&](const std::string& text) { return read_file(config_dir() / "settings.ron").find(text) != std::string::npos; };
    const auto page_is = [&](std::uint32_t colour, const std::string& name) {
        std::optional<std::uint32_t> seen;
        const bool ok = wait_until([&] { return (seen = main_colour(root_ / ("theme-" + name + ".png"))) == colour; }, 30s);
        if (!ok) ADD_FAILURE() << name << ": the window is mostly " << std::hex << seen.value_or(0) << "\n" << log_text();
        return ok;
    };
    press("Up");  // the window has the keyboard (no focus notice over the page)
    ASSERT_TRUE(page_is(light_list, "light"));

    press("ctrl+shift+d");
    EXPECT_TRUE(wait_until([&] { return settings_say("dark_mode: true"); }, 30s)) << log_text();
    ASSERT_TRUE(page_is(dark_list, "dark"));

    press("ctrl+shift+d");
    EXPECT_TRUE(wait_until([&] { return settings_say("dark_mode: false"); }, 30s)) << log_text();
    EXPECT_TRUE(page_is(light_list, "light-again"));
}

// A show naming a sink that is not there says so when it loads, not at the first GO.
// The cue list in the window: the first cue dragged by its handle onto the second row moves
// there (the list reports the reorder, the list actions move the cue), and a save writes the
// new order.
TEST_F(RunningDesk, ACueDraggedByItsHandleMovesAndIsSavedInItsNewPlace) {
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2), (std::vector<std::string>{"cue-low", "cue-high"})) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    const std::string id = window_id();
    ASSERT_FALSE(id.empty());
    // The first cue's drag handle and the second row, where the page has drawn them.
    DeskPage page(page_queries());
    std::optional<ScreenRect> handle, second_row;
    ASSERT_TRUE(wait_until([&] { return (handle = page.element_rect("#cue-low .touch-drag", id)) && handle->height > 0; }, 30s))
        << page.last_error() << "\n" << log_text();
    second_row = page.element_rect("#cue-high", id);
    ASSERT_TRUE(second_row) << page.last_error();
    // Pressed on the handle, moved in small steps to just past the second row's middle, released.
    DeskPage::move_pointer(handle->centre_x(), handle->centre_y());
    const int x = static_cast<int>(handle->centre_x());
    const int from = static_cast<int>(handle->centre_y());
    const int to = static_cast<int>(second_row->centre_y()) + 6;
    std::string drag = "xdotool mousedown 1";
    for (int y = from + 6; y < to; y += 6) drag += " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.03";
    drag += " mousemove --sync " + std::to_string(x) + " " + std::to_string(to) + " mouseup 1";
    (void)run(drag);
    wait_until([&] { return wait_for_cues(2).at(0) == "cue-high"; }, 10s);
    ASSERT_EQ(wait_for_cues(2), (std::vector<std::string>{"cue-high", "cue-low"})) << log_text();

    fs::remove(show_path());
    press("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_file(show_path()).find("</project>") != std::string::npos; }, 30s)) << log_text();
    const std::string saved = read_file(show_path());
    EXPECT_LT(saved.find("id=\"cue-high\""), saved.find("id=\"cue-low\"")) << saved;
}

// Three cues in the window: the list shows their names in show order; a click on the middle row
// selects it and the real pointer on the top bar's GO button plays it, its own tone on the sink;
// Ctrl+S then writes the show with the cue's played mark.
TEST_F(RunningDesk, TheTopBarsGoButtonPlaysTheClickedCueAndCtrlSSavesIt) {
    add_middle_cue();
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(3), (std::vector<std::string>{"cue-low", "cue-mid", "cue-high"})) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    ASSERT_TRUE(wait_for_log("audio multiplex started", 1)) << log_text();
    const std::string id = window_id();
    ASSERT_FALSE(id.empty());
    DeskPage page(page_queries());
    const std::vector<std::string> names{"Low", "Mid", "High"};
    std::vector<std::string> shown;
    ASSERT_TRUE(wait_until([&] { return (shown = page.texts(".cue-list .cue-row .marquee-text")) == names; }, 30s))
        << testing::PrintToString(shown) << page.last_error();

    ASSERT_TRUE(focus_page(page, id)) << page.last_error();
    ASSERT_TRUE(page.click("#cue-mid .marquee-text", id)) << page.last_error();
    ASSERT_TRUE(wait_until([&] { auto s = state(); return s && (*s)["selected_cue"] == 1; }, 10s)) << log_text();
    ASSERT_EQ(read_file(show_path()).find("finished="), std::string::npos);

    // GO. Until the show's audio has been looked at a play is refused with a notice and nothing
    // plays; then the click is repeated once the status bar no longer reports the analysis.
    bool playing = false;
    for (int attempt = 0; attempt < 5 && !playing; ++attempt) {
        const std::size_t refused = count("notice: Cue not played");
        ASSERT_TRUE(page.click(".transport-go .button", id)) << page.last_error();
        ASSERT_TRUE(wait_until([&] { return (playing = cue_playing("cue-mid")) || count("notice: Cue not played") > refused; }, 20s))
            << log_text();
        if (!playing) {
            EXPECT_TRUE(wait_until([&] { return !analysing(page); }, analysis_deadline)) << "the analysis went on";
        }
    }
    ASSERT_TRUE(playing) << log_text();
    const Heard heard = listen_for_tone(sink_, tone_rms, 700.0, 1000ms);
    EXPECT_NEAR(heard.rms, tone_rms, 0.01) << log_text();
    EXPECT_NEAR(heard.frequency, 700.0, 7.0);
    for (const char* other : {"cue-low", "cue-high"}) EXPECT_FALSE(cue_playing(other)) << other;

    press("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_file(show_path()).find("finished=\"True\"") != std::string::npos; }, 30s)) << log_text();
    const std::string saved = read_file(show_path());
    // A cue's own start tag, where its played mark is kept.
    const auto tag_of = [&](const std::string& cue) {
        const auto at = saved.find("id=\"" + cue + "\"");
        if (at == std::string::npos) return std::string();
        const auto begin = saved.rfind("<cue ", at);
        return saved.substr(begin, saved.find('>', at) - begin);
    };
    EXPECT_NE(tag_of("cue-mid").find("finished=\"True\""), std::string::npos) << saved;
    for (const char* other : {"cue-low", "cue-high"}) EXPECT_EQ(tag_of(other).find("finished=\"True\""), std::string::npos) << saved;
}

// The top bar's pad view button swaps the list for the pad grid: one named pad per cue, in show
// order, and no list.
TEST_F(RunningDesk, ThePadViewButtonShowsTheCuesAsNamedPads) {
    add_middle_cue();
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(3).size(), 3u) << log_text();
    DeskPage page(page_queries());
    std::string id;
    ASSERT_NO_FATAL_FAILURE(focus_revealed_window(page, 3, id));

    // The button shows the view the desk is in: the grid icon in the list, the list icon on the
    // pads. (Icons are served under their name and a hash.)
    const std::string button = pad_view_button;
    ASSERT_EQ(page.rects(button + "[src*='/grid-2x2-']").size(), 1u) << page.last_error();
    ASSERT_TRUE(page.click(button, id)) << page.last_error();
    EXPECT_TRUE(wait_until([&] { return read_file(config_dir() / "settings.ron").find("pad_view: true") != std::string::npos; }, 30s));
    EXPECT_TRUE(wait_until([&] { return page.rects(button + "[src*='/list-']").size() == 1; }, 10s));
    std::vector<std::string> pads;
    EXPECT_TRUE(wait_until([&] { return (pads = page.texts(".pad-view .pad-grid .pad:not(.empty) .pad-name")) ==
                                        std::vector<std::string>{"Low", "Mid", "High"}; }, 20s))
        << testing::PrintToString(pads);
    EXPECT_TRUE(page.rects(".cue-list").empty()) << "the list is still in the page";
}

// A click made as soon as the window is on the display at start, as an operator who knows the
// desk does: the pad view button there (found from a first start) is not swallowed, and the
// desk goes to the pads.
TEST_F(RunningDesk, AClickOnThePadViewButtonAsTheWindowShowsAtStartIsNotLost) {
    add_middle_cue();
    const pid_t first = start({show_path().string()});
    ASSERT_EQ(wait_for_cues(3).size(), 3u) << log_text();
    DeskPage page(page_queries());
    std::string id;
    ASSERT_NO_FATAL_FAILURE(focus_revealed_window(page, 3, id));
    const auto rect = page.element_rect(pad_view_button, id);
    const auto window = DeskPage::window_geometry(id);
    ASSERT_TRUE(rect && window);
    const int x = static_cast<int>(std::lround(rect->centre_x() - window->x));
    const int y = static_cast<int>(std::lround(rect->centre_y() - window->y));
    // The analysis's results saved first: a killed desk with unsaved changes would greet the next
    // start with a question over the button.
    ASSERT_NO_FATAL_FAILURE(settle_show());
    const auto written = fs::last_write_time(show_path());
    press("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return fs::last_write_time(show_path()) != written; }, 30s)) << log_text();
    kill_hard(first);
    ASSERT_TRUE(wait_until([&] { return window_id().empty(); }, 30s));

    // One shell line, so nothing waits between the window's mapping and the click: the loop asks
    // X until the window is viewable (bounded by `timeout`), then clicks.
    start({show_path().string()});
    (void)run("timeout 60 sh -c 'until w=$(xdotool search --onlyvisible --name \"^Tolvane\" 2>/dev/null | head -n 1); "
              "[ -n \"$w\" ]; do :; done; xdotool mousemove --window $w " + std::to_string(x) + " " + std::to_string(y) +
              " click 1'");
    EXPECT_TRUE(wait_until([&] { return read_file(config_dir() / "settings.ron").find("pad_view: true") != std::string::npos; }, 30s))
        << "the click went nowhere\n" << log_text();
    EXPECT_EQ(count("alert 'Recover Changes'"), 0u) << log_text();
}

// The main window's places from top to bottom: the top bar, the strip of pinned cues, the inline
// clock sized for the show's two timecode sources, the group tabs, the list, the selected cue's
// text and the status bar. The text is plain text shown as written and follows the selection; the
// pad view takes the list's place and drops the text, the pinned strip stays.
TEST_F(RunningDesk, TheMainWindowsPlacesStackAndTheCueTextFollowsTheSelection) {
    add_middle_cue();
    show_cues_[0].pinned = show_cues_[2].pinned = true;
    show_cues_[0].text = "1 &lt;b &amp; 2";  // plain text: a "<" that opens no tag
    show_cues_[1].text = "Mid line";
    timecodes_ = 2;
    write_show();
    write_settings("show_clock: true, show_pinned: true, cue_text_visibility: Show");
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(3).size(), 3u) << log_text();
    DeskPage page(page_queries());
    std::string id;
    ASSERT_NO_FATAL_FAILURE(focus_revealed_window(page, 3, id));
    std::vector<std::string> shown;
    const auto panel_shows = [&](const std::vector<std::string>& text) {
        return wait_until([&] { return (shown = page.texts(".cue-text .cue-text-body")) == text; }, 10s);
    };
    EXPECT_TRUE(panel_shows({"1 <b & 2"})) << testing::PrintToString(shown);

    constexpr double px = 1.0;  // sub-pixel layout and rounding
    const std::vector<std::string> places{".top-bar",           ".pinned-strip", ".inline-clock", ".group-tabs",
                                          ".cue-list-container", ".cue-text",     ".bottom-bar"};
    PageRect above;
    for (const std::string& place : places) {
        const auto found = page.rects(place);
        ASSERT_EQ(found.size(), 1u) << place << " " << page.last_error();
        if (place != places.front()) {
            EXPECT_LE(above.bottom(), found.front().top + px) << place << " is not below the place before it";
        }
        above = found.front();
    }
    const std::string tc_count =
        "const e = document.querySelector('.inline-clock'); return e && getComputedStyle(e).getPropertyValue('--tc-count').trim();";
    EXPECT_EQ(page.query(tc_count), json("2")) << page.last_error();
    const auto pinned = [&] { return page.texts(".pinned-strip .pad:not(.empty) .pad-name"); };
    EXPECT_EQ(pinned(), (std::vector<std::string>{"Low", "High"}));

    // Down selects the next cue and the panel shows its text; a cue without text leaves it empty.
    press("Down");
    EXPECT_TRUE(panel_shows({"Mid line"})) << testing::PrintToString(shown);
    press("Down");
    EXPECT_TRUE(panel_shows({""})) << testing::PrintToString(shown);

    // The pad view button (as in the pad view test) swaps the list for the pads.
    ASSERT_TRUE(page.click(pad_view_button, id)) << page.last_error();
    EXPECT_TRUE(wait_until([&] { return page.rects(".container > .pad-view").size() == 1; }, 20s)) << page.last_error();
    EXPECT_TRUE(page.rects(".cue-text").empty()) << "the cue text is shown in the pad view";
    EXPECT_EQ(pinned(), (std::vector<std::string>{"Low", "High"}));

    // A show without timecode sources still has its clock, for none.
    kill_hard(running_.pids.front());
    timecodes_ = 0;
    write_show();
    start({show_path().string()});
    EXPECT_TRUE(wait_until([&] { return page.query(tc_count) == json("0"); }, 120s)) << page.last_error() << "\n" << log_text();
}

// The window as the page lays it out, in light and dark: the top bar's two equal halves with their
// four groups at the halves' ends, GO at least two controls wide, the list between the bars
// filling the window's height, the status bar's three equal columns (left, centred, right), and
// the two badges (a waiting DeZuVodo set on the multitrack button, an unread notice on the bell)
// on their buttons' top-right corners. The screenshots are kept as list-light.png and
// list-dark.png in the folder TOLVANE_E2E_SCREENSHOTS names.
TEST_F(RunningDesk, TheBarsListAndBadgesSitWhereTheSheetsPutThem) {
    add_middle_cue();
    std::ofstream(uploads() / "take.flac") << "not audio, only a name to wait with";
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(3).size(), 3u) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    const std::string id = window_id();
    ASSERT_FALSE(id.empty());
    DeskPage page(page_queries());
    ASSERT_TRUE(focus_page(page, id)) << page.last_error();
    const auto reply = http(server_port_, "POST", "/api/dezuvodo/add", R"({"mode":"multitrack","files":["take.flac"]})");
    ASSERT_TRUE(reply && reply->status == 204) << (reply ? reply->status : 0) << "\n" << log_text();
    std::vector<std::string> bell;
    ASSERT_TRUE(wait_until([&] { return page.texts(".top-bar .notification-badge") == std::vector<std::string>{"1"} &&
                                       !(bell = page.texts(".bottom-bar .notification-badge")).empty(); }, 20s))
        << page.last_error() << "\n" << log_text();
    EXPECT_EQ(bell, std::vector<std::string>{"1"}) << "the DeZuVodo notice is the only unread one";
    ASSERT_TRUE(wait_until([&] { return page.texts(".bottom-bar .horizontal.center .label") == std::vector<std::string>{"3 cues"}; }, 10s));

    const auto one = [&](const std::string& selector) {
        const auto found = page.rects(selector);
        EXPECT_EQ(found.size(), 1u) << selector << " " << page.last_error();
        return found.empty() ? PageRect{} : found.front();
    };
    const auto length = [&](const std::string& css) {
        const auto px = page.css_length(css);
        EXPECT_TRUE(px && *px > 0) << css << " " << page.last_error();
        return px.value_or(0);
    };
    const double spacing = length("var(--spacing)");
    const double padding = length("var(--padding)");
    const double go_width = length("calc(var(--element-height) * 2)");
    constexpr double px = 1.0;  // sub-pixel layout and rounding

    // Top to bottom: the top bar, the group tabs, the list, the status bar at the padded foot.
    const PageRect container = one(".container");
    const PageRect top = one(".top-bar");
    const PageRect tabs = one(".group-tabs");
    const PageRect list = one(".cue-list-container");
    const PageRect bottom = one(".bottom-bar");
    EXPECT_NEAR(top.top, container.top + padding, px);
    EXPECT_LE(top.bottom(), tabs.top + px);
    EXPECT_LE(tabs.bottom(), list.top + px);
    EXPECT_LE(list.bottom(), bottom.top + px);
    EXPECT_NEAR(bottom.bottom(), container.bottom() - padding, px) << "the list fills the height between the bars";
    EXPECT_GT(list.height, 3 * go_width) << "three rows fit";

    // The top bar: two equal halves 2 spacings apart; the add buttons at the start of the left
    // half, the transport at its end, the modes at the start of the right half, the view
    // buttons at its end, all in one row and none over another.
    const auto halves = page.rects(".top-bar > *");
    ASSERT_EQ(halves.size(), 4u);
    const double half = (top.width - 2 * spacing) / 2;
    EXPECT_NEAR(halves[0].left, top.left, px);
    EXPECT_NEAR(halves[1].right(), top.left + half, px);
    EXPECT_NEAR(halves[2].left, top.right() - half, px);
    EXPECT_NEAR(halves[3].right(), top.right(), px);
    for (std::size_t i = 0; i < halves.size(); ++i) {
        EXPECT_NEAR(halves[i].top, top.top, px) << "group " << i;
        if (i > 0) {
            EXPECT_LE(halves[i - 1].right(), halves[i].left + px) << "group " << i << " overlaps the one before";
        }
    }
    const PageRect go = one(".transport-go .button");
    EXPECT_GE(go.width, go_width - px);
    EXPECT_GE(go.left, halves[1].left - px);

    // Both badges: 14 px high, at least as wide, 4 px above and right of their bell's corner.
    for (const std::string bar : {".top-bar", ".bottom-bar"}) {
        SCOPED_TRACE(bar);
        const PageRect holder = one(bar + " .notification-bell");
        const PageRect badge = one(bar + " .notification-badge");
        EXPECT_NEAR(badge.height, 14, px);
        EXPECT_GE(badge.width, 14 - px);
        EXPECT_NEAR(badge.top, holder.top - 4, px);
        EXPECT_NEAR(badge.right(), holder.right() + 4, px);
    }

    // The status bar: three equal columns a spacing apart; the bell at the start of the first,
    // the cue count centred in the second, the server button at the end of the third.
    const auto columns = page.rects(".bottom-bar > *");
    ASSERT_EQ(columns.size(), 3u);
    const double third = (bottom.width - 2 * spacing) / 3;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_NEAR(columns[i].width, third, px) << "column " << i;
        EXPECT_NEAR(columns[i].left, bottom.left + static_cast<double>(i) * (third + spacing), px) << "column " << i;
    }
    EXPECT_NEAR(one(".bottom-bar .notification-bell").left, columns[0].left, px);
    EXPECT_NEAR(one(".bottom-bar .horizontal.center .label").centre_x(), columns[1].centre_x(), px);
    EXPECT_NEAR(one(".bottom-bar > :nth-child(3) > :last-child").right(), columns[2].right(), px);

    // The same page in both themes, for the eye.
    const auto page_is = [&](std::uint32_t colour, const std::string& name) {
        return wait_until([&] { return main_colour(root_ / ("list-" + name + ".png")) == colour; }, 30s);
    };
    EXPECT_TRUE(page_is(light_list, "light"));
    press("ctrl+shift+d");
    EXPECT_TRUE(page_is(dark_list, "dark"));
}

TEST_F(RunningDesk, AnOutputNamingNoPresentSinkIsReportedWhenTheShowLoads) {
    write_show({}, sink_ + "_absent");
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    EXPECT_TRUE(wait_for_log("notice: Audio output unavailable: Main", 1, 60s)) << log_text();
    EXPECT_EQ(count("audio track skipped"), 0u) << "nothing was played";
}

TEST_F(RunningDesk, AKilledDeskOffersItsUnsavedChangeBackUnderItsProjectPath) {
    ASSERT_NO_FATAL_FAILURE(kill_after_an_autosaved_change());

    start();
    ASSERT_TRUE(wait_for_log("main window: alert 'Recover Changes'", 1)) << log_text();
    press("Return");
    ASSERT_TRUE(wait_until([&] {
        auto s = state();
        return s && (*s)["outputs"].size() == 1 && std::abs((*s)["outputs"][0]["volume"].get<double>() - 0.375) < 1e-6;
    }, 20s)) << log_text();
    EXPECT_EQ(wait_for_cues(2).size(), 2u);
    EXPECT_TRUE(wait_until([&] { return window_title().rfind("Tolvane - show*", 0) == 0; }, 10s)) << window_title();
    EXPECT_EQ(count("Update check failed"), 0u);
    EXPECT_EQ(count("main window: alert '"), 1u) << "no other alert took the question's place";
}

// Started again with the show's path, as a double-click on the file starts it, the desk offers
// the killed run's change; after Recover nothing asks to open that same file again (its "Don't
// Save" would have reverted the change and deleted the autosave). Ctrl+S writes the recovered
// change into the show.
TEST_F(RunningDesk, RecoveringTheShowItWasStartedWithOpensNothingMore) {
    ASSERT_NO_FATAL_FAILURE(kill_after_an_autosaved_change());

    start({show_path().string()});
    ASSERT_TRUE(wait_for_log("main window: alert 'Recover Changes'", 1)) << log_text();
    press("Return");
    const auto recovered = [&] {
        auto s = state();
        return s && (*s)["outputs"].size() == 1 && std::abs((*s)["outputs"][0]["volume"].get<double>() - 0.375) < 1e-6;
    };
    ASSERT_TRUE(wait_until(recovered, 20s)) << log_text();
    EXPECT_TRUE(wait_until([&] { return window_title().rfind("Tolvane - show*", 0) == 0; }, 10s)) << window_title();
    // The autosave takes the recovered show: from then on the start-up has nothing left to do.
    ASSERT_TRUE(wait_until([&] { return !fs::exists(config_dir() / "autosave.kept.tvproject"); }, 20s)) << log_text();
    EXPECT_EQ(count("main window: alert '"), 1u) << "only the recovery question was asked\n" << log_text();
    EXPECT_TRUE(recovered());

    press("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_file(show_path()).find("volume=\"0.375\"") != std::string::npos; }, 30s))
        << log_text();
    EXPECT_TRUE(wait_until([&] { return window_title() == "Tolvane - show"; }, 10s)) << window_title();
}

// A remote toggling multiplay as fast as it can must not write settings.ron, nor log its save,
// for each toggle: the settings are written after a short quiet, and at most every two seconds
// while the toggles go on; the last toggle is what the file holds.
TEST_F(RunningDesk, AToggleFloodFromTheRemoteWritesTheSettingsAFewTimes) {
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    // The show's place in the recent list is written first.
    ASSERT_TRUE(wait_until([&] { return read_file(config_dir() / "settings.ron").find(show_path().string()) != std::string::npos; }, 20s))
        << log_text();
    const std::size_t before = count("settings saved");
    const auto began = std::chrono::steady_clock::now();
    int toggles = 0;
    while (std::chrono::steady_clock::now() - began < 4s) toggles += action({{"type", "toggle_multiplay"}}) == 204;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_GT(toggles, 200) << "the remote took too few toggles to be a flood\n" << log_text();
    const std::string last = toggles % 2 == 0 ? "multiplay: true," : "multiplay: false,";
    EXPECT_TRUE(wait_until([&] { return read_file(config_dir() / "settings.ron").find(last) != std::string::npos; }, 10s))
        << toggles << " toggles, the last not written\n" << read_file(config_dir() / "settings.ron");
    const std::size_t saves = count("settings saved") - before;
    EXPECT_LE(static_cast<double>(saves), seconds / 2 + 3) << saves << " saves for " << toggles << " toggles in " << seconds << " s";
}

// Escape at the question leaves the copy for later; new work and a second crash must not replace
// it: the next start offers the newest copy, and the question names the show, the copy's age and
// where the older one is kept.
TEST_F(RunningDesk, ACopyLeftAtTheQuestionOutlivesASecondCrash) {
    ASSERT_NO_FATAL_FAILURE(kill_after_an_autosaved_change());  // the output at 0.375
    const std::string asked = "main window: alert 'Recover Changes'";
    const pid_t second = start({show_path().string()});
    ASSERT_TRUE(wait_for_log(asked, count(asked) + 1)) << log_text();
    press("Escape");
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    EXPECT_EQ(action({{"type", "set_output_volume"}, {"id", "out-1"}, {"volume", 0.625}}), 204);
    ASSERT_TRUE(wait_until([&] { return read_file(config_dir() / "autosave.tvproject").find("volume=\"0.625\"") != std::string::npos; },
                           20s)) << log_text();
    kill_hard(second);

    const std::size_t before = count(asked);
    start({show_path().string()});
    ASSERT_TRUE(wait_for_log(asked, before + 1)) << log_text();
    const fs::path older = config_dir() / "autosave.kept-2.tvproject";
    EXPECT_NE(read_file(older).find("volume=\"0.375\""), std::string::npos) << "the first crash's copy is kept";
    DeskPage page(page_queries());
    std::vector<std::string> question;
    EXPECT_TRUE(wait_until([&] { return !(question = page.texts(".alert-content")).empty(); }, 20s)) << log_text();
    ASSERT_EQ(question.size(), 1u);
    EXPECT_EQ(question[0].rfind("The last run ended with unsaved changes to " + show_path().string() + ", autosaved ", 0), 0u)
        << question[0];
    EXPECT_TRUE(question[0].ends_with(". Recover them? An older copy is kept as " + older.string() + ".")) << question[0];
    press("Return");
    EXPECT_TRUE(wait_until([&] {
        auto s = state();
        return s && (*s)["outputs"].size() == 1 && std::abs((*s)["outputs"][0]["volume"].get<double>() - 0.625) < 1e-6;
    }, 20s)) << "the newest copy was recovered\n" << log_text();
}

// A backup of the configuration folder brings back the pair of changes made before the show was
// saved again: the next start must not offer it over the newer save, and says so.
TEST_F(RunningDesk, AnOldCopyBroughtBackByABackupIsNotOfferedOverANewerSave) {
    ASSERT_NO_FATAL_FAILURE(kill_after_an_autosaved_change());  // the output at 0.375, unsaved
    const fs::path backup = root_ / "backup";
    fs::create_directories(backup);
    for (const char* name : {"autosave.tvproject", "autosave.path", "autosave.base"}) fs::copy_file(config_dir() / name, backup / name);
    const std::string asked = "main window: alert 'Recover Changes'";
    const pid_t second = start({show_path().string()});
    ASSERT_TRUE(wait_for_log(asked, count(asked) + 1)) << log_text();
    press("Escape");  // the copy is left for later; the save below makes it older than the file
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    EXPECT_EQ(action({{"type", "set_output_volume"}, {"id", "out-1"}, {"volume", 0.75}}), 204);
    ASSERT_TRUE(wait_until([&] { return window_title().rfind("Tolvane - show*", 0) == 0; }, 10s)) << window_title();
    press("ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_file(show_path()).find("volume=\"0.75\"") != std::string::npos; }, 30s)) << log_text();
    ASSERT_TRUE(wait_until([&] { return window_title() == "Tolvane - show"; }, 10s)) << window_title();
    kill_hard(second);
    for (const auto& entry : fs::directory_iterator(backup)) {
        fs::copy_file(entry.path(), config_dir() / entry.path().filename(), fs::copy_options::overwrite_existing);
    }

    const std::size_t before = count(asked);
    start({show_path().string()});
    const std::string refused = "autosave: the copy of " + show_path().string() + " was made from an earlier version of that file";
    ASSERT_TRUE(wait_for_log(refused, 1, 60s)) << log_text();
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    EXPECT_EQ(count(asked), before) << "the old copy was offered\n" << log_text();
    EXPECT_TRUE(wait_for_log("notice: Unsaved changes from the last run to " + show_path().string() + " are not offered", 1, 20s))
        << log_text();
    EXPECT_NE(read_file(config_dir() / "autosave.kept-2.tvproject").find("volume=\"0.375\""), std::string::npos);
    EXPECT_NE(read_file(show_path()).find("volume=\"0.75\""), std::string::npos) << "the saved show stays";
}

// A WAV sent from DeZuVodo as a cue of its own is an import: with the default settings its
// volume is brought to the target loudness (-23 LUFS) and its start and end to its sound. The
// file: 1.5 s of silence, 2 s of 440 Hz at peak 0.5, 1.5 s of silence. Ctrl+S writes the show.
// An empty file sent beside it becomes no cue, and the add's notice counts only the WAV.
TEST_F(RunningDesk, AFileFromDeZuVodoIsNormalizedAndTrimmedOnImport) {
    const fs::path wav = uploads() / "tone.wav";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)*between(t\\,1.5\\,3.5):s=48000:d=5' "
                           "-af 'pan=stereo|c0=c0|c1=c0' -c:a pcm_s16le -y " + wav.string()).c_str()), 0);
    std::ofstream(uploads() / "empty.wav").close();
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    const auto reply =
        http(server_port_, "POST", "/api/dezuvodo/add", R"({"mode":"cue_per_file","files":["tone.wav","empty.wav"]})");
    ASSERT_TRUE(reply && reply->status == 204) << (reply ? reply->status : 0) << "\n" << log_text();
    ASSERT_TRUE(wait_for_log("notice: DeZuVodo: 1 file added, a cue each", 1, 30s)) << log_text();
    EXPECT_EQ(count("notice: Not added, no audio the desk can play: empty.wav (unsupported or unrecognized audio format)"), 1u)
        << log_text();
    ASSERT_EQ(wait_for_cues(3).size(), 3u) << log_text();
    // The analysis is done once the track's measured loudness is in the autosave.
    const auto tone_track = [](const std::string& text) {
        const auto at = text.find("<audio name=\"tone\"");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at);
    };
    ASSERT_TRUE(wait_until([&] {
        const std::string track = tone_track(read_file(config_dir() / "autosave.tvproject"));
        return !track.empty() && track.find("loudness=\"-7.") != std::string::npos;
    }, analysis_deadline)) << tone_track(read_file(config_dir() / "autosave.tvproject")) << "\n" << log_text();

    press("ctrl+s");
    std::string saved;
    ASSERT_TRUE(wait_until([&] { return !(saved = tone_track(read_file(show_path()))).empty(); }, 30s)) << log_text();
    const auto attribute = [&](const std::string& name) {
        const auto at = saved.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        const auto begin = at + name.size() + 3;
        return saved.substr(begin, saved.find('"', begin) - begin);
    };
    // "hh:mm:ss" with an optional fraction of a second.
    const auto seconds = [](const std::string& text) {
        int h = 0, m = 0;
        double sec = 0;
        return std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &sec) == 3 ? h * 3600 + m * 60 + sec : -1.0;
    };
    const double loudness = std::stod(attribute("loudness"));
    EXPECT_NEAR(loudness, -7.3, 0.3) << saved;
    EXPECT_NEAR(std::stod(attribute("volume")), std::pow(10.0, (-23.0 - loudness) / 20.0), 0.002) << saved;
    EXPECT_NEAR(std::stod(attribute("volume")), 0.164, 0.01) << saved;
    EXPECT_NEAR(seconds(attribute("start")), 1.5, 0.05) << saved;
    EXPECT_NEAR(seconds(attribute("end")), 3.5, 0.05) << saved;
}

// One OSC message without arguments from a socket bound to `from` (in 127.0.0.0/8): a sender at
// an address of its own, as a console or a flooding machine on the network is.
class OscSenderAt {
public:
    explicit OscSenderAt(const std::string& from) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &at.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << from;
    }
    ~OscSenderAt() { ::close(fd_); }
    OscSenderAt(const OscSenderAt&) = delete;
    OscSenderAt& operator=(const OscSenderAt&) = delete;
    void send(std::uint16_t port, const std::string& address) const {
        std::string packet = address;
        packet.append(4 - packet.size() % 4, '\0');
        packet += std::string(",\0\0\0", 4);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_;
};

// With the play interval at 250 ms, sixteen addresses each send twenty stops a second of the
// second cue, which does not play, while a console at another address plays the first cue once a
// second: each of its six GOs plays the cue. (A stop that stops nothing once started the
// interval again for everyone, and nearly every GO was refused without a word.)
TEST_F(RunningDesk, AStopFloodOfACueThatDoesNotPlayRefusesNoneOfAConsolesGos) {
    play_interval_ms_ = 250;
    write_settings();
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("osc: listening on udp", 1)) << log_text();
    ASSERT_NO_FATAL_FAILURE(settle_show());
    const std::size_t scheduled = count("cue playback scheduled");
    std::atomic<bool> done{false};
    std::thread flood([&] {
        std::vector<std::unique_ptr<OscSenderAt>> senders;
        for (int a = 10; a < 26; ++a) senders.push_back(std::make_unique<OscSenderAt>("127.0.0." + std::to_string(a)));
        while (!done.load()) {
            for (const auto& sender : senders) sender->send(osc_port_, "/stop/2");
            std::this_thread::sleep_for(50ms);
        }
    });
    const OscSenderAt console("127.0.0.2");
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(1s);
        console.send(osc_port_, "/go/1");
    }
    done = true;
    flood.join();
    EXPECT_TRUE(wait_for_log("cue playback scheduled", scheduled + 6, 20s))
        << count("cue playback scheduled") - scheduled << " of 6 GOs played\n" << log_text();
    EXPECT_EQ(count("refused, within the play interval"), 0u) << log_text();
}


// A play marks its cue played, which the show file keeps: like any change from the remote or
// OSC it is an unsaved change the title shows, the autosave writes and the quit asks about, with
// no key pressed in between. (This show also changes once its audio has been analysed: its
// stored analysis is not current.)
TEST_F(RunningDesk, ChangesFromTheRemoteAndOscMarkTheTitleReachTheAutosaveAndAskAtQuit) {
    const pid_t desk = start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    const fs::path autosave = config_dir() / "autosave.tvproject";
    auto autosaved = [&](const std::string& text) {
        return wait_until([&] { return read_file(autosave).find(text) != std::string::npos; }, 20s);
    };
    auto marked = [&] { return wait_until([&] { return window_title() == "Tolvane - show*"; }, 20s); };

    ASSERT_TRUE(wait_until([&] { return action({{"type", "play_cue"}, {"id", "cue-low"}}) == 204; }, analysis_deadline)) << log_text();
    EXPECT_TRUE(marked()) << window_title();
    EXPECT_TRUE(autosaved("finished=\"True\"")) << log_text();

    // Played marks reset from the remote, then OSC plays the second cue: the autosave follows.
    EXPECT_EQ(action({{"type", "reset_played_cues"}}), 204);
    ASSERT_TRUE(wait_until([&] { return read_file(autosave).find("finished=") == std::string::npos; }, 20s)) << log_text();
    // The second cue plays once its own audio has been looked at too.
    DeskPage page(page_queries());
    ASSERT_TRUE(wait_until([&] { return !analysing(page); }, analysis_deadline)) << log_text();
    send_osc(osc_port_, "/go/2");
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-high"); }, 10s)) << log_text();
    EXPECT_TRUE(autosaved("finished=\"True\"")) << log_text();
    EXPECT_EQ(action({{"type", "set_output_volume"}, {"id", "out-1"}, {"volume", 0.375}}), 204);
    EXPECT_TRUE(autosaved("volume=\"0.375\"")) << log_text();
    EXPECT_EQ(window_title(), "Tolvane - show*");

    // The close button asks; Save writes the show with every change and quits.
    ASSERT_TRUE(request_window_close(std::stoul(window_id())));
    ASSERT_TRUE(wait_for_log("main window: alert 'Exit'", 1, 20s)) << log_text();
    press("Return");
    EXPECT_EQ(wait_exit(desk, 30s), 0) << log_text();
    const std::string saved = read_file(show_path());
    EXPECT_NE(saved.find("finished=\"True\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("volume=\"0.375\""), std::string::npos) << saved;
}

TEST_F(RunningDesk, ASinkRemovedMidShowHandsTheCueToTheBackupOutput) {
    const std::string backup = sink_ + "_backup";
    backup_module_ = load_null_sink(backup);
    ASSERT_FALSE(backup_module_.empty());
    write_show(backup);
    start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("audio multiplex started", 2)) << log_text();
    ASSERT_TRUE(wait_until([&] { return action({{"type", "play_cue"}, {"id", "cue-low"}}) == 204; }, analysis_deadline)) << log_text();
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-low"); }, 10s)) << log_text();
    ASSERT_NEAR(listen_for_tone(sink_, tone_rms, 440.0, 500ms).rms, tone_rms, 0.01) << log_text();
    EXPECT_LT(listen(backup, 300ms).rms, 0.001) << "the backup twin waits muted";

    // The sink goes away mid-show: the tone moves to the backup (within 1.5 s on a quiet machine;
    // the time is printed, not asserted, as a loaded test machine can stretch it), and the
    // operator is told.
    (void)run("pactl unload-module " + module_);
    module_.clear();
    const auto unloaded = std::chrono::steady_clock::now();
    Heard moved;
    while (std::chrono::steady_clock::now() - unloaded < 20s) {
        moved = listen(backup, 250ms);
        if (std::abs(moved.rms - tone_rms) < 0.01) break;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unloaded);
    std::printf("the tone was on the backup output at most %lld ms after the sink went away\n",
                static_cast<long long>(took.count()));
    EXPECT_NEAR(moved.rms, tone_rms, 0.01) << log_text();
    EXPECT_NEAR(moved.frequency, 440.0, 5.0);
    EXPECT_TRUE(wait_for_log("audio device disconnected: ", 1, 10s)) << log_text();
}

TEST_F(RunningDesk, EveryMenuCommandRunsAndTheDeskGoesOn) {
    // Folders are "opened" by a stand-in xdg-open that notes what it was given.
    const fs::path opened = root_ / "opened.txt";
    fs::create_directories(root_ / "bin");
    std::ofstream(root_ / "bin" / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + path).c_str(), 1);
    const pid_t desk = start({show_path().string()});
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    // From here on only the menu changes the show, so the save below leaves nothing unsaved for
    // Open and New to ask about.
    ASSERT_NO_FATAL_FAILURE(settle_show());
    const std::string main_window = window_id();
    ASSERT_FALSE(main_window.empty());
    // The pointer away from where the menus open, so that only the keys choose.
    DeskPage::move_pointer_away();

    int ended = -1;
    const auto alive = [&] {
        int status = 0;
        if (ended == -1 && ::waitpid(desk, &status, WNOHANG) == desk) {
            ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            running_.forget(desk);
        }
        return ended == -1;
    };
    const auto has = [&](const fs::path& file, const std::string& text) { return read_file(file).find(text) != std::string::npos; };
    const auto cue_count = [&] {
        auto s = state();
        return s ? static_cast<int>((*s)["cues"].size()) : -1;
    };
    const auto other_window = [&] {
        for (unsigned long w : shown_windows_of(desk))
            if (std::to_string(w) != main_window) return std::to_string(w);
        return std::string();
    };
    // Closed alerts let keys through again: an arrow key then moves the selection.
    const auto alert_closed = [&] {
        auto before = state();
        if (!before) return false;
        const int selected = (*before)["selected_cue"].get<int>();
        press(selected == 0 ? "Down" : "Up");
        return wait_until([&] { auto s = state(); return s && (*s)["selected_cue"].get<int>() != selected; }, 30s);
    };

    // Window: a window of its own opens (a file dialog or a secondary window), which Escape closes.
    enum class Then { Nothing, Window, Alert };
    struct Step {
        std::string id;
        std::string keys;  // for xdotool, on the main window
        Then then;
        std::function<bool()> effect;
    };
    // F10 opens File with nothing chosen: Down then chooses from the top, Up from the bottom
    // (disabled items and separators are skipped); Right is View, Left wraps round to Help.
    const auto up = [](int times) {
        std::string keys = "F10";
        for (int i = 0; i < times; ++i) keys += " Up";
        return keys + " Return";
    };
    const auto help = [](int item) {
        std::string keys = "F10 Left";
        for (int i = 0; i < item; ++i) keys += " Down";
        return keys + " Return";
    };
    const Step steps[] = {
        // Saved once the desk says so, not once the file is written: until then the show still counts
        // as changed, and the next step's Open would ask to save it first.
        {"file_save", "ctrl+s", Then::Nothing,
         [&] { return has(show_path(), "cue-high") && count("notice: Project saved") >= 1; }},
        {"file_open", "ctrl+o", Then::Window, {}},
        {"file_save_as", "ctrl+shift+s", Then::Window, {}},
        {"view_dark_mode", "ctrl+shift+d", Then::Nothing, [&] { return has(config_dir() / "settings.ron", "dark_mode: true"); }},
        {"file_export", up(8), Then::Window, {}},
        {"file_send", up(7), Then::Window, {}},
        {"file_reveal", up(6), Then::Nothing, [&] { return has(opened, (root_ / "show").string()); }},
        {"file_import", up(5), Then::Window, {}},
        {"file_batch_edit", up(4), Then::Window, {}},
        {"file_renumber", up(3), Then::Alert, {}},
        {"file_find_missing", up(2), Then::Nothing, {}},
        {"view_clock_window", "F10 Right Down Down Return", Then::Window, {}},
        {"view_cue_text_window", "F10 Right Down Down Down Return", Then::Window, {}},
        {"help_open_logs", help(1), Then::Nothing, [&] { return has(opened, (config_dir() / "logs").string()); }},
        {"help_open_osc_presets", help(2), Then::Nothing, [&] { return has(opened, (config_dir() / "osc presets").string()); }},
        {"help_open_cache", help(3), Then::Nothing, [&] { return has(opened, "welund/player/cache"); }},
        {"help_check_updates", help(4), Then::Alert, {}},
        {"help_open_source", help(5), Then::Alert, {}},
        {"file_new", "ctrl+n", Then::Nothing, [&] { return cue_count() == 0; }},
        // Open Recent holds the show opened at the start.
        {"recent_0", "F10 Down Down Down Right Return", Then::Nothing, [&] { return cue_count() == 2; }},
    };
    fs::remove(show_path());  // the save writes it again
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        const std::size_t alerts = count("main window: alert '");
        press("--delay 100 " + step.keys);
        ASSERT_TRUE(wait_until([&] { return count("menu command '" + step.id + "'") == 1 || !alive(); }, 60s)) << log_text();
        ASSERT_TRUE(alive()) << "the desk ended with " << ended << "\n" << log_text();
        if (step.then == Then::Window) {
            std::string opened_window;
            ASSERT_TRUE(wait_until([&] { return !(opened_window = other_window()).empty(); }, 60s)) << log_text();
            (void)run("xdotool windowfocus --sync " + opened_window + " key Escape");
            ASSERT_TRUE(wait_until([&] { return other_window().empty(); }, 60s)) << "the window stayed";
        } else if (step.then == Then::Alert) {
            ASSERT_TRUE(wait_until([&] { return count("main window: alert '") > alerts; }, 60s)) << log_text();
            press("Escape");
            ASSERT_TRUE(alert_closed()) << "the alert stayed\n" << log_text();
        }
        if (step.effect) {
            EXPECT_TRUE(wait_until(step.effect, 60s)) << log_text();
        }
        ASSERT_TRUE(alive()) << "the desk ended with " << ended << "\n" << log_text();
    }
    EXPECT_EQ(count("menu command '"), std::size(steps)) << "each item ran once";

    press("ctrl+q");
    EXPECT_EQ(wait_exit(desk, 60s), 0) << log_text();
    EXPECT_EQ(count("menu command 'app_quit'"), 1u);
}

TEST_F(RunningDesk, IdleConnectionsPastTheOpenFileLimitLeaveTheShowPlaying) {
    // This side holds more connections than the desk may have files.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_max, 1400u) << "the test needs 1,400 open files";
    files.rlim_cur = files.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    start({show_path().string()}, 1024);
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("audio multiplex started", 1)) << log_text();
    // Until the show's audio has been looked at, a play is refused.
    ASSERT_NO_FATAL_FAILURE(settle_show());

    ASSERT_TRUE(wait_for_log("osc: listening on udp", 1)) << log_text();  // the GO below comes by OSC

    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i)
        if (const int fd = connect_idle(server_port_); fd >= 0) idle.push_back(fd);
    EXPECT_EQ(idle.size(), 1100u);

    // A new client is answered without waiting for the idle connections' time-out (10 s) to make
    // room, and a GO by OSC plays its file.
    const auto asked = std::chrono::steady_clock::now();
    const auto answer = http(server_port_, "GET", "/api/state");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s) << "answered only once idle connections timed out";
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    send_osc(osc_port_, "/go");
    ASSERT_TRUE(wait_until([&] { return cue_playing("cue-low"); }, 10s)) << log_text();
    const Heard heard = listen_for_tone(sink_, tone_rms, 440.0, 1000ms);
    EXPECT_NEAR(heard.rms, tone_rms, 0.01) << log_text();
    EXPECT_NEAR(heard.frequency, 440.0, 5.0);
    EXPECT_EQ(count("could not open file"), 0u) << log_text();

    // Every idle connection is closed by the server: room made for newcomers, then its idle
    // time-out (10 s).
    EXPECT_EQ(wait_closed(idle, 60s), idle.size());
    for (const int fd : idle) ::close(fd);
}

TEST_F(RunningDesk, ManyLargeBodiesDoNotRaiseTheDesksMemory) {
    const pid_t desk = start({show_path().string()});
    ASSERT_EQ(wait_for_cues(2).size(), 2u) << log_text();
    ASSERT_TRUE(wait_for_log("audio multiplex started", 1)) << log_text();
    ASSERT_NO_FATAL_FAILURE(settle_show());
    const std::uint64_t idle_size = resident_bytes(desk);
    ASSERT_GT(idle_size, 0u);
    constexpr std::uint64_t margin = 100u << 20;

    // 200 clients each send all but the last byte of a 2 MiB action body, and stay.
    const std::string body(2u << 20, ' ');
    const std::string head = "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::vector<int> clients;
    std::uint64_t largest = idle_size;
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_idle(server_port_);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        timeval patience{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        // A client that the desk refuses sees its connection closed part-way; that is fine.
        if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0)
            (void)::send(fd, body.data(), body.size() - 1, MSG_NOSIGNAL);
        largest = std::max(largest, resident_bytes(desk));
    }
    largest = std::max(largest, resident_bytes(desk));
    EXPECT_LT(largest, idle_size + margin) << "idle " << idle_size << ", largest " << largest;
    for (const int fd : clients) ::close(fd);

    // Once they are gone, the desk answers as before and holds no more than while they stayed.
    ASSERT_TRUE(wait_until([&] { return state().has_value(); }, 10s));
    EXPECT_LT(resident_bytes(desk), idle_size + margin);
}

}  // namespace
}  // namespace process_test_support::main_window_e2e_test
