// The Clock window's root on a TestRenderer: its readout under the container that carries the
// source count, kept above other windows, shown without taking the focus, and its keys (the
// window's alert first, then the main window's Ctrl+N and Ctrl+O, then Escape closes it). The
// shared frame of the display windows is checked here once; the other windows' tests check only
// what differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/windows/clock/clock_window.hpp"

#include "display_window_harness.hpp"

namespace {

using namespace display_window_test;
using namespace std::chrono_literals;
using tolvane::engine::TimecodeSource;
using tolvane::ui::windows::StoreWindowProps;
using tolvane::ui::windows::clock::clock_window;

struct ClockWindow : DisplayWindowTest {
    void mount_clock() { mount(reactive::component(clock_window, StoreWindowProps{store.get()})); }
    // Replaces the whole list, so 1 after 5 leaves one source and 0 leaves none. It ends with a
    // render, so a window must be mounted first: `r` is empty until then.
    void set_sources(std::size_t count) {
        std::vector<TimecodeSource> sources;
        for (std::size_t i = 0; i < count; ++i)
            sources.push_back(TimecodeSource{.id = "tc" + std::to_string(i), .name = "TC " + std::to_string(i)});
        store->project().field(&tolvane::engine::project::Project::timecodes, state::project_timecodes_step)
            .write(std::move(sources));
        render();
    }
    // Gives a placeholder text where the container or its style is missing, so a comparison fails
    // with a readable value and no null pointer is followed.
    std::string container_style() {
        const auto* node = r->dom().query(".clock-window");
        const std::string* style = node ? node->attribute("style") : nullptr;
        return style ? *style : "(no container)";
    }
};

TEST_F(ClockWindow, TheContainerCountsTheSourcesAndHoldsTheReadout) {
    mount_clock();
    EXPECT_EQ(container_style(), "--tc-count: 0");
    EXPECT_NE(r->html_of(".clock-window").find("class=\"clock-window full overflow-hidden\""), std::string::npos);
    EXPECT_NE(r->dom().query(".text-auto-size"), nullptr) << "the time of day";
    EXPECT_EQ(r->dom().query(".clock-timecodes"), nullptr) << "no sources, no timecode block";

    set_sources(5);
    EXPECT_EQ(container_style(), "--tc-count: 5");
    EXPECT_EQ(r->dom().query_all(".clock-timecode").size(), 5u);

    // Going down from 5 to 1 shows that the blocks of removed sources leave the page too.
    set_sources(1);
    EXPECT_EQ(container_style(), "--tc-count: 1");
    EXPECT_EQ(r->dom().query_all(".clock-timecode").size(), 1u);
}

TEST_F(ClockWindow, StaysAboveOtherWindowsAndIsShownWithoutTakingTheFocus) {
    mount_clock();
    EXPECT_EQ(webview->keep_above, std::vector<bool>{true});
    // The page never reports its styles: shown after 1.5 s anyway, and not brought forward.
    EXPECT_FALSE(webview->visible);
    r->advance(1600ms);
    EXPECT_TRUE(webview->visible);
    EXPECT_EQ(webview->presented, 0);
    // Renders and ticks never ask again.
    set_sources(2);
    // The whole record is compared, so a second request would fail here even if it asked for true
    // again.
    r->advance(3s);
    EXPECT_EQ(webview->keep_above, std::vector<bool>{true});
}

TEST_F(ClockWindow, KeysGoToTheAlertThenTheMainWindowThenEscapeClosesTheWindow) {
    // What one row plays and what must follow: `alert_reply` is empty where the alert gives no
    // answer, and an empty `main_window` means that no request may reach the main window.
    struct Case {
        const char* name;
        bool alert_open;
        const char* message;
        std::optional<state::AlertChoice> alert_reply;
        bool window_closed;
        std::vector<std::string> main_window;
    };
    // Ctrl+N with an alert expects no answer, no close and no request: an open alert holds back
    // even a key that doesn't answer it.
    const Case cases[] = {
        {"Escape", false, R"({"type":"keydown","code":"Escape"})", std::nullopt, true, {}},
        {"Escape with an alert", true, R"({"type":"keydown","code":"Escape"})", state::AlertChoice::Cancel, false, {}},
        {"Enter with an alert", true, R"({"type":"keydown","code":"Enter"})", state::AlertChoice::Confirm, false, {}},
        {"Ctrl+N", false, R"({"type":"keydown","code":"KeyN","ctrl":true})", std::nullopt, false, {"new"}},
        {"Ctrl+O", false, R"({"type":"keydown","code":"KeyO","ctrl":true})", std::nullopt, false, {"open"}},
        {"Ctrl+N with an alert", true, R"({"type":"keydown","code":"KeyN","ctrl":true})", std::nullopt, false, {}},
        {"Escape key up", false, R"({"type":"keyup","code":"Escape"})", std::nullopt, false, {}},
        {"keydown without a text code", false, R"({"type":"keydown","code":7})", std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop is shared by all rows, so a close recorded by an earlier row must go first.
        loop.closed.clear();
        // send() plays into every listener script its page has recorded. A new page leaves just
        // this row's listener, and it must be in place before the mount, which hands `page` to the
        // components.
        page = std::make_shared<shared_ui::testing::FedPage>();
        mount_clock();
        std::optional<state::AlertReplyReceiver> reply;
        if (c.alert_open) {
            state::AlertQuestion question;
            question.title = "Question";
            // alert() looks in the root scope of the mounted window and throws if it finds no
            // store, so the mount comes first.
            reply = state::show_alert(alert(), std::move(question));
            render();
            ASSERT_NE(r->dom().query(".alert-card"), nullptr) << "the alert shows over the clock";
        }
        send(c.message);
        std::optional<state::AlertChoice> answered;
        if (reply) {
            // try_recv doesn't wait: the answer has to be there once send() has returned.
            if (auto got = reply->try_recv()) answered = got->choice;
        }
        EXPECT_EQ(answered, c.alert_reply);
        EXPECT_EQ(loop.closed, c.window_closed ? std::vector<webview_shell::WindowId>{42}
                                               : std::vector<webview_shell::WindowId>{});
        EXPECT_EQ(main_window.take(), c.main_window);
    }
}

TEST_F(ClockWindow, AnEscapeThatCancelledTheAlertLeavesTheNextEscapeToCloseTheWindow) {
    mount_clock();
    auto reply = state::show_alert(alert(), state::AlertQuestion{});
    render();
    send(R"({"type":"keydown","code":"Escape"})");
    // The first Escape is used up by the alert: its card goes and the window stays. With no alert
    // left, the same key reaches the window.
    EXPECT_TRUE(loop.closed.empty());
    EXPECT_EQ(r->dom().query(".alert-card"), nullptr);
    send(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
}

TEST_F(ClockWindow, RendersNothingWhileThePageIsRebuiltAndTheReadoutAgainAfter) {
    mount_clock();
    set_sources(3);
    window->generation_signal().write(webview_shell::PageGeneration{1, true});
    render();
    EXPECT_EQ(r->dom().query(".clock-window"), nullptr);
    window->generation_signal().write(webview_shell::PageGeneration{1, false});
    // The window's and the page's generation both stand at 1 before the single render. The count
    // is 3 again without a new write, as the list lives in the store and not in the page.
    page->generation.write(1u);
    render();
    EXPECT_EQ(container_style(), "--tc-count: 3");
}

}  // namespace
