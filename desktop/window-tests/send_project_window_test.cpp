// The Send Project window on a private X display, opened by the main window's menu opener while
// four desks announce themselves (two of them under one name, from two addresses): its title and
// size, the desk rows over the password row over the footer, the only desk heard first selected
// by itself, a real click choosing another row and real keys typing its password. Photographed in
// both themes (/tmp/send-project-{light,dark}.png, and into $TOLVANE_E2E_SCREENSHOTS when set).
// The window's listener listens on 127.0.0.1 at a port of the system's choosing, the desks
// announce from 127.0.0.2 to 127.0.0.5.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/send_project/send_project_window.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace send_project_window_test {

namespace {

namespace state = tolvane::engine::state;
namespace send = tolvane::engine::send;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using json = nlohmann::json;
using page_waits::ask_until;
using webview_shell::testing::run_program;
using namespace std::chrono_literals;

// Runs two coroutines against one window: drive, which reads the page and works it with a real
// pointer and keys, and keep_announcing, which sends the desks' pings. They meet in shared state:
// drive appends to the list of desks that the announcer walks, and the options in `listening`
// reach both the window, through a context, and the announcer, which takes the bound port from
// them. So the window has to be open before a ping can go anywhere. What was heard is judged by
// the page alone, read back as JSON by layout_script.
std::shared_ptr<send::DiscoveryOptions> listening = [] {
    // Port 0 has the system choose a free port, so the number is unknown here. It is read later
    // from bound_port of this same object, which is why the window and the announcer must share
    // one instance.
    auto made = std::make_shared<send::DiscoveryOptions>();
    made->bind_ip = send::Ipv4{127, 0, 0, 1};
    made->port = 0;
    return made;
}();

// The window's root with its listener on the test's port.
reactive::Element send_window_on_test_port(const tolvane::ui::windows::StoreWindowProps& props) {
    // The override is provided before the window's component is built below, so that the component
    // finds it as a context from its parent. The 0 is just a value for the hook to keep.
    reactive::use_hook([] {
        reactive::provide_context(tolvane::ui::windows::send_project::SendDiscoveryOverride{listening});
        return 0;
    });
    return reactive::Element(reactive::component(tolvane::ui::windows::send_project::send_project_window, props));
}

// A desk's announcements from 127.0.0.`host`.
class Desk {
public:
    // Binding decides the source address of the pings, and so which desk they seem to come from:
    // host 3 gives 0x7F000000 | 3, which is 127.0.0.3. The port stays 0, so the system picks the
    // sending port; `port` is merely the number written into the ping.
    Desk(std::uint8_t host, std::string name, std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), name_(std::move(name)), port_(port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | host);
        // One check covers both calls: if the socket could not be made, fd_ is -1 and bind fails
        // on it too.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    }
    ~Desk() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice. The list holds desks
    // by unique_ptr for the same reason: growing it moves pointers, not desks.
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    // Sends one datagram to the loopback address at port `to`, for example {"name":"FOH
    // desk","port":80,"version":"2026.11"}. The name goes in unescaped, so it must hold no quote
    // or backslash. The result of sendto is dropped, since the next round repeats the ping.
    void announce(std::uint16_t to) const {
        const auto ping = fmt::format(R"({{"name":"{}","port":{},"version":"2026.11"}})", name_, port_);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::sendto(fd_, ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }

private:
    int fd_;
    std::string name_;
    std::uint16_t port_;
};

// Gives null until the list, the grid and the footer all exist, so a caller polling for an object
// waits for the whole page. Rectangles are [left, top, width, height], the order that click_at and
// the checks index by. A row's text is its cells joined by " @ ", and `selected` is -1 when no row
// is chosen.
constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const list = document.querySelector('.pick-list');
const grid = document.querySelector('.settings-grid');
const footer = document.querySelector('.bottom-bar');
if (!list || !grid || !footer) return null;
const rows = [...document.querySelectorAll('.pick-list .cue-row')];
return {inner: [window.innerWidth, window.innerHeight], list: rect(list), grid: rect(grid), footer: rect(footer),
        rows: rows.map(rect), shown: rows.map(r => [...r.children].map(c => c.textContent).join(' @ ')),
        selected: rows.findIndex(r => r.classList.contains('multi-selected')),
        field: rect(document.querySelector('.path-row input')),
        masked: document.querySelector('.path-row input').type === 'password' ||
                getComputedStyle(document.querySelector('.path-row input')).webkitTextSecurity === 'disc',
        password: document.querySelector('.path-row input').value,
        summary: document.querySelector('.footer-summary').textContent,
        submit: document.querySelector('.alert-button-submit button').textContent,
        disabled: document.querySelector('.alert-button-submit button').disabled};
)js";

// Clicks the middle of a rectangle from layout_script: [10, 40, 200, 30] is clicked at 110, 55.
// The coordinates are the page's own, taken relative to the X window.
runtime::Task<void> click_at(const std::string& x_window, const json& r) {
    const double x = r[0].get<double>() + r[2].get<double>() / 2;
    const double y = r[1].get<double>() + r[3].get<double>() / 2;
    (void)co_await run_program(webview_shell::testing::pointer_to(x_window, x, y) + " && xdotool click 1");
    // xdotool returns once the click is sent, not once the page has handled it.
    co_await runtime::sleep(100ms);
}

// Announces every desk of `heard` every 400 ms until `done` is set.
runtime::Task<void> keep_announcing(const std::vector<std::unique_ptr<Desk>>* heard, const bool* done) {
    // Takes pointers because drive adds desks and sets the flag while this runs. The walk over the
    // list has no co_await in it, so the list cannot grow under the loop on this executor.
    while (!*done) {
        // The port reads 0 until the listener has bound its socket; such a round sends nothing.
        if (const auto port = listening->bound_port->load())
            for (const auto& desk : *heard) desk->announce(port);
        co_await runtime::sleep(400ms);
    }
}

// The checks here are EXPECTs, since an ASSERT ends in a plain return, which a coroutine may not
// contain. Steps that need an earlier result are therefore guarded by an if.
runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    // As the desk's executor has: the listener learns this computer's addresses there.
    static runtime::BlockingPool pool(1);
    runtime::UiExecutor::current().set_blocking_pool(&pool);
    const auto desk = co_await window_harness::desk(shell);
    co_await main_window::open_menu_window(main_window::SecondaryWindow::send_project, &store, desk.windows,
                                           send_window_on_test_port);
    auto window = co_await window_harness::shown(shell, store.peek().send_window.lock(), 30s);
    if (!window) co_return;
    EXPECT_EQ(window->webview().title(), "Tolvane - Send Project");
    json g = co_await ask_until(window, layout_script, [](const json& v) { return v.is_object(); });
    // The announcer has not been started yet, so the empty list and the disabled button are the
    // window's state with no desk heard.
    EXPECT_EQ(g["shown"], json::array()) << g.dump();
    EXPECT_EQ(g["submit"], "Send");
    EXPECT_EQ(g["disabled"], true);

