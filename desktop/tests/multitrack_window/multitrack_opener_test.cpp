// The Add Multitrack Cue window's opener against a window system double: the window's title, size
// and place, one window at most (replaced, or kept while it splits), and the in-progress mark on
// every way out (created, refused by the shell, a second request meanwhile, the task dropped).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/scope.hpp"
#include "runtime/executor.hpp"
#include "ui/windows/main/quit_state.hpp"
#include "ui/windows/multitrack/multitrack_window.hpp"
#include "ui/windows/multitrack/open_multitrack_window.hpp"

#include "support/opener_test.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace mt = tolvane::ui::windows::multitrack;
using tolvane::ui::windows::main::multitrack_busy;

// Fixture over OpenerTest's window double. Main window and caller share one area, so the expected
// place is the same whichever of the two the opener centres on. The mark and multitrack_busy are
// shared state that outlives a test, so the destructor checks the first and resets the second for
// the test that runs next.
struct MultitrackOpener : test_support::OpenerTest {
    MultitrackOpener() { windows->main_area = windows->caller_area = frame::ClientGeometry{100, 50, 1600, 1000}; }
    ~MultitrackOpener() override {
        // Dropped before the mark is read: a request still waiting for its window holds the mark
        // until its task goes. The last test ends that way, with "/rec/e.wav" neither created nor
        // refused.
        scope.reset();
        EXPECT_FALSE(mt::multitrack_opening_mark().load()) << "the mark is clear on every way out";
        multitrack_busy().store(false);
    }
    reactive::TaskId request(std::vector<std::filesystem::path> files, std::optional<std::string> target = {}) {
        // The opener runs as a task in the scope, so its id can cancel it. After run() it has
        // either finished or is waiting for create() or refuse() on the double.
        auto id = scope->spawn(mt::open_multitrack_window(&store, windows, std::move(files), std::move(target), false));
        run();
        return id;
    }
    static mt::MultitrackWindowProps props_of(const frame::WindowRequest& request) {
        // Both the std::get and the reference cast throw when the root isn't this window's
        // component, so a wrong root fails the test instead of yielding wrong props.
        const auto& node = std::get<std::shared_ptr<reactive::ComponentNode>>(request.root.content);
        return dynamic_cast<const reactive::TypedComponentNode<mt::MultitrackWindowProps>&>(*node).props();
    }
    std::string notifications() {
        std::string out;
        for (const auto& n : store.peek().notifications) out += n.text;
        return out;
    }
};

TEST_F(MultitrackOpener, TitleSizeAndPlaceOfANewOrATargetedWindow) {
    request({});
    EXPECT_TRUE(windows->requests.empty()) << "no files: nothing opens";

    request({"/rec/a.wav"});
    ASSERT_EQ(windows->requests.size(), 1u);
    const auto& first = windows->requests[0].request;
    EXPECT_EQ(first.title, "Add Multitrack Cue");
    EXPECT_EQ(first.size, (frame::LogicalSize{720, 520}));
    EXPECT_EQ(first.min_size, (frame::LogicalSize{560, 360}));
    ASSERT_TRUE(first.position);
    // Centred on the area {100, 50, 1600, 1000}: x = 100 + 1600/2 - 720/2 = 540, and y = 50 +
    // 1000/2 - 520/2 = 290.
    EXPECT_EQ(first.position->x, 100 + 800 - 360);
    EXPECT_EQ(first.position->y, 50 + 500 - 260);
    windows->create(0);
    run();

    request({"/rec/b.wav"}, std::string("cue-7"));
    ASSERT_EQ(windows->requests.size(), 2u);
    EXPECT_EQ(windows->requests[1].request.title, "Add Multitrack");
    const auto props = props_of(windows->requests[1].request);
    EXPECT_EQ(props.target_cue, "cue-7");
    EXPECT_EQ(props.files, std::vector<std::filesystem::path>{"/rec/b.wav"});
    EXPECT_EQ(windows->log, std::vector<std::string>{"close"}) << "the open window is replaced";
    windows->create(1);
    run();
    EXPECT_EQ(store.peek().multitrack_window.lock(), windows->open_windows[1]);
}

TEST_F(MultitrackOpener, WhileTheOpenWindowSplitsTheRequestIsRefusedWithAWarning) {
    request({"/rec/a.wav"});
    windows->create(0);
    run();
    // Set by hand in place of a running split. The first window has to be created and run to its
    // end before this, or the second request would meet the opening mark and be dropped without a
    // warning.
    multitrack_busy().store(true);
    request({"/rec/b.wav"});
    EXPECT_EQ(windows->requests.size(), 1u) << "no second window";
    EXPECT_EQ(windows->log, std::vector<std::string>{"reveal"});
    EXPECT_EQ(notifications(), "A recording is being split; pick again once it's done.");
    EXPECT_EQ(store.peek().notifications.back().level, state::NotificationLevel::Warning);
}

TEST_F(MultitrackOpener, TheMarkIsLeftToItsSetterAndClearedOnEveryWayOut) {
    request({"/rec/a.wav"});
    request({"/rec/b.wav"});
    request({"/rec/c.wav"});
    EXPECT_EQ(windows->requests.size(), 1u) << "requests meeting the mark are dropped";
    EXPECT_TRUE(mt::multitrack_opening_mark().load()) << "and leave it to the request that set it";
    windows->refuse(0);
    run();
    EXPECT_FALSE(mt::multitrack_opening_mark().load()) << "cleared when the shell refuses";

    const auto id = request({"/rec/d.wav"});
    EXPECT_TRUE(mt::multitrack_opening_mark().load());
    // No run() follows, so the mark has to be cleared while the task is being destroyed, not by a
    // later step of it.
    scope->cancel_task(id);
    EXPECT_FALSE(mt::multitrack_opening_mark().load()) << "cleared when the task is dropped";
    request({"/rec/e.wav"});
    // The three are a, d and e; b and c were dropped at the mark and didn't reach the window
    // system.
    EXPECT_EQ(windows->requests.size(), 3u) << "later requests open again";
}

}  // namespace
