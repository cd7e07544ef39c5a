// The Add Multitrack Cue window on a private X display, opened by its opener for one 8-channel
// recording over a show with four outputs: its title and size, the form over the eight channel
// rows over the footer, and the split switched on without a click. Photographed in both themes
// (/tmp/multitrack-{light,dark}.png, and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/blocking_pool.hpp"
#include "support/page_waits.hpp"
#include "support/small_show.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/multitrack/open_multitrack_window.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace multitrack_window_test {

namespace {

using namespace window_harness;
using small_show::named;
namespace fs = std::filesystem;

// Emits the low `bytes` bytes of v, least significant first, as WAV header fields need: le(48000,
// 4) gives 80 BB 00 00 in hex, since 48000 is 0xBB80. Higher bytes are dropped silently, so the
// value has to fit the width asked for.
std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// One second of silence in 8 channels, 16-bit, 48 kHz.
void write_recording(const fs::path& path) {
    // 48000 frames of 8 samples at 2 bytes each make 768000 bytes. The RIFF size adds the 36
    // header bytes that follow it, giving 768036; the byte rate is 48000 * 16 because one frame
    // takes 16 bytes.
    const std::uint64_t data = 48000ull * 8 * 2;
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le(36 + data, 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2) << le(8, 2) << le(48000, 4)
        << le(48000 * 16, 4) << le(16, 2) << le(16, 2) << "data" << le(data, 4) << std::string(data, '\0');
}

// The process id in the directory name keeps runs at the same time apart. The path is fixed once
// at start-up, so the test that writes the file and the coroutine that opens it agree on it.
const fs::path recording = fs::temp_directory_path() / ("multitrack-window-" + std::to_string(::getpid())) /
                           "Gig 2026-05-01 Band.wav";

// Answers null until form, list and footer all exist, which lets the caller poll it. Each
// rectangle is [left, top, width, height], so index 1 is the top edge and index 3 the height.
constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const form = document.querySelector('.form-grid');
const list = document.querySelector('.pick-list');
const footer = document.querySelector('.bottom-bar');
if (!form || !list || !footer) return null;
return {inner: [window.innerWidth, window.innerHeight], form: rect(form), list: rect(list), footer: rect(footer),
        rows: [...document.querySelectorAll('.pick-list .cue-row > .label.fill')].map(e => e.textContent),
        labels: [...document.querySelectorAll('.form-grid > .label')].map(e => e.textContent),
        split: document.querySelector('.form-grid button.toggled') !== null,
        summary: document.querySelector('.footer-summary').textContent,
        submit: document.querySelector('.alert-button-submit button').textContent};
)js";

// Hands the test's pool to drive, whose signature has no room for it. It points at a local of the
// test body and is set only around the run.
runtime::BlockingPool* pool = nullptr;

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    // Installed before the window is opened, so that blocking work started by the opening already
    // finds a pool.
    runtime::UiExecutor::current().set_blocking_pool(pool);
    const auto desk = co_await window_harness::desk(shell);
    std::vector<fs::path> files{recording};
    co_await tolvane::ui::windows::multitrack::open_multitrack_window(&store, desk.windows, std::move(files), std::nullopt,
                                                                      false);
    auto window = co_await window_harness::shown(shell, store.peek().multitrack_window.lock(), 30s);
    if (!window) co_return;
    EXPECT_EQ(window->webview().title(), "Tolvane - Add Multitrack Cue");
    // Waits for all eight rows and a list with some height, as edges measured earlier could be
    // those of a half-built page. The is_object test comes first because indexing a const null
    // json throws.
    json g = co_await ask_until(window, layout_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 8 && v["list"][3].get<double>() > 0;
    });
    // A failed layout is recorded without returning, so the photographs are still taken and the
    // shell is still stopped.
    EXPECT_TRUE(g.is_object()) << g.dump();
    const std::string x_window = co_await window_harness::x_window("Add Multitrack Cue");
    if (g.is_object()) {
        EXPECT_EQ(g["inner"], json::parse("[720, 520]"));
        EXPECT_EQ(g["rows"], json::parse(R"(["Ch 01","Ch 02","Ch 03","Ch 04","Ch 05","Ch 06","Ch 07","Ch 08"])"));
        EXPECT_EQ(g["labels"], json::parse(R"(["Name", "Track Volume", "Channels", "All Outputs", "In Order From"])"));
        EXPECT_TRUE(g["split"].get<bool>()) << "eight channels split without a click";
        EXPECT_EQ(g["summary"], "8 channels \u2192 new cue");
        EXPECT_EQ(g["submit"], "Add cue");
        // Top plus height is the form's bottom edge; one pixel of slack absorbs fractional layout.
        EXPECT_LE(g["form"][1].get<double>() + g["form"][3].get<double>(), g["list"][1].get<double>() + 1)
            << "the form over the list";
        EXPECT_GE(g["footer"][1].get<double>(), g["list"][1].get<double>() + g["list"][3].get<double>() - 1)
            << "the footer under the list";
        EXPECT_LE(g["footer"][1].get<double>() + g["footer"][3].get<double>(), 520.5) << "the footer in the window";
    }
    (void)co_await run_program(webview_shell::testing::pointer_to(x_window, 710, 510));
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "multitrack-");
        co_await window_harness::photograph(x_window, std::string("multitrack-") + theme + ".png");
    }
    // Lets go of this coroutine's hold on the window before the shell is stopped.
    window.reset();
    window_harness::stop(shell);
}

TEST(MultitrackWindow, EightChannelRowsBetweenTheFormAndTheFooter) {
    watchdog::start(150);
    // The directory has to come first, since an ofstream does not create missing parents.
    fs::create_directories(recording.parent_path());
    write_recording(recording);
    runtime::BlockingPool blocking{2};
    pool = &blocking;
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.project().update([](engine::project::Project& p) {
        p.outputs = {named<engine::Output>("o-main", "Main L/R"), named<engine::Output>("o-kick", "Kick"),
                     named<engine::Output>("o-snare", "Snare"), named<engine::Output>("o-vox", "Lead Vox")};
        p.settings.defaultoutput = "o-main";
    });
    EXPECT_EQ(window_harness::run(store, "tolvane-multitrack-window", {1280, 800}, drive), 0);
    // Cleared before `blocking` leaves scope, so the global never dangles.
    pool = nullptr;
    fs::remove_all(recording.parent_path());
}

}  // namespace

}  // namespace multitrack_window_test