    // The first desk heard is the only one listed, and selected by itself; the others follow.
    std::vector<std::unique_ptr<Desk>> heard;
    bool done = false;
    auto announcing = runtime::UiExecutor::current().spawn(keep_announcing(&heard, &done));
    heard.push_back(std::make_unique<Desk>(3, "FOH desk", 80));
    g = co_await ask_until(window, layout_script, [](const json& v) { return v.is_object() && v["rows"].size() == 1; });
    EXPECT_EQ(g["selected"], 0);
    EXPECT_EQ(g["submit"], "Send to FOH desk");
    // Added in an order unlike the list's, so the rows expected below show sorting by name and,
    // for the two called "FOH desk", by address.
    heard.push_back(std::make_unique<Desk>(2, "Monitor world", 8080));
    heard.push_back(std::make_unique<Desk>(4, "Stage left playback", 80));
    heard.push_back(std::make_unique<Desk>(5, "FOH desk", 80));
    g = co_await ask_until(window, layout_script, [](const json& v) { return v.is_object() && v["rows"].size() == 4; });
    EXPECT_EQ(g["shown"], json::parse(R"(["FOH desk @ 127.0.0.3", "FOH desk @ 127.0.0.5", "Monitor world @ 127.0.0.2",
                                          "Stage left playback @ 127.0.0.4"])"))
        << g.dump();
    EXPECT_EQ(g["selected"], 0) << "the selection stays on the first desk";
    // The desk is 1280 x 800: 80 % of it is above the floor of 560 x 420.
    EXPECT_EQ(g["inner"], json::parse("[1024, 640]"));
    EXPECT_EQ(g["summary"], "Saved into its DeZuVodo folder; nothing opens there.");
    // Top plus height is the lower edge; it may pass the next part's top by 1 pixel, for rounding.
    EXPECT_LE(g["list"][1].get<double>() + g["list"][3].get<double>(), g["grid"][1].get<double>() + 1)
        << "the password row under the list";
    EXPECT_LE(g["grid"][1].get<double>() + g["grid"][3].get<double>(), g["footer"][1].get<double>() + 1)
        << "the footer under the password row";
    // Either way of hiding the text counts: a password input, or a text input drawn as discs by
    // its style.
    EXPECT_EQ(g["masked"], true);

    const std::string x_window = co_await window_harness::x_window("Send Project");
    // Without four rows, index 2 would hold no rectangle to click.
    if (!x_window.empty() && g["rows"].size() == 4) {
        // Row 2 is "Monitor world". Both clicks use rectangles read before the first one, so
        // choosing a row must not shift the password field. The second click gives the field the
        // focus, which the typed keys follow.
        co_await click_at(x_window, g["rows"][2]);
        co_await click_at(x_window, g["field"]);
        (void)co_await run_program("xdotool type --delay 20 'monitors'");
        // The keys arrive one by one, so the page is polled until the whole word is there; the
        // selection and the button are then read from that same answer.
        g = co_await ask_until(window, layout_script,
                               [](const json& v) { return v.is_object() && v["password"] == "monitors"; });
        EXPECT_EQ(g["selected"], 2);
        EXPECT_EQ(g["submit"], "Send to Monitor world");
        EXPECT_EQ(g["password"], "monitors");
        (void)co_await run_program(webview_shell::testing::pointer_to(x_window, 1010, 630));
        // The pointer has just been moved near the lower right corner of the 1024 x 640 page, off
        // the row and the field it clicked.
        for (const char* theme : {"light", "dark"}) {
            co_await window_harness::show_theme_legible(window, theme, "send-project-");
            co_await window_harness::photograph(x_window, std::string("send-project-") + theme + ".png");
        }
    }
    done = true;
    window.reset();
    window_harness::stop(shell);
}

TEST(SendProjectWindow, ListsTheDesksHeardAndARealClickAndRealKeysChooseOneAndItsPassword) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    EXPECT_EQ(window_harness::run(store, "tolvane-send-project-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace send_project_window_test
