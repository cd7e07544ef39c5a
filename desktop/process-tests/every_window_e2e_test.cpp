// Every secondary window of the running desk, opened ten times in a row and closed, on a desk
// started as its users start it: no WebKit variable, and (as the test's _openbox form) under a
// window manager. A window that a second command replaces (Edit Cue, Edit cue text, Settings) is
// asked for again while it is open; the others are opened, then closed with Escape, each time.
// Settings turns to each of its tabs each time. Throughout: no web content process dies (the
// shared one serves every window: a death reloads them all), GLib, GTK and WebKit say nothing
// critical on the desk's standard error, and the desk lives; at the end a GO still sounds on the
// test's sink. Secondary windows destroyed from outside while two cues play leave the desk and
// its sound going. And the first Save As of a new show opens in the user's documents folder.
// Keys and clicks come from xdotool (XTEST); the pages are read through the desk's page-query
// seam; file dialogs are answered by typing a path, as a user would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../window-tests/support/window_manager.hpp"
#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::every_window_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int openings = 10;
constexpr const char* volume_button = ".top-bar .button:has(img[src*='/volume-2'])";
constexpr const char* meters_button = ".button:has(img[src*='/picture-in-picture-2'])";
constexpr const char* multitrack_button = "img[src*=\"layers\"]";
constexpr const char* track_row = "#trk-tone";
constexpr const char* track_eq_button = ".edit-cue-window .grid-track .button:has(img[src*='/sliders-horizontal'])";

// What the desk wrote on its standard error that GLib, GTK, GDK or WebKit call critical
// ("Gtk-CRITICAL **": a call the library refused, as on a widget or view that has gone).
std::string criticals_in(const std::string& text) {
    std::string found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("-CRITICAL **") != std::string::npos) (found += line) += '\n';
    return found;
}

