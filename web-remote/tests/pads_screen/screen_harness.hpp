#pragma once
// One remote screen on the test renderer, as the page's root mounts it: a RemoteApp in the root
// context over a scripted desk, the page clock in the test's hands, and a fed page for the window
// input bridge. Actions the screen sends are kept as text ("play_cue c1 pad").
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/recording_host.hpp"
#include "core/overloaded.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"
#include "web_remote/remote_app.hpp"

namespace pads_screen_test {

using namespace web_remote;

inline std::string action_text(const remote_protocol::RemoteAction& action) {
    const std::string type(remote_protocol::remote_action_types[action.index()]);
    auto pad = [](bool on) { return on ? " pad" : ""; };
    return std::visit(
        core::Overloaded{
            [&](const remote_protocol::PlayCue& a) { return fmt::format("{} {}{}", type, a.id, pad(a.pad)); },
            [&](const remote_protocol::StopCue& a) { return fmt::format("{} {}{}", type, a.id, pad(a.pad)); },
            [&](const remote_protocol::SeekCue& a) { return fmt::format("{} {} {}{}", type, a.id, a.position, pad(a.pad)); },
            [&](const remote_protocol::SetOutputVolume& a) { return fmt::format("{} {} {}", type, a.id, a.volume); },
            [&](const auto&) { return type; },
        },
        action);
}

// Answers every action with `status`, at once or, while `hold` is on, when the test says.
struct ScriptedHost final : web_remote::test_support::RecordingHost {
    bool hold = false;
    std::vector<std::string> texts;  // the actions sent, as action_text writes them
    std::vector<runtime::oneshot::Sender<int>> waiting;

    runtime::Task<int> send_action(remote_protocol::RemoteAction action) override {
        texts.push_back(action_text(action));
        if (!hold) co_return status;
        auto [tx, rx] = runtime::oneshot::channel<int>();
        waiting.push_back(std::move(tx));
        auto answer = co_await rx;
        co_return answer.value_or(0);
    }
    std::vector<std::string> take() { return std::exchange(texts, {}); }
};

using Screen = reactive::Element (*)();

// The root's place for a screen: the screen while `shown` (the mode picker may take it away).
struct HostProps {
    reactive::Signal<bool> shown;
    Screen screen = nullptr;
    bool operator==(const HostProps&) const = default;
};

inline reactive::Element host(const HostProps& props) {
    return reactive::el("main").child(props.shown.read() ? props.screen() : reactive::placeholder()).build();
}

struct ScreenHarness {
    ScriptedHost desk;
    std::int64_t page_ms = 0;  // the page's wall clock
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::Signal<bool> shown{true};
    RemoteApp* app = nullptr;
    std::unique_ptr<reactive::TestRenderer> r;

    // `with_app` false: the root provides no RemoteApp.
    ScreenHarness(Screen screen, const RemoteSnapshot& snapshot, bool with_app = true) {
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(host, HostProps{shown, screen}), [&](reactive::VirtualDom& dom) {
                dom.provide_root_context(reactive::DocumentHandle(page));
                if (!with_app) return;
                RemoteApp& a = dom.provide_root_context(RemoteApp{});
                a.host = &desk;
                a.playback = std::make_shared<SnapshotRowPlayback>(a.snapshot, [this] { return page_ms; });
                app = &a;
                merge_snapshot(a.snapshot, snapshot);
                a.observe_snapshot();
            });
        r->render();
    }

    void publish(const RemoteSnapshot& snapshot) {
        merge_snapshot(app->snapshot, snapshot);
        app->observe_snapshot();
        r->render();
    }
    void click(std::uint32_t id) {
        r->dispatch(id, "click");
        r->render();
    }
    // Texts of the elements matching `selector`, in document order.
    std::vector<std::string> texts(std::string_view selector) const {
        std::vector<std::string> out;
        for (const auto* n : r->dom().query_all(selector)) {
            std::string text;
            collect_text(*n, text);
            out.push_back(std::move(text));
        }
        return out;
    }
    static void collect_text(const reactive::TestDom::Node& n, std::string& out) {
        out += n.text;
        for (const auto* c : n.children) collect_text(*c, out);
    }
};

inline RemoteCue cue(std::string id, std::string group = {}, bool pinned = false) {
    RemoteCue c;
    c.number = static_cast<std::uint32_t>(id.size());
    c.name = "Cue " + id;
    c.id = std::move(id);
    c.group = std::move(group);
    c.pinned = pinned;
    c.length_ms = 60'000;
    return c;
}

}  // namespace pads_screen_test

namespace pads_screen_test {

inline bool has_class(const reactive::TestDom::Node& n, std::string_view cls) {
    const std::string* value = n.attribute("class");
    if (value == nullptr) return false;
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == cls) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

// The texts of the descendants of `root` (itself included) that carry class `cls`.
inline void texts_under(const reactive::TestDom::Node& root, std::string_view cls, std::vector<std::string>& out) {
    if (has_class(root, cls)) {
        std::string text;
        ScreenHarness::collect_text(root, text);
        out.push_back(std::move(text));
        return;
    }
    for (const auto* c : root.children) texts_under(*c, cls, out);
}

}  // namespace pads_screen_test
