// The secondary window frame on a TestRenderer, with a shell context double (what the window asks
// of its native window and the loop) and a page whose key bridge messages the test plays: the
// window's own stores and overlays, the theme and the reveal, the keys (alert, dropdown list,
// Escape, Ctrl+N), the busy guard and the teardown, and the page being rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/main_window_root.hpp"
#include "webview_shell/desktop_context.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/main_window_requests.hpp"
#include "../support/recording_webview.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace controls = shared_ui::components;
using namespace std::chrono_literals;

using FakeWebview = test_support::RecordingWebview;
using test_support::FakeLoop;

// What the body found in its window.
struct Seen {
    // The two optionals keep copies of the body's handles, so a test can open alerts and lists in
    // the window from outside.
    std::optional<state::AlertLens> alert;
    std::optional<controls::DropdownSignal> dropdown;
    bool tooltips = false;
    bool store = false;
};
// Equality compares the pointer and not what it points to, so writing to Seen never makes the
// props look changed.
struct BodyProps {
    Seen* seen;
    friend bool operator==(const BodyProps&, const BodyProps&) = default;
};
// Records which contexts the frame provides. A missing alert or dropdown leaves its old value in
// place, so tests reset Seen before they mount again.
reactive::Element test_body(const BodyProps& props) {
    if (auto* alert = reactive::try_use_context<state::AlertLens>()) props.seen->alert = *alert;
    if (auto* dropdown = reactive::try_use_context<controls::DropdownSignal>()) props.seen->dropdown = *dropdown;
    props.seen->tooltips = reactive::try_use_context<controls::TooltipStore>() != nullptr;
    props.seen->store = reactive::try_use_context<tolvane::ui::windows::main::GlobalStoreContext>() != nullptr;
    return reactive::el("p").cls("test-body").text("body").build();
}

// The key bridge's installation script waits for its removal; the removal script releases it.
bool is_installation(const std::string& script) { return script.find("await new Promise") != std::string::npos; }
bool is_removal(const std::string& script) {
    // The second condition keeps an installation script that also contains the release call from
    // counting as a removal.
    return script.find("listener.release(null)") != std::string::npos && !is_installation(script);
}

// Destroying the renderer runs the window's teardown, which reads page and appends to torn_down.
// Both are declared before the renderer, so they are still alive when the fixture is destroyed.
struct Frame : ::testing::Test {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    FakeLoop loop;
    std::shared_ptr<FakeWebview> webview = std::make_shared<FakeWebview>();
    std::shared_ptr<webview_shell::DesktopService> window = test_support::desktop_over(loop, webview);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    Seen seen;
    std::vector<std::string> torn_down;  // what the window's teardown saw
    std::optional<reactive::TestRenderer> r;
    test_support::MainWindowRequests main_window{store};

    // Calling it again replaces the renderer, and the old window is torn down first. That old
    // teardown reads whatever page holds by then.
    void mount(bool dropdowns = true, std::atomic<bool>* busy = nullptr) {
        frame::WindowFrameProps props;
        props.store = &store;
        props.body = reactive::component(test_body, BodyProps{&seen});
        props.dropdowns = dropdowns;
        props.busy_flag = busy;
        // Notes whether the removal script had already reached the page when the teardown ran,
        // which turns the order of the two into a value that can be checked.
        props.on_teardown = [this] {
            const auto scripts = page->scripts();
            const bool removed = std::any_of(scripts.begin(), scripts.end(),
                                             [](const std::string& s) { return is_removal(s); });
            torn_down.push_back(removed ? "teardown after the listeners' removal" : "teardown before the removal");
        };
        // The window and page handles are given to the root before the first render, because the
        // frame looks them up as contexts.
        r.emplace(reactive::component(frame::window_frame, props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<webview_shell::DesktopHandle>(window);
            dom.provide_root_context<reactive::DocumentHandle>(page);
        });
        r->render();
    }

    // Plays one key bridge message into the frame's listener installation.
    void send(const std::string& json) {
        // Delivers to every installation on the page, so it suits pages that hold just one. The
        // rebuild test, which ends up with two, addresses the last one directly.
        for (auto& evaluation : page->evaluations) {
            if (is_installation(evaluation.script)) {
                (void)evaluation.to_app.send(json);
            }
        }
        // The handlers only change state, and this render brings their effects into the output.
        r->render();
    }
    // The frame sets the theme by assigning the body's class, so the number of these scripts is
    // the number of times a theme was applied.
    std::vector<std::string> body_classes() const {
        std::vector<std::string> out;
        for (const auto& s : webview->scripts)
            if (s.rfind("document.body.className", 0) == 0) out.push_back(s);
        return out;
    }
};