class EveryWindowDesk : public ToneDeskTest {
protected:
    EveryWindowDesk() : ToneDeskTest("every-window-e2e", "every") {}
    void SetUp() override {
        ASSERT_EQ(window_manager_.failure(), "");
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(30, 2));
        std::ofstream(show_path()) << project_xml(
            main_output_xml(),
            cue_xml("cue-one", "Tone cue", 1, tone_track_xml(), "Places please") +
                cue_xml("cue-two", "Second cue", 2, "", "House lights down"),
            "out-1");
        fs::create_directories(root_ / "other");
        std::ofstream(root_ / "other" / "other.tvproject")
            << project_xml(output_xml("src-main", "Main"), cue_xml("src-a", "Other cue", 7, ""));
    }

    fs::path stderr_path() const { return root_ / "desk-stderr.txt"; }

    void start() {
        main_window_ =
            start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Tone cue", "Second cue"}, pid_, stderr_path());
        ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();
        // The pointer away from where the menus open, so that only the keys choose in them.
        DeskPage::move_pointer_away();
    }

    bool alive() {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    // The shown window titled exactly `title`, waited for; empty when none shows within 60 s.
    static std::string shown(const std::string& title, const std::string& other_than = {}) {
        std::string id;
        (void)wait_until([&] { return !(id = window_named("^" + title + "$")).empty() && id != other_than; }, 60s);
        return id == other_than ? std::string() : id;
    }
    static bool gone(const std::string& title) {
        return wait_until([&] { return window_named("^" + title + "$").empty(); }, 30s);
    }

    // A page of `title` that answers: its frame has rendered.
    bool answers(const std::string& title) {
        return wait_until([&] { return page_.query("return document.body !== null", title) == nlohmann::json(true); },
                          30s);
    }

    // Opens the window with `open` ten times, each time waiting for it to show and its page to
    // answer, and closing it with Escape (`replaced`: asked for again while it is open, then closed
    // once at the end); `each` runs in every opening.
    void ten_times(const std::string& title, const std::function<void()>& open, bool replaced,
                   const std::function<void(const std::string& window)>& each = {}) {
        std::string window;
        using clock = std::chrono::steady_clock;
        const auto seconds_since = [](clock::time_point t) {
            return std::chrono::duration<double>(clock::now() - t).count();
        };
        for (int n = 0; n < openings; ++n) {
            SCOPED_TRACE(title + ", opening " + std::to_string(n + 1));
            const auto asked = clock::now();
            open();
            const double opened = seconds_since(asked);
            window = shown(title, replaced ? window : std::string());
            ASSERT_FALSE(window.empty()) << "no fresh " << title << " window";
            ASSERT_TRUE(answers(title)) << title << ": " << page_.last_error();
            const double shown_after = seconds_since(asked);
            if (each) each(window);
            const auto closing = clock::now();
            if (!replaced) {
                press(window, "Escape");
                ASSERT_TRUE(gone(title)) << title << " did not close on Escape";
            }
            std::printf("[ window ] %s, opening %d: asked in %.1f s, answering after %.1f s, closed in %.1f s\n",
                        title.c_str(), n + 1, opened, shown_after, seconds_since(closing));
            ASSERT_TRUE(alive()) << "the desk died";
        }
        if (replaced) {
            press(window, "Escape");
            ASSERT_TRUE(gone(title)) << title << " did not close on Escape";
        }
    }

    // The desk's file dialog that `open` brings up: its X id, empty when none shows within 60 s.
    std::string file_dialog(const std::function<void()>& open) {
        const auto before = windows_of(pid_);
        open();
        std::string dialog;
        (void)wait_until(
            [&] {
                for (const auto& id : windows_of(pid_))
                    if (std::find(before.begin(), before.end(), id) == before.end()) dialog = id;
                return !dialog.empty();
            },
            60s);
        return dialog;
    }

    // `location` typed into the dialog's location field (`field`: the key that selects it) and
    // Return pressed until the dialog has gone.
    void type_location(const std::string& dialog, const std::string& field, const std::string& location) {
        std::this_thread::sleep_for(500ms);  // the dialog takes its keys once it is mapped and focused
        const auto listed = [&] {
            const auto now = windows_of(pid_);
            return std::find(now.begin(), now.end(), dialog) != now.end();
        };
        // The location is typed again, over what the field holds, while the dialog stays: on a busy
        // machine the dialog can finish loading its first folder after the typing, and that load
        // empties the field.
        for (int typed = 0; typed < 3 && listed(); ++typed) {
            press(dialog, field);
            (void)focus_window(dialog);
            (void)run("xdotool key ctrl+a; xdotool type --delay 10 '" +
                      location + "'");
            // The dialog's button takes the typed location once the entry has looked it up.
            for (int attempt = 0; attempt < 3 && listed(); ++attempt) {
                press(dialog, "Return");
                (void)wait_until([&] { return !listed(); }, 5s);
            }
        }
        ASSERT_FALSE(listed()) << "the file dialog stayed";
    }

    // A file chosen in the desk's file dialog, which `open` brings up: its path typed into the
    // dialog's location field and Return pressed until the dialog has gone.
    void choose_file(const std::function<void()>& open, const fs::path& file) {
        const std::string dialog = file_dialog(open);
        ASSERT_FALSE(dialog.empty()) << "no file dialog";
        ASSERT_NO_FATAL_FAILURE(type_location(dialog, "ctrl+l", file.string()));
    }

    // The Save As dialog of the main window: its title, and the project saved under `name` as it
    // is typed into its name field (a bare name lands in the folder the dialog opened in).
    std::string save_as(const std::string& name) {
        const std::string dialog = file_dialog([&] { press(main_window_, "ctrl+shift+s"); });
        if (dialog.empty()) return "no Save As dialog";
        const std::string title = run("xdotool getwindowname " + dialog + " 2>/dev/null");
        type_location(dialog, "ctrl+a", name);
        return title;
    }

    // A new show, never saved, once the main window says so.
    void new_show() {
        press(main_window_, "ctrl+n");
        ASSERT_TRUE(wait_until([&] { return run("xdotool getwindowname " + main_window_) == "Tolvane - Unsaved"; }, 30s))
            << "no new show: " << run("xdotool getwindowname " + main_window_);
    }

    window_manager::WindowManager window_manager_;
};

