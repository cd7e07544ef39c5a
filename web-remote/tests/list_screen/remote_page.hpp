#pragma once
// A web remote page on the test renderer: a RemoteApp provided as the root context over a scripted
// RemoteHost (actions answered with a set status, logins with queued answers, storage in memory), a
// page whose window-input messages the test feeds, and the snapshot put in as the desk publishes
// it.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/recording_host.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote_ui/screens.hpp"

namespace list_screen_test {

using namespace web_remote;

using ScriptedHost = web_remote::test_support::RecordingHost;

inline RemoteCue cue(std::string id, std::string name, std::string group = {}) {
    RemoteCue c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.group = std::move(group);
    c.length_ms = 10'000;
    return c;
}

// A screen entry point as the test's root component.
struct EntryProps {
    reactive::Element (*render)() = nullptr;
    bool operator==(const EntryProps&) const = default;
};
inline reactive::Element entry(const EntryProps& props) { return props.render(); }

struct RemotePage {
    ScriptedHost host;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::int64_t page_now_ms = 1'000'000;
    RemoteApp* app = nullptr;
    std::unique_ptr<reactive::TestRenderer> r;

    // `before` runs on the app before the first render (storage, snapshot).
    explicit RemotePage(reactive::Element (*render)(), const std::function<void(RemotePage&)>& before = {}) {
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(entry, EntryProps{render}), [&](reactive::VirtualDom& dom) {
                dom.provide_root_context(reactive::DocumentHandle(page));
                app = &dom.provide_root_context(RemoteApp{});
                app->host = &host;
                app->playback = std::make_shared<SnapshotRowPlayback>(app->snapshot, [this] { return page_now_ms; });
                if (before) before(*this);
            });
    }

    // The desk publishes `snapshot`; the page merges it and follows the desk's selection.
    void publish(const RemoteSnapshot& snapshot) {
        merge_snapshot(app->snapshot, snapshot);
        app->observe_snapshot();
        r->render();
    }
    // One message of the window input bridge, to every installed listener.
    void message(const std::string& json) {
        for (auto& evaluation : page->evaluations) evaluation.to_app.send(json);
        r->render();
    }
    void click(std::string_view selector, bool shift = false) {
        reactive::MouseData mouse;
        mouse.shift_key = shift;
        ASSERT_NE(r->id_of(selector), 0u) << selector;
        r->dispatch(selector, "click", mouse);
        r->render();
    }
    bool has(std::string_view selector) const { return r->id_of(selector) != 0; }
    std::string attribute(std::string_view selector, const char* name) const {
        const auto* n = r->dom().query(selector);
        const std::string* value = n ? n->attribute(name) : nullptr;
        return value ? *value : "(none)";
    }
    bool has_class(std::string_view selector, std::string_view token) const {
        return (" " + attribute(selector, "class") + " ").find(fmt::format(" {} ", token)) != std::string::npos;
    }
    // The scripts the page was asked to run, in order.
    std::vector<std::string> scripts() const { return page->scripts(); }
};

// The actions as short texts, for comparing a run at a glance.
inline std::string text_of(const remote_protocol::RemoteAction& action) {
    return std::visit(
        [](const auto& a) -> std::string {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, remote_protocol::PlayCue>)
                return fmt::format("play {}{}", a.id, a.pad ? " pad" : "");
            else if constexpr (std::is_same_v<A, remote_protocol::StopCue>)
                return fmt::format("stop {}{}", a.id, a.pad ? " pad" : "");
            else if constexpr (std::is_same_v<A, remote_protocol::SeekCue>)
                return fmt::format("seek {} {}", a.id, a.position);
            else if constexpr (std::is_same_v<A, remote_protocol::StopAll>)
                return "stop all";
            else if constexpr (std::is_same_v<A, remote_protocol::ResetPlayedCues>)
                return "reset played";
            else if constexpr (std::is_same_v<A, remote_protocol::ToggleMultiplay>)
                return "toggle multiplay";
            else if constexpr (std::is_same_v<A, remote_protocol::ToggleSelectNextOnPlay>)
                return "toggle select next";
            else
                return fmt::format("volume {} {}", a.id, a.volume);
        },
        action);
}

inline std::string sent_text(const ScriptedHost& host) {
    std::string out;
    for (const auto& action : host.sent) out += (out.empty() ? "" : ", ") + text_of(action);
    return out;
}

}  // namespace list_screen_test
