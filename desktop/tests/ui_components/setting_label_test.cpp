// The setting label: its tree, and the help icon's hover that writes the window's tooltip store
// with its own hover flag.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"
#include "ui/components/general_settings.hpp"

using shared_ui::components::hover_generation;
using shared_ui::components::TooltipState;
using shared_ui::components::TooltipStore;
using tolvane::ui::components::setting_label;
using tolvane::ui::components::SettingLabelProps;

namespace {

using RectReply = core::expected<reactive::ClientRect, reactive::OperationFailed>;

// An icon whose rectangle arrives when the test answers it.
class PendingIcon final : public reactive::MountedElement {
public:
    std::uint32_t id() const override { return 0; }
    std::any as_any() override { return this; }
    // Parks a sender in `requests` and suspends until the test sends through it, so the test
    // decides when the measurement ends. The reply may itself hold an error, which is passed on. A
    // sender dropped without a reply gives the failure from gone().
    reactive::ElementResult<reactive::ClientRect> client_rect() override {
        auto [tx, rx] = runtime::oneshot::channel<RectReply>();
        requests.push_back(std::move(tx));
        auto reply = co_await rx;
        if (!reply) co_return core::unexpected(gone());
        co_return std::move(*reply);
    }
    // This and the operations below fail at once: the rectangle is the one thing the test icon can
    // deliver.
    reactive::ElementResult<std::pair<double, double>> scroll_offset() override { co_return core::unexpected(gone()); }
    reactive::ElementResult<std::pair<double, double>> scroll_size() override { co_return core::unexpected(gone()); }
    reactive::ElementResult<void> scroll_into_view(reactive::ScrollIntoViewOptions) override {
        co_return core::unexpected(gone());
    }
    reactive::ElementResult<void> scroll(double, double, reactive::ScrollBehavior) override {
        co_return core::unexpected(gone());
    }
    reactive::ElementResult<void> set_focus(bool) override { co_return core::unexpected(gone()); }
    // One sender per client_rect call, in call order, so the size tells how often the icon was
    // measured.
    std::vector<runtime::oneshot::Sender<RectReply>> requests;

private:
    static reactive::OperationFailed gone() { return {"Failed to query the element", "FailedToQuery"}; }
};

// Mounts one label with the tooltip store as root context, so the tests can read what the hover
// wrote. `store` is declared before `r` because members are built in that order and the renderer's
// setup uses it.
struct SettingsPage {
    TooltipStore store;
    reactive::TestRenderer r;
    SettingsPage()
        : r(reactive::component(setting_label, SettingLabelProps{"Server port", "The port the remote listens on"}),
            [&](reactive::VirtualDom& dom) { dom.provide_root_context(store); }) {}
};

}  // namespace

TEST(SettingLabel, NameAndHelpIcon) {
    SettingsPage page;
    EXPECT_EQ(page.r.html(), "<div class=\"horizontal center-2\"><div class=\"label\">Server port</div>"
                             "<div class=\"icon setting-help\"><img draggable=\"false\" src=\"" +
                                 shared_ui::served_path(shared_ui::asset("icons/circle-help.svg")) + "\"></div></div>");
    EXPECT_FALSE(page.r.dispatch(".label", "mouseenter")) << "the name itself has no tooltip";
}

TEST(SettingLabel, HoveringTheIconShowsTheHelpUnderItWithoutTheSharedCounter) {
    SettingsPage page;
    // Set before the hover, since the enter handler measures the icon.
    page.r.set_client_rect(".setting-help", {300, 40, 32, 32});
    // The counter is shared beyond this page, so its value is compared with this earlier reading
    // and not with a fixed number.
    const std::uint64_t generation = hover_generation.load();
    page.r.dispatch(".setting-help", "mouseenter");
    // The tooltip is centred on the icon: 300 + 32 / 2 = 316. The last two numbers are the icon's
    // top edge, 40, and its bottom edge, 40 + 32 = 72.
    EXPECT_EQ(page.store.peek(), (TooltipState{true, "The port the remote listens on", 316, 40, 72}));
    page.r.dispatch(".setting-help", "mouseleave");
    // Leaving clears the visible flag alone; text and position stay as they were.
    EXPECT_EQ(page.store.peek(), (TooltipState{false, "The port the remote listens on", 316, 40, 72}));
    EXPECT_EQ(hover_generation.load(), generation) << "other controls' pending shows are not cancelled";
}

TEST(SettingLabel, LeavingBeforeTheRectangleArrivesShowsNothing) {
    SettingsPage page;
    auto icon = std::make_shared<PendingIcon>();
    // Hands the label the pending icon as its mounted element, so the next hover measures that
    // one.
    page.r.dispatch(".setting-help", "mounted", reactive::MountedData{icon, 0});
    page.r.dispatch(".setting-help", "mouseenter");
    ASSERT_EQ(icon->requests.size(), 1u) << "measured inside the enter handler";
    page.r.dispatch(".setting-help", "mouseleave");
    // The rectangle arrives after the pointer has left. The resumed handler must notice this, or a
    // tooltip would appear with no leave event to come that could hide it.
    icon->requests[0].send(reactive::ClientRect{1, 2, 3, 4});
    page.r.render();
    // Equal to a default state, so not even the text or the position was written.
    EXPECT_EQ(page.store.peek(), TooltipState{});
}