TEST_F(EveryWindowDesk, EveryWindowOpensTenTimesWithNoWebProcessDeathAndTheDeskStillPlays) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();

    // Edit Cue, once for each cue in turn (the keys move the main list's selection: the window
    // covers the list): each replaces the one before, and the last is the tone's cue.
    int left = openings;
    ASSERT_NO_FATAL_FAILURE(ten_times(edit_cue_title, [&] {
        press(main_window_, --left % 2 == 1 ? "Down" : "Up");
        press(main_window_, "ctrl+e");
    }, true));

    // The track's EQ, from the Edit Cue window of the tone's cue, with its track selected.
    press(main_window_, "ctrl+e");
    const std::string edit_window = shown(edit_cue_title);
    ASSERT_FALSE(edit_window.empty()) << "no Edit Cue window";
    ASSERT_TRUE(wait_until([&] { return page_.click(track_row, edit_window, edit_cue_title).has_value(); }, 30s))
        << "no tone track in the Edit Cue window: " << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.element_rect(track_eq_button, edit_window, edit_cue_title).has_value(); },
                           analysis_deadline))
        << "no Track EQ button: " << page_.last_error();
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - EQ - Tone", [&] {
        ASSERT_TRUE(page_.click(track_eq_button, edit_window, edit_cue_title)) << page_.last_error();
    }, false));
    press(edit_window, "Escape");
    ASSERT_TRUE(gone(edit_cue_title));

    // Settings from the gear, each of its tabs each time; a second press replaces it.
    ASSERT_NO_FATAL_FAILURE(ten_times(settings_title, [&] {
        ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error();
    }, true, [&](const std::string& window) {
        const auto tabs = page_.texts(".tab-btn", settings_title);
        EXPECT_GE(tabs.size(), 5u) << page_.last_error();
        for (std::size_t t = 1; t <= tabs.size(); ++t) {
            EXPECT_TRUE(page_.click(".tab-btn:nth-of-type(" + std::to_string(t) + ")", window, settings_title));
            EXPECT_TRUE(wait_until([&] { return page_.texts(".tab-btn.active", settings_title) ==
                                                std::vector<std::string>{tabs[t - 1]}; }, 10s))
                << "tab " << tabs[t - 1];
        }
    }));

    // The View menu's Clock and Cue Text windows (its second and third items).
    ASSERT_NO_FATAL_FAILURE(
        ten_times("Tolvane - Clock", [&] { press(main_window_, "--delay 100 F10 Right Down Down Return"); }, false));
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Cue Text", [&] {
        press(main_window_, "--delay 100 F10 Right Down Down Down Return");
    }, false));

    // The Meters window from the output-volume popup.
    // The popup stays open behind the window, and shows the button again once the window closes.
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Meters", [&] {
        if (page_.rects(meters_button).empty()) {
            ASSERT_TRUE(page_.click(volume_button, main_window_)) << page_.last_error();
        }
        ASSERT_TRUE(wait_until([&] { return !page_.rects(meters_button).empty(); }, 30s)) << "no meters button";
        ASSERT_TRUE(page_.click(meters_button, main_window_)) << page_.last_error();
    }, false));
    ASSERT_TRUE(page_.click(volume_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.rects(meters_button).empty(); }, 30s)) << "the popup stayed open";

    // The File menu's windows, counted from its bottom: Batch Edit Cues, Import Cues (after its
    // file dialog) and Send Project.
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Batch Edit Cues", [&] {
        press(main_window_, "--delay 100 F10 Up Up Up Up Return");
    }, false));
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Import cues from other.tvproject", [&] {
        ASSERT_NO_FATAL_FAILURE(choose_file([&] { press(main_window_, "--delay 100 F10 Up Up Up Up Up Return"); },
                                            root_ / "other" / "other.tvproject"));
    }, false));
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Send Project", [&] {
        press(main_window_, "--delay 100 F10 Up Up Up Up Up Up Up Return");
    }, false));

    // Add Multitrack Cue from the top bar, after its file dialog.
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Add Multitrack Cue", [&] {
        ASSERT_NO_FATAL_FAILURE(
            choose_file([&] { ASSERT_TRUE(page_.click(multitrack_button, main_window_)) << page_.last_error(); },
                        wav_path()));
    }, false));

    // Edit cue text with Ctrl+T: each replaces the one before.
    ASSERT_NO_FATAL_FAILURE(ten_times("Tolvane - Edit cue text", [&] { press(main_window_, "ctrl+t"); }, true));

    EXPECT_TRUE(alive()) << "the desk died";
    EXPECT_EQ(web_process_deaths(root_), "") << "the desk's web content process died";
    EXPECT_EQ(criticals_in(read_file(stderr_path())), "") << "GLib or GTK criticals on the desk's standard error";
    EXPECT_EQ(count_of(read_file(stderr_path()), "dconf"), 0u) << "the file dialogs' settings backend complained";
    EXPECT_EQ(count_of(desk_log(root_ / "config/welund/player/config"), "PANIC"), 0u);

    // And the show still plays.
    press(main_window_, "Escape");
    EXPECT_TRUE(press_space_until(main_window_, [&] { return listen(sink_, 200ms).rms > 0.03; }))
        << "the tone was never heard";
}

