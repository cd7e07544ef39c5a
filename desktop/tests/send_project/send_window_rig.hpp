#pragma once
// The Send Project window on a TestRenderer: its real root over a real application store, a shell
// double that records the windows it was asked to close, the main window's event channel, and a
// discovery listener on 127.0.0.1 (a port of the system's choosing) that the test's own sockets
// announce desks to from other loopback addresses (127.0.C.H). The listener's table runs on the
// renderer's virtual clock; its socket in real time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/render_until.hpp"
#include "engine/send/discovery_listener.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/blocking_pool.hpp"
#include "ui/windows/send_project/send_project_window.hpp"

namespace send_window_test {

namespace state = tolvane::engine::state;
namespace send = tolvane::engine::send;
using Node = reactive::TestDom::Node;
using namespace std::chrono_literals;

inline std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}

inline std::string text_of(const Node& n) {
    if (n.kind == Node::Kind::text) return n.text;
    std::string out;
    for (const Node* c : n.children) out += text_of(*c);
    return out;
}

// A UDP socket bound to 127.0.`c`.`h`, the address a desk announces from.
class DeskSocket {
public:
    DeskSocket(std::uint8_t c, std::uint8_t h) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | (std::uint32_t{c} << 8) | h);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    }
    ~DeskSocket() { ::close(fd_); }
    DeskSocket(const DeskSocket&) = delete;
    DeskSocket& operator=(const DeskSocket&) = delete;
    void announce(std::uint16_t to_port, std::string_view name, std::uint16_t port) const {
        const auto ping = fmt::format(R"({{"name":"{}","port":{},"version":"1.0"}})", name, port);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::sendto(fd_, ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(ping.size()));
    }

private:
    int fd_;
};

struct SendWindowRig {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> window = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    runtime::BlockingPool pool{1};
    std::shared_ptr<send::DiscoveryOptions> options = [] {
        auto made = std::make_shared<send::DiscoveryOptions>();
        made->bind_ip = send::Ipv4{127, 0, 0, 1};
        made->port = 0;
        made->reopen_wait = 20ms;
        made->probe = [] {
            send::LocalAddresses local;
            local.ipv4_subnets = {{send::Ipv4{127, 0, 0, 1}, send::Ipv4{255, 0, 0, 0}}};
            local.addresses = {"127.0.0.1", "::1"};
            return local;
        };
        return made;
    }();
    std::optional<runtime::mpsc::Receiver<tolvane::engine::MainWindowEvent>> main_window;
    std::optional<reactive::TestRenderer> r;

    SendWindowRig() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<tolvane::engine::MainWindowEvent>();
        store.root().update([&](state::GlobalStore& g) { g.remote.events = tx; });
        main_window = std::move(rx);
    }

    // A fresh window (the old one's tree, listener and socket dropped first); true once it listens.
    bool open() {
        r.reset();
        options->bound_port->store(0);
        r.emplace(reactive::component(tolvane::ui::windows::send_project::send_project_window,
                                      tolvane::ui::windows::StoreWindowProps{&store}),
                  [this](reactive::VirtualDom& d) {
                      d.provide_root_context<webview_shell::DesktopHandle>(window);
                      d.provide_root_context<reactive::DocumentHandle>(page);
                      d.provide_root_context(tolvane::ui::windows::send_project::SendDiscoveryOverride{options});
                      d.executor().set_blocking_pool(&pool);
                  });
        r->render();
        render_until([&] { return options->bound_port->load() != 0; });
        return options->bound_port->load() != 0;
    }
    template <class Done>
    bool render_until(Done done) {
        test_support::render_until(*r, done, 5s);
        return done();
    }

    // Each row as "Name@H" (the last octet of its IP, checked against the shown address), "*"
    // marking the selected one; the waiting text as "waiting".
    std::string rows() {
        std::vector<std::string> out;
        for (const Node* row : r->dom().query_all(".cue-row")) {
            std::vector<std::string> cells;
            for (const Node* c : row->children)
                if (c->kind == Node::Kind::element) cells.push_back(text_of(*c));
            const auto dot = cells.at(1).rfind('.');
            out.push_back(fmt::format("{}@{}{}", cells.at(0), cells.at(1).substr(dot + 1),
                                      attr(*row, "class").find("multi-selected") != std::string::npos ? "*" : ""));
        }
        if (const Node* empty = r->dom().query(".empty-state")) out.push_back(text_of(*empty) == waiting ? "waiting" : "?");
        return fmt::format("{}", fmt::join(out, " "));
    }
    std::string password() { return attr(*r->dom().query("input"), "value"); }
    // The first element under `n` (itself included) with the tag.
    static const Node* find_tag(const Node& n, std::string_view tag) {
        if (n.kind == Node::Kind::element && n.tag == tag) return &n;
        for (const Node* c : n.children)
            if (const Node* found = find_tag(*c, tag)) return found;
        return nullptr;
    }
    const Node& send_button() { return *find_tag(*r->dom().query(".alert-button-submit"), "button"); }
    std::string send_caption() {
        const Node& b = send_button();
        return text_of(b) + (b.attribute("disabled") ? " (disabled)" : "");
    }

    void type(std::string text) {
        r->dispatch(r->id_of("input"), "input", reactive::FormData{std::move(text), {}, {}});
        r->render();
    }
    void click_row(std::string_view ip) {
        for (const Node* row : r->dom().query_all(".cue-row"))
            for (const Node* c : row->children)
                if (text_of(*c) == ip) r->dispatch(row->id, "click");
        r->render();
    }

    static constexpr std::string_view waiting =
        "Looking for Tolvanes\u2026 Only ones with Remote and its broadcast on are listed.";
};

}  // namespace send_window_test
