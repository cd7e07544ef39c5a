// The Settings window: its opener against a window system double (size against the main window,
// the floor, centring, an open one replaced, one window for two quick clicks of the top bar) and
// its root on a TestRenderer (the "Outputs" tab, Escape for an open list and then the window, the
// EQ opener it offers its pages).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/opener_test.hpp"
#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/scope.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/executor.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/top_bar/top_bar.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/settings/settings_window.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace settings = tolvane::ui::windows::settings;
namespace eq = tolvane::ui::components::eq_editor;
using tolvane::ui::windows::MainWindowLinks;

// Windows are made with ids from 101, the ones the quit list is checked against.
struct Opener : test_support::OpenerTest {
    Opener() { windows->next_id = 101; }
    ~Opener() override {
        // The scope goes first because a click may still be waiting for its window, as the last
        // one in the replacement test is. Its task holds the mark, and the check below passes only
        // once that task is gone.
        scope.reset();
        EXPECT_FALSE(tolvane::ui::components::top_bar::window_opening()) << "the top bar's mark is left clear";
    }
    // The settings button's click, as the top bar spawns it.
    void click() {
        // The openers are shared and moved into the task, since this call returns while the window
        // is still pending. The tests read `windows->requests` straight after it.
        auto openers = std::make_shared<tolvane::ui::components::top_bar::TopBarOpeners>();
        openers->settings = [this] { return settings::open_settings_window(&store, windows, nullptr); };
        scope->spawn(tolvane::ui::components::top_bar::open_settings_window(std::move(openers)));
        run();
    }
    // Settles request `i`, counted from the start of the test and not from the last answer, then
    // lets the waiting opener go on with the result.
    void answer(std::size_t i, bool created) {
        if (created)
            windows->create(i);
        else
            windows->refuse(i);
        run();
    }
};

TEST_F(Opener, SizesAgainstTheMainWindowWithAFloorAndCentresOverIt) {
    struct Case {
        std::optional<frame::ClientGeometry> main;
        frame::LogicalSize size;
    };
    // The wanted size is four fifths of the main window: 1600 x 1000 gives 1280 x 800. For 1000 x
    // 700 that would be 800 x 560, below the floor on both sides, so 1024 x 640 is used. With no
    // known main window the floor is the size.
    const Case cases[] = {
        {frame::ClientGeometry{0, 0, 1600, 1000}, {1280, 800}},
        {frame::ClientGeometry{0, 0, 1000, 700}, {1024, 640}},
        {std::nullopt, {1024, 640}},
    };
    for (const Case& c : cases) {
        windows->main_area = c.main;
        click();
        const frame::WindowRequest& request = windows->requests.back().request;
        EXPECT_EQ(request.title, "Settings");
        EXPECT_EQ(request.size, c.size) << (c.main ? c.main->width : 0);
        EXPECT_EQ(request.min_size, (frame::LogicalSize{1024, 640}));
        EXPECT_EQ(request.position.has_value(), c.main.has_value()) << "placed over the main window when it is known";
        EXPECT_FALSE(request.focused) << "shown without taking the keyboard from the operator's window";
        EXPECT_EQ(windows->requests.back().centre_over, frame::ReferenceWindow::main) << "and centred again once made";
        // Each round has to be answered before the next click. While a request is pending a click
        // does nothing, and `requests.back()` would still be the previous case.
        answer(windows->requests.size() - 1, true);
    }
    // The rounds share one store, so the second and third click each replace the window before.
    // The ids of the replaced ones are still expected in the list.
    EXPECT_EQ(tolvane::ui::windows::main::secondary_window_ids(), (std::vector<webview_shell::WindowId>{101, 102, 103}))
        << "quitting closes them";
}

TEST_F(Opener, AClickWhileOneOpensDoesNothingAndANewOneReplacesTheOpenOne) {
    click();
    click();
    ASSERT_EQ(windows->requests.size(), 1u) << "two clicks before the window exists make one";
    answer(0, true);
    EXPECT_EQ(store.peek().settings_window.lock(), windows->open_windows.at(0));

    click();
    // The close is logged before the second request is answered, so the old window does not wait
    // for the new one to exist.
    EXPECT_EQ(windows->log, std::vector<std::string>{"close"}) << "the open window goes first";
    ASSERT_EQ(windows->requests.size(), 2u);
    answer(1, false);
    EXPECT_EQ(store.peek().settings_window.lock(), windows->open_windows.at(0)) << "none made: the handle stays";
    click();
    EXPECT_EQ(windows->requests.size(), 3u) << "a refused window leaves the mark clear for the next click";
}

