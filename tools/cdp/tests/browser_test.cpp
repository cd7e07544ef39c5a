// The client against a real headless browser and a page served from 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cdp/browser.hpp"
#include "static_server.hpp"

namespace {

namespace fs = std::filesystem;
using cdp::Browser;
using cdp::Json;
using cdp::Millis;
using namespace std::chrono_literals;

// The dragover handler has to cancel its event, or the browser would not accept the div as a drop
// target and no drop event would follow. The timer sets window.later before it logs, both in one
// callback.
constexpr std::string_view page = R"(<!DOCTYPE html>
<html><head><title>Fixture</title><meta name="viewport" content="width=device-width"></head>
<body style="margin:0">
<div id="drop" style="width:300px;height:200px;background:#ccc">drop here</div>
<input id="picker" type="file" multiple>
<script>
window.dropped = null;
window.picked = null;
window.touched = 0;
const drop = document.getElementById('drop');
drop.addEventListener('dragover', e => e.preventDefault());
drop.addEventListener('drop', e => {
  e.preventDefault();
  window.dropped = Array.from(e.dataTransfer.files).map(f => f.name + ':' + f.size);
  const entry = e.dataTransfer.items[0]?.webkitGetAsEntry();
  if (entry?.isDirectory)
    entry.createReader().readEntries(entries => { window.folder = [entry.name, ...entries.map(x => x.name).sort()]; });
});
drop.addEventListener('touchstart', () => { window.touched += 1; });
document.getElementById('picker').addEventListener('change', e => {
  window.picked = Array.from(e.target.files).map(f => f.name);
});
setTimeout(() => { window.later = 'ready'; console.log('loaded', 42); }, 150);
</script>
</body></html>
)";

// Each test gets its own server and browser. The browser is optional because it exists only once
// SetUp has launched it, and because a test may end it early with reset(). Members go in reverse
// order, so the browser is gone before the server stops.
class BrowserClient : public testing::Test {
protected:
    void SetUp() override {
        auto launched = Browser::launch();
        ASSERT_TRUE(launched) << launched.error();
        browser_.emplace(std::move(*launched));
        // A fatal failure in SetUp keeps the test body from running, which is why the tests
        // dereference browser_ without checking it.
        auto loaded = browser_->navigate(server_.url("/index.html"), 20s);
        ASSERT_TRUE(loaded) << loaded.error() << "\n" << browser_->log_tail();
    }
    // The process id in the folder name keeps test processes running side by side out of each
    // other's files. The folder is made on first use; the file itself is left to the caller.
    fs::path scratch(const std::string& name) {
        const fs::path folder = fs::temp_directory_path() / ("cdp-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder / name;
    }
    // Removing a folder that was never created is no error, so tests that never call scratch pass
    // through here too.
    void TearDown() override { fs::remove_all(fs::temp_directory_path() / ("cdp-test-" + std::to_string(::getpid()))); }

    cdp_test::StaticServer server_{{{"/index.html", {"text/html", std::string(page)}}}};
    std::optional<Browser> browser_;
};

TEST_F(BrowserClient, EvaluatesAwaitsAndHearsThePage) {
    Browser& b = *browser_;
    EXPECT_EQ(b.evaluate("document.title"), Json("Fixture"));
    // The promise resolves after 10 ms, so getting {"n": 42} back shows that evaluate waited for
    // the result.
    EXPECT_EQ(b.evaluate("new Promise(r => setTimeout(() => r({n: 6 * 7}), 10))"), Json({{"n", 42}}));
    EXPECT_EQ(b.evaluate("undefined"), Json(nullptr));
    const auto thrown = b.evaluate("(() => { throw new Error('boom here'); })()");
    ASSERT_FALSE(thrown);
    EXPECT_NE(thrown.error().find("boom here"), std::string::npos) << thrown.error();
    const auto unknown = b.call("Page.noSuchCommand");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().find("Page.noSuchCommand"), std::string::npos);

    // A value the page sets later is waited for; the console line it logs arrives
    // as an event.
    EXPECT_EQ(b.wait_until("window.later", 10s), Json("ready"));
    // The page logs in the same callback that sets window.later, so this event may have arrived
    // while wait_until was still asking. It must be found even then.
    const auto logged = b.wait_event("Runtime.consoleAPICalled", 10s, [](const Json& p) { return p["type"] == "log"; });
    ASSERT_TRUE(logged) << logged.error();
    EXPECT_EQ((*logged)["args"][0]["value"], "loaded");
    EXPECT_EQ((*logged)["args"][1]["value"], 42);

    // Long enough for more than one evaluation on a loaded machine, so the error names a value
    // the page gave rather than an evaluation cut short by the deadline.
    const auto never = b.wait_until("window.never === true", 2s);
    ASSERT_FALSE(never);
    EXPECT_NE(never.error().find("last: false"), std::string::npos) << never.error();

    // A reload runs the page again from the start.
    ASSERT_TRUE(b.evaluate("window.later = 'changed'"));
    ASSERT_TRUE(b.reload(20s));
    EXPECT_EQ(b.evaluate("window.later ?? 'gone'"), Json("gone"));
}

TEST_F(BrowserClient, DroppedAndPickedFilesReachThePage) {
    Browser& b = *browser_;
    const fs::path file = scratch("take one.wav");
    // The temporary stream closes at the end of this statement, so all five bytes are on disk
    // before the drop; the page then reports "take one.wav:5".
    std::ofstream(file) << "12345";
    const auto target = b.centre_of("#drop");
    ASSERT_TRUE(target) << target.error();
    ASSERT_TRUE(b.drop_files(*target, {file.string()}));
    EXPECT_EQ(b.wait_until("window.dropped", 10s), Json({"take one.wav:5"}));

    ASSERT_TRUE(b.set_file_input("#picker", {file.string()}));
    EXPECT_EQ(b.wait_until("window.picked", 10s), Json({"take one.wav"}));
    const auto missing = b.set_file_input("#nothing", {file.string()});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("#nothing"), std::string::npos);
    EXPECT_FALSE(b.centre_of("#nothing"));
}

