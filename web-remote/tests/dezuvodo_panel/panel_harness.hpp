#pragma once
// The DeZuVodo panel mounted on the test renderer with a RemoteApp whose host is a scripted desk.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/recording_host.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"
#include "web_remote/remote_app.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::dezuvodo_testing {

using reactive::el;

// Answers batch requests from `script`, in order; with `hold` each answer waits for release().
// Every request is written down as one line: the path, the headers but Content-Type, the JSON body,
// and "#n" for an upload of file n.
struct ScriptedHost final : test_support::RecordingHost {
    std::deque<BatchAnswer> script;
    bool hold = false;
    std::optional<runtime::oneshot::Sender<BatchAnswer>> waiting;
    std::vector<std::string> requests;

    runtime::Task<BatchAnswer> send_batch_request(BatchRequest request) override {
        std::string line = request.path;
        for (const auto& [name, value] : request.headers)
            if (name != "Content-Type") line += " " + name + "=" + value;
        if (!request.json_body.empty()) line += " " + request.json_body;
        if (request.file) line += " #" + std::to_string(*request.file);
        requests.push_back(line);
        if (!hold) co_return next_answer();
        auto [tx, rx] = runtime::oneshot::channel<BatchAnswer>();
        waiting.emplace(std::move(tx));
        auto answer = co_await std::move(rx);
        co_return answer.value_or(BatchAnswer{});
    }
    BatchAnswer next_answer() {
        if (script.empty()) {
            ADD_FAILURE() << "unexpected request " << requests.back();
            return {};
        }
        BatchAnswer answer = script.front();
        script.pop_front();
        return answer;
    }
};

struct HolderProps {
    friend bool operator==(const HolderProps&, const HolderProps&) = default;
};

inline reactive::Element holder(const HolderProps&) { return el("main").child(ui::dezuvodo_panel()); }

struct Panel {
    ScriptedHost host;
    RemoteApp app;
    reactive::TestRenderer r;

    Panel()
        : r(reactive::component(holder, HolderProps{}), [this](reactive::VirtualDom& dom) {
              app.host = &host;
              dom.provide_root_context(app);
          }) {
        r.render();
    }

    // What files.js sends once the user picked or dropped files.
    void choose(std::string json) {
        r.dispatch(".dezuvodo-chosen", "change", reactive::FormData{std::move(json), {}, std::nullopt});
        r.render();
    }
    void pick_mode(std::string text) {
        r.dispatch("select", "change", reactive::FormData{std::move(text), {}, std::nullopt});
        r.render();
    }
    void release() {
        ASSERT_TRUE(host.waiting) << "no request is waiting";
        auto tx = std::move(*host.waiting);
        host.waiting.reset();
        tx.send(host.next_answer());
        r.render();
    }
    std::string progress() {
        const auto* span = r.dom().query(".dezuvodo-progress");
        return span ? r.dom().outer_html(*span->children.at(1)->children.at(0)) : "";
    }
    std::string notices() {
        std::string out;
        for (const auto* li : r.dom().query_all("li")) out += r.dom().outer_html(*li->children.at(0)) + "\n";
        return out;
    }
    bool busy() { return r.dom().query(".dezuvodo-panel")->attribute("data-remote-busy") != nullptr; }
    std::string requests() const {
        std::string out;
        for (const auto& l : host.requests) out += l + "\n";
        return out;
    }
};

}  // namespace web_remote::dezuvodo_testing