// Secondary windows destroyed from outside (`xdotool windowclose`: XDestroyWindow from another
// client, as a confused or crashing window manager leaves them) while two cues play, fourteen
// in each of four rounds: each counts as closed (one line in the log) and opens afresh, the desk
// lives, the sink's monitor (recorded throughout) never falls silent, and GLib, GTK and GDK say
// nothing critical. A window destroyed while the desk still drew into it used to end the desk at
// GDK's X error (BadDrawable on CreatePixmap), the show with it.
TEST_F(EveryWindowDesk, WindowsDestroyedFromOutsideWhileTwoCuesPlayLeaveTheDeskAndTheSoundGoing) {
    const fs::path low = root_ / "show" / "audio" / "low.wav";
    ASSERT_TRUE(write_tone(low, 440, 30, 2));
    const std::string low_track =
        audio_xml({.id = "trk-low", .name = "Low", .path = low.string(), .relpath = "audio/low.wav"});
    std::ofstream(show_path()) << project_xml(main_output_xml(),
                                              cue_xml("cue-one", "Tone cue", 1, tone_track_xml(), "", true) +
                                                  cue_xml("cue-two", "Second cue", 2, low_track, "", true),
                                              "out-1");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
    const auto plays = [&](double hz) { return [this, hz] { return tone_level_db(capture(sink_, 200ms), hz) > -30; }; };
    ASSERT_TRUE(press_space_until(main_window_, plays(1000))) << "the first cue never sounded";
    press(main_window_, "Down");
    ASSERT_TRUE(press_space_until(main_window_, plays(440))) << "the second cue never sounded";
    ASSERT_TRUE(plays(1000)()) << "the first cue stopped as the second began";

    // The sink's monitor, recorded until the rounds are over.
    const fs::path recording = root_ / "monitor.f32";
    const pid_t recorder = spawn_program("/bin/sh", {"-c", "exec parec --device=" + sink_ +
                                                               ".monitor --format=float32le --rate=48000 --channels=2 "
                                                               "--latency-msec=20 >" + recording.string() + " 2>/dev/null"});
    ASSERT_NE(recorder, 0) << "no recorder";

    struct Opening {
        std::string title;
        std::function<void()> open;
    };
    // Settings first: its button is clicked on the main window, which the others cover when no
    // window manager places them.
    const Opening windows[] = {
        {settings_title, [&] { ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error(); }},
        {edit_cue_title, [&] { press(main_window_, "ctrl+e"); }},
        {"Tolvane - Edit cue text", [&] { press(main_window_, "ctrl+t"); }},
        {"Tolvane - Clock", [&] { press(main_window_, "--delay 100 F10 Right Down Down Return"); }},
        {"Tolvane - Cue Text", [&] { press(main_window_, "--delay 100 F10 Right Down Down Down Return"); }},
        {"Tolvane - Batch Edit Cues", [&] { press(main_window_, "--delay 100 F10 Up Up Up Up Return"); }},
        {"Tolvane - Send Project", [&] { press(main_window_, "--delay 100 F10 Up Up Up Up Up Up Up Return"); }},
    };
    // Each round destroys half the windows as soon as they show, while their pages are still
    // being built and drawn, and the other half together once all are open.
    constexpr int rounds = 4;
    std::size_t destroyed = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string destroy;
        for (std::size_t w = 0; w < std::size(windows); ++w) {
            windows[w].open();
            const std::string id = shown(windows[w].title);
            ASSERT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
            ASSERT_FALSE(id.empty()) << "no " << windows[w].title << " window";
            const std::string close = "xdotool windowclose " + id + " 2>/dev/null; ";
            ++destroyed;
            if ((w + round) % 2 == 0)
                (void)run(close);
            else
                destroy += close;
        }
        (void)run(destroy);
        for (const auto& window : windows) EXPECT_TRUE(gone(window.title)) << window.title << " stayed";
        ASSERT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
        // The Meters window, from the output-volume popup, draws its moving meters all the time:
        // destroyed as it shows, again and again. The popup stays open behind it, and is closed
        // at the end so that the next round's keys reach the main window.
        ASSERT_TRUE(page_.click(volume_button, main_window_)) << page_.last_error();
        for (int again = 0; again < 7; ++again) {
            ASSERT_TRUE(wait_until([&] { return !page_.rects(meters_button).empty(); }, 30s)) << "no meters button";
            ASSERT_TRUE(page_.click(meters_button, main_window_)) << page_.last_error();
            const std::string id = shown("Tolvane - Meters");
            ASSERT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
            ASSERT_FALSE(id.empty()) << "no fresh Meters window";
            (void)run("xdotool windowclose " + id + " 2>/dev/null");
            ++destroyed;
            ASSERT_TRUE(gone("Tolvane - Meters")) << "the Meters window stayed";
        }
        ASSERT_TRUE(page_.click(volume_button, main_window_)) << page_.last_error();
        ASSERT_TRUE(wait_until([&] { return page_.rects(meters_button).empty(); }, 30s)) << "the popup stayed open";
    }
    std::this_thread::sleep_for(1s);  // a desk that dies of the last round has gone silent by now
    ::kill(recorder, SIGTERM);
    ::waitpid(recorder, nullptr, 0);

    EXPECT_TRUE(alive()) << "the desk died\n" << read_file(stderr_path());
    EXPECT_EQ(criticals_in(read_file(stderr_path())), "") << "GLib or GTK criticals on the desk's standard error";
    EXPECT_EQ(count_of(desk_log(root_ / "config/welund/player/config"), "was destroyed from outside: it is closed"),
              destroyed);
    // The two tones together never fall quiet for long: the longest stretch of 10 ms blocks each
    // below a tenth of their level, past the recorder's first half second. A loaded machine may
    // underrun for a few blocks now and then; a desk that died stays silent to the end.
    const std::string bytes = read_file(recording);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    constexpr std::size_t block = 480;  // frames
    std::size_t quiet = 0, longest = 0, blocks = 0;
    for (std::size_t at = 2 * 24000; at + 2 * block <= samples.size(); at += 2 * block, ++blocks) {
        double sum = 0;
        for (std::size_t i = 0; i < 2 * block; i += 2) sum += double(samples[at + i]) * samples[at + i];
        quiet = std::sqrt(sum / block) < 0.025 ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    std::printf("[ sound ] %.1f s recorded, longest quiet stretch %zu ms\n", blocks / 100.0, longest * 10);
    EXPECT_GT(blocks, 1000u) << "the recording is too short";
    EXPECT_LT(longest * 10, 500u) << "the sink fell silent";
}