TEST_F(BrowserClient, EmulatesATouchPhoneAndWritesAScreenshot) {
    Browser& b = *browser_;
    ASSERT_TRUE(b.emulate_device(390, 844, 3, true));
    // innerWidth counts CSS pixels, so the scale of 3 does not show: 390, not 1170. The page's
    // viewport tag makes the layout follow the device width.
    const auto seen = b.evaluate("[innerWidth, innerHeight, matchMedia('(pointer: coarse)').matches]");
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, Json({390, 844, true}));
    // The div is 300 by 200 at the page's origin, so this point is its centre.
    ASSERT_TRUE(b.tap({150, 100}));
    EXPECT_EQ(b.wait_until("window.touched", 5s), Json(1));

    const fs::path png = scratch("shot.png");
    ASSERT_TRUE(b.screenshot(png));
    std::ifstream in(png, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // A file shorter than eight bytes leaves zero bytes in head, and the comparison with the PNG
    // signature fails.
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(fs::file_size(png), 1000u);
}

// A stopped browser times a command out; a killed one fails every call at once;
// the Browser then still goes cleanly, reaping the process and removing its
// profile.
TEST_F(BrowserClient, AHungOrKilledBrowserGivesErrorsNotHangs) {
    // Both values are copied now because they are still needed after browser_ has been reset.
    const pid_t pid = browser_->pid();
    const fs::path profile = browser_->profile_dir();
    ASSERT_TRUE(fs::exists(profile));

    // A negative pid signals the whole process group. Stopped processes keep their connection
    // open, so only the 300 ms limit can end the call.
    ASSERT_EQ(::kill(-pid, SIGSTOP), 0);
    const auto stalled = browser_->call("Runtime.evaluate", {{"expression", "1"}}, 300ms);
    ::kill(-pid, SIGCONT);
    // The group is resumed before this check, so a failed assertion does not leave it stopped for
    // the teardown.
    ASSERT_FALSE(stalled);
    EXPECT_NE(stalled.error().find("no answer within 300 ms"), std::string::npos) << stalled.error();

    ASSERT_EQ(::kill(-pid, SIGKILL), 0);
    // The expression never becomes true, so only the lost connection can end this wait before its
    // 60 s are up.
    const auto dead = browser_->wait_until("false", 60s);
    ASSERT_FALSE(dead);
    EXPECT_NE(dead.error().find("connection ended"), std::string::npos) << dead.error();
    EXPECT_FALSE(browser_->evaluate("1"));
    EXPECT_FALSE(browser_->navigate(server_.url("/index.html"), 60s));

    browser_.reset();
    EXPECT_FALSE(fs::exists(profile));
    // Signal 0 only tests whether the pid exists. An unreaped zombie would still count as
    // existing, so -1 shows that the browser was reaped as well as killed.
    EXPECT_EQ(::kill(pid, 0), -1);
}

// A test process that dies without its destructors (a crash, a time limit) takes its browser along.
TEST(BrowserLaunch, TheBrowserEndsWithTheProcessThatStartedIt) {
    // The pipe carries the browser's pid from the forked child, which leaves through _exit and so
    // runs no destructor, to this process.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        auto launched = Browser::launch();
        // A failed launch sends 0, which the parent's check for a positive pid turns into a test
        // failure.
        const pid_t browser = launched ? launched->pid() : 0;
        (void)!::write(channel[1], &browser, sizeof browser);
        ::_exit(0);
    }
    ::close(channel[1]);
    pid_t browser = 0;
    // The parent closes its own write end first; left open, it would keep this read waiting
    // forever if the child died without writing.
    ASSERT_EQ(::read(channel[0], &browser, sizeof browser), static_cast<ssize_t>(sizeof browser));
    ::close(channel[0]);
    ::waitpid(tester, nullptr, 0);
    ASSERT_GT(browser, 0);
    // Gone, or a zombie of a parent that does not reap.
    const auto ended = [&] {
        // The third field is the state: "4711 (chrome) Z" gives Z. If the process is gone the file
        // does not open, the extraction fails and that counts as ended.
        std::ifstream stat("/proc/" + std::to_string(browser) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!ended() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ended()) << "browser " << browser << " outlived its tester";
    if (!ended()) ::kill(-browser, SIGKILL);
}

TEST(BrowserLaunch, AMissingProgramIsAnError) {
    cdp::LaunchOptions options;
    options.program = "/nonexistent/chromium";
    const auto launched = Browser::launch(options);
    ASSERT_FALSE(launched);
    EXPECT_NE(launched.error().find("/nonexistent/chromium"), std::string::npos) << launched.error();
}

TEST(Base64, DecodesAndRefuses) {
    // "Zg==" holds 12 bits, 011001 100000: the first eight are 'f' and the last four are padding.
    // Line breaks are skipped. A foreign character, excess padding, data after padding or a lone
    // character, whose 6 bits make no byte, is refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9v\nYmFy", "foobar"},
        {"Zm9v!", std::nullopt},
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"Z", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto decoded = cdp::decode_base64(text);
        EXPECT_EQ(decoded.has_value(), expected.has_value()) << text;
        if (decoded && expected) {
            EXPECT_EQ(*decoded, *expected) << text;
        }
    }
}

}  // namespace