TEST_F(Frame, GivesTheBodyTheWindowsStoresAndRendersItWithTheOverlays) {
    mount();
    EXPECT_TRUE(seen.alert && seen.dropdown && seen.tooltips && seen.store);
    const std::string html = r->html();
    // rfind with position 0 tests for a prefix, so the body must be the container's first child
    // and the overlays come after it.
    EXPECT_EQ(html.rfind("<div class=\"container import-window\"><p class=\"test-body\">body</p>", 0), 0u) << html;
    EXPECT_EQ(html.find("alert-card"), std::string::npos) << "no alert while none is open";
    state::show_ok_alert(*seen.alert, "Import failed", "<b>&");
    r->render();
    EXPECT_NE(r->html().find("alert-card"), std::string::npos) << r->html();
    EXPECT_NE(r->html().find("&lt;b&gt;&amp;"), std::string::npos) << "the message is text";

    // Without dropdown lists (the Send Project window) there is no signal and no list overlay.
    seen = Seen{};
    // Seen was reset just before, since otherwise the dropdown signal from the first mount would
    // still be there and hide its absence.
    mount(false);
    EXPECT_FALSE(seen.dropdown);
}

TEST_F(Frame, FollowsTheThemeSettingsAndShowsTheWindowOnceStyledOrAfterTheWait) {
    mount();
    ASSERT_EQ(body_classes().size(), 1u);
    EXPECT_EQ(webview->dark_frame, false);
    // The change goes through the store and not the frame, so this shows that the window follows
    // the settings while it is open.
    store.settings().update([](auto& s) { s.dark_mode = true; });
    r->render();
    ASSERT_EQ(body_classes().size(), 2u);
    EXPECT_NE(body_classes().back().find("dark"), std::string::npos);
    EXPECT_EQ(webview->dark_frame, true);

    // The page never answers the styled check: shown after 1.5 s anyway, and brought forward.
    EXPECT_FALSE(webview->visible);
    // 1400 ms stays below the 1.5 s limit, and another 200 ms makes 1600 ms, which passes it.
    r->advance(1400ms);
    EXPECT_FALSE(webview->visible);
    r->advance(200ms);
    EXPECT_TRUE(webview->visible);
    EXPECT_EQ(webview->presented, 1);
}

TEST_F(Frame, KeysGoToTheAlertThenTheMainWindowThenEscapeClosesTheListOrTheWindow) {
    // The first two flags set up the window, the message is one key, and the rest is the expected
    // outcome. An empty alert_reply covers both having no alert and an alert that took the key
    // without answering, and main_window lists the requests passed on to the main window.
    struct Case {
        const char* name;
        bool alert_open;
        bool list_open;
        const char* message;
        std::optional<state::AlertChoice> alert_reply;
        bool list_still_open;
        bool window_closed;
        std::vector<std::string> main_window;
    };
    // The rows fix the order of claims on a key. An open alert takes it first: Escape answers
    // Cancel and leaves the list open, Enter answers Confirm, and Ctrl+N is swallowed. Without an
    // alert, Ctrl+N and Ctrl+O go to the main window, and Escape closes the list if one is open,
    // otherwise the window. Key releases, a code that is not a string and a message that is not an
    // object have no effect.
    const Case cases[] = {
        {"Escape", false, false, R"({"type":"keydown","code":"Escape"})", std::nullopt, false, true, {}},
        {"Escape with an alert", true, true, R"({"type":"keydown","code":"Escape"})", state::AlertChoice::Cancel, true,
         false, {}},
        {"Escape with a list", false, true, R"({"type":"keydown","code":"Escape"})", std::nullopt, false, false, {}},
        {"Enter", false, true, R"({"type":"keydown","code":"Enter"})", std::nullopt, true, false, {}},
        {"Enter with an alert", true, false, R"({"type":"keydown","code":"Enter"})", state::AlertChoice::Confirm, false,
         false, {}},
        {"Ctrl+N", false, false, R"({"type":"keydown","code":"KeyN","ctrl":true})", std::nullopt, false, false, {"new"}},
        {"Ctrl+O", false, false, R"({"type":"keydown","code":"KeyO","ctrl":true})", std::nullopt, false, false, {"open"}},
        {"Ctrl+N with an alert", true, false, R"({"type":"keydown","code":"KeyN","ctrl":true})", std::nullopt, false,
         false, {}},
        {"Escape key up", false, false, R"({"type":"keyup","code":"Escape"})", std::nullopt, false, false, {}},
        {"keydown without a code", false, false, R"({"type":"keydown","code":7})", std::nullopt, false, false, {}},
        {"not an object", false, false, R"(["keydown","Escape"])", std::nullopt, false, false, {}},
    };
    for (const Case& c : cases) {
        loop.closed.clear();
        seen = Seen{};
        // A new page holds no installations from earlier rows, so the message reaches only the
        // window mounted for this one.
        page = std::make_shared<shared_ui::testing::FedPage>();
        mount();
        std::optional<state::AlertReplyReceiver> reply;
        if (c.alert_open) {
            state::AlertQuestion question;
            question.title = "Replace?";
            // The receiver must be kept, because the alert's answer arrives through it.
            reply = state::show_alert(*seen.alert, std::move(question));
        }
        if (c.list_open) seen.dropdown->write(controls::OpenDropdown{{{"a", "A"}}, "a", {}, {}});
        r->render();
        send(c.message);
        std::optional<state::AlertChoice> answered;
        if (reply) {
            // try_recv does not wait, so an alert left unanswered simply leaves answered empty
            // instead of hanging the test.
            if (auto got = reply->try_recv()) answered = got->choice;
        }
        EXPECT_EQ(answered, c.alert_reply) << c.name;
        EXPECT_EQ(seen.dropdown->peek().has_value(), c.list_still_open) << c.name;
        // 42 is the id under which the fake loop sees this window close. A row that should not
        // close it expects an empty list.
        EXPECT_EQ(loop.closed, c.window_closed ? std::vector<webview_shell::WindowId>{42}
                                               : std::vector<webview_shell::WindowId>{})
            << c.name;
        // Returns only what has arrived since the previous row, so the Ctrl+O row sees "open"
        // without the earlier "new".
        EXPECT_EQ(main_window.take(), c.main_window) << c.name;
        if (c.alert_open && !c.alert_reply) {
            EXPECT_TRUE(seen.alert->peek().open) << c.name << ": the alert took the key";
        }
        // Ctrl+N and Ctrl+O must not open a question in this window.
        if (!c.alert_open) {
            EXPECT_FALSE(seen.alert->peek().open) << c.name << ": the main window asks, not this one";
        }
    }
}