// The first Save As of a new show opens in the user's documents folder, not in the folder the desk
// was started from, and later ones where the last was saved; the dialog is titled as the desk's
// windows are, and opening it puts nothing on the desk's standard error.
TEST_F(EveryWindowDesk, SaveAsOfANewShowOpensInTheDocumentsThenTheLastFolderUsed) {
    const fs::path documents = root_ / "documents";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(documents);
    fs::create_directories(elsewhere);
    std::ofstream(root_ / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
    // A show without audio: nothing to analyse, so it stays unchanged and a new show asks nothing.
    std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-two", "Second cue", 2, ""), "out-1");
    main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Second cue"}, pid_, stderr_path());
    ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();

    ASSERT_NO_FATAL_FAILURE(new_show());
    EXPECT_EQ(save_as("first.tvproject"), "Tolvane - Save Project As");
    EXPECT_TRUE(wait_until([&] { return fs::exists(documents / "first.tvproject"); }, 30s))
        << "not saved in the documents folder; the desk's folder holds: "
        << (fs::exists(fs::current_path() / "first.tvproject") ? "first.tvproject" : "nothing of it");

    ASSERT_NO_FATAL_FAILURE(new_show());
    (void)save_as((elsewhere / "second.tvproject").string());
    ASSERT_TRUE(wait_until([&] { return fs::exists(elsewhere / "second.tvproject"); }, 30s)) << "a typed path not saved";
    ASSERT_NO_FATAL_FAILURE(new_show());
    (void)save_as("third.tvproject");
    EXPECT_TRUE(wait_until([&] { return fs::exists(elsewhere / "third.tvproject"); }, 30s))
        << "not saved in the last folder used";

    EXPECT_EQ(read_file(stderr_path()).find("dconf"), std::string::npos) << read_file(stderr_path());
    EXPECT_TRUE(alive()) << "the desk died";
}

}  // namespace
}  // namespace process_test_support::every_window_e2e_test