// Mounts the window's root without a real window. `r` is declared last so that it is destroyed
// first: the rendered tree holds the address of `store`, and the EQ callback writes to
// `eq_requests` through `this`.
struct Root : ::testing::Test {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::vector<eq::EqTarget> eq_requests;
    std::optional<reactive::TestRenderer> r;

    // Kept out of the constructor so that a test can fill the store before the first render.
    void mount() {
        auto links = std::make_shared<MainWindowLinks>();
        // The captured `this` lives in the closure and not in the coroutine, so `links` must
        // outlive a running task. `target` is taken by value and belongs to the task itself.
        links->open_eq = [this](eq::EqTarget target) -> runtime::Task<void> {
            eq_requests.push_back(std::move(target));
            co_return;
        };
        r.emplace(reactive::component(settings::settings_window, settings::SettingsWindowProps{&store, links}),
                  [this](reactive::VirtualDom& dom) {
                      dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
                      dom.provide_root_context<reactive::DocumentHandle>(page);
                  });
        r->render();
    }
    // Plays a key event to the page's listeners, recognised by the text of their script. Without a
    // matching script nothing is sent and nothing fails here, so a test has to check the effect.
    // The render afterwards lets the components act on the event.
    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        r->render();
    }
    // The first scope below the root, depth first, that sees a T.
    template <class T>
    static T* find_below(const reactive::Scope& scope) {
        // A child is asked before its own descendants, and the root itself is not asked. Null
        // means that no scope below sees a T.
        for (const auto& child : scope.children()) {
            if (auto* found = child->find_context<T>()) return found;
            if (auto* found = find_below<T>(*child)) return found;
        }
        return nullptr;
    }
    template <class T>
    T* context_below_root() {
        // Needs `mount()` first, because `r` is empty until then.
        return find_below<T>(r->runtime().root_scope());
    }
};

TEST_F(Root, ShowsTheOutputsTabAndOffersTheEqOpenerRowPlaybackAndTheStore) {
    tolvane::engine::Output out;
    out.id = "o1";
    out.name = "Main";
    store.project().update([&](tolvane::engine::project::Project& p) { p.outputs.push_back(out); });
    mount();
    const std::string html = r->html();
    EXPECT_NE(html.find("<div class=\"tab-bar\"><button class=\"tab-btn active\""), std::string::npos) << html;
    EXPECT_NE(html.find(">Outputs</"), std::string::npos);
    EXPECT_NE(html.find("id=\"o1\""), std::string::npos) << "the outputs page with its list";
    EXPECT_NE(html.find("value=\"Main\""), std::string::npos) << "and the form of the first output";

    auto* opener = context_below_root<eq::EqWindowOpener>();
    ASSERT_NE(opener, nullptr);
    opener->open(eq::EqTarget::output("o1"));
    // The request is checked only after a render, which gives the opener's work its turn.
    r->render();
    EXPECT_EQ(eq_requests, (std::vector<eq::EqTarget>{eq::EqTarget::output("o1")}));
}

TEST_F(Root, EscapeClosesAnOpenListFirstThenTheWindowAlsoFromATextField) {
    mount();
    auto* dropdown = context_below_root<shared_ui::components::DropdownSignal>();
    ASSERT_NE(dropdown, nullptr);
    // The list is opened by writing the signal directly, so the test depends on no particular
    // dropdown of the page.
    dropdown->write(shared_ui::components::OpenDropdown{});
    r->render();
    key(R"({"type":"keydown","code":"Escape"})");
    EXPECT_FALSE(dropdown->peek().has_value());
    // One key press must do one thing: the Escape that closes the list may not reach the window
    // too.
    EXPECT_TRUE(loop.closed.empty());
    key(R"({"type":"keydown","code":"Escape","typing":true})");
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
}

}  // namespace
