/*
 * Checks how the main window is brought forward, how page focus reaches the store and what native
 * window events log or open. Two scripted doubles stand in for the outside: a native window that
 * records what it is told to do, and a page that hands back queued strings. The table tests call
 * one function per row and compare what was recorded. The fixture tests spawn a coroutine in the
 * fixture's scope and pump it with run_until until a recorded effect or a flag shows it has got
 * far enough, so the checks must come after that wait.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lifecycle_harness.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/focus.hpp"

using namespace lifecycle_test;
namespace main_window = tolvane::ui::windows::main;

namespace {

// Records restore and present in call order; the queries leave no trace. The list is held by
// reference, so it must outlive the window.
class ScriptedNativeWindow final : public main_window::MainWindowNative {
public:
    bool is_visible() override { return visible; }
    bool is_minimised() override { return minimised; }
    void restore() override {
        calls.push_back("restore");
        // Later queries see a restored window, so a second request to come forward expects present
        // without another restore.
        minimised = false;
    }
    bool is_foreground() override { return foreground; }
    void present() override { calls.push_back("present"); }

    bool visible = true;
    bool minimised = false;
    bool foreground = false;
    std::vector<std::string>& calls;
    explicit ScriptedNativeWindow(std::vector<std::string>& log) : calls(log) {}
};

TEST(Focus, BringingToTheFrontTable) {
    struct Case {
        const char* name;
        bool visible, minimised, foreground;
        std::vector<std::string> calls;
    };
    // Being hidden wins over being minimised: the last row sets both and expects no call, not even
    // restore.
    const Case cases[] = {
        {"behind another window", true, false, false, {"present"}},
        {"minimised", true, true, false, {"restore", "present"}},
        {"already in front", true, false, true, {}},
        {"hidden", false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        ScriptedNativeWindow window(calls);
        window.visible = c.visible;
        window.minimised = c.minimised;
        window.foreground = c.foreground;
        main_window::focus_main_window(window);
        EXPECT_EQ(calls, c.calls);
    }
}

using FocusTasks = Lifecycle;

TEST_F(FocusTasks, HandedOverLaunchesComeForwardAndOpenInOrder) {
    std::vector<std::string> calls;
    auto window = std::make_shared<ScriptedNativeWindow>(calls);
    window->minimised = true;
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<std::optional<std::string>>();
    // The receiver moves into the task while the sender stays here, so the channel stays open for
    // the later message.
    spawn_in_scope(main_window::bring_main_window_to_front(std::move(receiver), window,
                                                           [&](fs::path path) { calls.push_back("open " + path.string()); }));
    // A message without a path just brings the window forward: restore and present. Each path then
    // adds present and open, so the wait below is for 2 + 2 + 2 = 6 calls.
    sender.send(std::nullopt);
    sender.send(std::string("/shows/a.tvproject"));
    sender.send(std::string("/shows/b.tvproject"));
    run_until([&] { return calls.size() >= 6; });
    EXPECT_EQ(calls, (std::vector<std::string>{"restore", "present", "present", "open /shows/a.tvproject", "present",
                                               "open /shows/b.tvproject"}));
    // Hidden: nothing comes forward, the project still opens.
    calls.clear();
    // The task shares this window, so the change reaches it while it is running.
    window->visible = false;
    sender.send(std::string("/shows/c.tvproject"));
    run_until([&] { return !calls.empty(); });
    EXPECT_EQ(calls, (std::vector<std::string>{"open /shows/c.tvproject"}));
}

// The page's side of the focus script: values handed back one at a time.
class ScriptedPage final : public reactive::Evaluator {
public:
    core::expected<void, reactive::EvalError> send(std::string) override { return {}; }
    runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
        // An empty queue answers with an error instead of suspending, so reading too far cannot
        // leave a task waiting here.
        if (values.empty()) co_return core::unexpected(reactive::EvalError{reactive::EvalError::Kind::recv, "page gone"});
        std::string value = values.front();
        values.pop_front();
        co_return value;
    }
    runtime::Task<core::expected<std::string, reactive::EvalError>> join() override { co_return std::string("null"); }
    std::deque<std::string> values;
};

TEST_F(FocusTasks, PageFocusReportsFollowIntoTheStoreUntilSomethingElseArrives) {
    test_support::RecordedLog log;
    EXPECT_TRUE(h_.store->peek().main_window_focused) << "focused until the page says otherwise";
    auto page = std::make_shared<ScriptedPage>();
    // The second value shows that surrounding whitespace is accepted. The quoted word is no
    // boolean and ends the tracking after four reads, which leaves the final "true" in the queue
    // as proof.
    page->values = {"false", " true\n", "false", "\"yes\"", "true"};
    bool done = false;
    // Everything comes in as parameters, which the coroutine frame keeps, rather than as captures,
    // which would live in the lambda object. The flag behind the pointer must outlive the task.
    auto track = [](AppStore& store, std::shared_ptr<reactive::Evaluator> p, bool* d) -> runtime::Task<void> {
        co_await main_window::track_webview_focus(store, std::move(p));
        *d = true;
    };
    spawn_in_scope(track(*h_.store, page, &done));
    ASSERT_TRUE(run_until([&] { return done; }));
    EXPECT_FALSE(h_.store->peek().main_window_focused) << "the last boolean before the stray value";
    EXPECT_EQ(page->values.size(), 1u) << "nothing is read after a value that is not a boolean";
    std::vector<std::string> reported;
    for (const auto& line : log->lines()) {
        // Lines with other texts are skipped, so this counts focus reports alone: one per boolean,
        // none for the stray value.
        if (line.text != "main window: webview focus") continue;
        ASSERT_EQ(line.fields.size(), 1u);
        EXPECT_EQ(line.fields[0].name, "focused");
        reported.push_back(line.fields[0].value);
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"false", "true", "false"}));
    // The script is searched as text and not run; the values above came from the scripted page.
    EXPECT_NE(main_window::webview_focus_script.find("document.hasFocus()"), std::string_view::npos);
    EXPECT_NE(main_window::webview_focus_script.find("2000"), std::string_view::npos);
}

TEST(Focus, NativeEventsTable) {
    struct Case {
        const char* name;
        main_window::NativeWindowEvent event;
        std::string logged;  // "" for nothing
        std::string field;   // the `focused` field, if any
        std::vector<std::string> opened;
    };
    // In the last row the https address is dropped and %20 becomes a space, so three addresses
    // give two paths and no log line.
    const Case cases[] = {
        {"focus gained", main_window::NativeFocusChanged{true}, "main window: native focus", "true", {}},
        {"focus lost", main_window::NativeFocusChanged{false}, "main window: native focus", "false", {}},
        {"suspended", main_window::AppSuspended{}, "app suspended (background or locked)", "", {}},
        {"resumed", main_window::AppResumed{}, "app resumed", "", {}},
        {"files to open", main_window::OpenUrlsRequested{{"file:///shows/a.tvproject", "https://example.org/x.tvproject",
                                                          "file:///shows/with%20space.tvproject"}},
         "", "", {"/shows/a.tvproject", "/shows/with space.tvproject"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log and list per row keep one event's output from counting towards the next.
        test_support::RecordedLog log;
        std::vector<std::string> opened;
        main_window::handle_window_focus(c.event, [&](fs::path path) { opened.push_back(path.string()); });
        const auto lines = log->lines();
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // The size is asserted before indexing; a failure here leaves the whole test, so later
            // rows do not run.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, core::log::Level::Info);
            EXPECT_EQ(lines[0].target, "Tolvane::ui::windows::main");
            EXPECT_EQ(lines[0].text, c.logged);
            if (c.field.empty()) {
                EXPECT_TRUE(lines[0].fields.empty());
            } else {
                ASSERT_EQ(lines[0].fields.size(), 1u);
                EXPECT_EQ(lines[0].fields[0].name, "focused");
                EXPECT_EQ(lines[0].fields[0].value, c.field);
            }
        }
        // Checked for every row, so focus, suspend and resume events must also open nothing.
        EXPECT_EQ(opened, c.opened);
    }
}

}  // namespace