TEST_F(Frame, ABusyWindowRefusesItsCloseButtonAndItsTeardownStopsTheJobAndClearsTheFlag) {
    std::atomic<bool> busy{false};
    mount(true, &busy);
    ASSERT_TRUE(window->close_request_handler());
    // The handler's result is the answer to the close request: true lets the window close, false
    // refuses.
    EXPECT_TRUE(window->close_request_handler()());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // An open progress alert is what makes the window busy. The flag and the close handler both
    // follow it, and closing the alert frees the window again.
    state::show_progress_alert(*seen.alert, "Splitting", "", cancel);
    r->render();
    EXPECT_TRUE(busy.load());
    EXPECT_FALSE(window->close_request_handler()()) << "the close button waits for the split";
    state::close_alert(*seen.alert);
    r->render();
    EXPECT_FALSE(busy.load());
    EXPECT_TRUE(window->close_request_handler()());

    state::show_progress_alert(*seen.alert, "Splitting", "", cancel);
    r->render();
    ASSERT_TRUE(busy.load());
    // Destroyed while the progress alert is still open. The flag belongs to the caller and
    // outlives the window, so the teardown has to clear it as well as raise the job's cancel.
    r.reset();  // the window closes
    EXPECT_TRUE(cancel->load()) << "the running job was asked to stop";
    EXPECT_FALSE(busy.load());
    // One entry proves that the teardown ran once, and its text that the key listeners were
    // removed before it.
    EXPECT_EQ(torn_down, (std::vector<std::string>{"teardown after the listeners' removal"}));
}

TEST_F(Frame, AWindowWithoutABusyFlagClosesFreelyAndTearsDownOnce) {
    mount();
    // Without a flag no close handler is installed at all, so nothing can refuse the close.
    EXPECT_FALSE(window->close_request_handler());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    state::show_progress_alert(*seen.alert, "Sending", "", cancel);
    r->render();
    r.reset();
    EXPECT_FALSE(cancel->load()) << "only the busy window stops its job";
    EXPECT_EQ(torn_down.size(), 1u);
}

TEST_F(Frame, RendersNothingWhileThePageIsRebuiltAndThenEverythingAgainWithTheKeys) {
    mount();
    const std::string before = r->html();
    state::show_ok_alert(*seen.alert, "Kept", "across the rebuild");
    // Marks the page as being rebuilt. The body must leave the output while this lasts, but the
    // stores live on in the window, which the alert opened just before is there to prove.
    window->generation_signal().write(webview_shell::PageGeneration{1, true});
    r->render();
    EXPECT_EQ(r->html().find("test-body"), std::string::npos);
    window->generation_signal().write(webview_shell::PageGeneration{1, false});
    // The window's signal and the page's own generation both move to 1, so the frame sees a
    // finished rebuild and a new page to install its scripts in.
    page->generation.write(1u);
    r->render();
    EXPECT_NE(r->html().find("test-body"), std::string::npos);
    EXPECT_NE(r->html().find("across the rebuild"), std::string::npos) << "the window's state survived";
    // One theme script for the first page and one for the rebuilt page.
    EXPECT_EQ(body_classes().size(), 2u) << "the rebuilt page gets its theme again";
    // The key bridge was installed again in the new page, and its keys still work.
    state::close_alert(*seen.alert);
    // The alert is closed first because an open one would take Escape as Cancel, and the window
    // would not close.
    r->render();
    loop.closed.clear();
    const std::size_t installed = std::count_if(page->evaluations.begin(), page->evaluations.end(), [](const auto& e) {
        return is_installation(e.script);
    });
    // One installation belongs to each page. The newer one is the last evaluation made, and the
    // key that follows is sent to that one alone.
    EXPECT_EQ(installed, 2u);
    (void)page->evaluations.back().to_app.send(R"({"type":"keydown","code":"Escape"})");
    r->render();
    // The window closes once, so the key was handled by the new installation and not repeated by
    // the old one.
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
    (void)before;
}

}  // namespace
