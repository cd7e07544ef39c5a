// The Send Project window, warm (its page joins the desk's web process, whose cache holds the style
// sheets and font after the first opens), through the main window's menu opener while four desks
// announce themselves: from the open request to the first animation frame of the shown, styled
// page. The window's listener listens on 127.0.0.1 at a port of the system's choosing. Goal
// (counter `goal_ms`): under 150 ms. Run under xvfb-run -a with the release preset and
// WEBKIT_DISABLE_COMPOSITING_MODE=1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/time.hpp"
#include "startup.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/send_project/send_project_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace send = tolvane::engine::send;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One options object is shared by both ends: the window's listener receives it through the
// context, and announce() reads the bound port back from it. With port 0 the number is unknown
// until the listener has bound.
std::shared_ptr<send::DiscoveryOptions> listening = [] {
    auto made = std::make_shared<send::DiscoveryOptions>();
    made->bind_ip = send::Ipv4{127, 0, 0, 1};
    made->port = 0;
    return made;
}();

// Wraps the real window component so that the override is in the context before that component is
// built; the opener takes this function in the place of the window's own.
reactive::Element send_window_on_bench_port(const tolvane::ui::windows::StoreWindowProps& props) {
    reactive::use_hook([] {
        reactive::provide_context(tolvane::ui::windows::send_project::SendDiscoveryOverride{listening});
        return 0;
    });
    return reactive::Element(reactive::component(tolvane::ui::windows::send_project::send_project_window, props));
}

// Four desks' announcements from 127.0.0.2 to 127.0.0.5 to the open window's listener, every 200 ms.
runtime::Task<void> announce(const bool* done) {
    const char* names[] = {"FOH desk", "Monitor world", "Stage left playback", "Broadcast truck"};
    std::vector<int> sockets;
    // Hosts 2 to 5 give one socket for each entry of `names`, in the same order, so the send loop
    // can use one index for both.
    for (std::uint32_t host = 2; host <= 5; ++host) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // The address is put together in host order and then swapped: 0x7F000000 | 2 is 127.0.0.2.
        // The port stays 0 from the zeroed struct, so the system picks the source port.
        from.sin_addr.s_addr = htonl(0x7F000000u | host);
        (void)::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        sockets.push_back(fd);
    }
    while (!*done) {
        // A port of 0 counts as not bound yet: nothing is sent and the loop tries again after its
        // sleep.
        if (const auto port = listening->bound_port->load()) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                // The JSON is joined without escaping, so a name added above must hold no quotes
                // or backslashes.
                const std::string ping = std::string(R"({"name":")") + names[i] + R"(","port":80,"version":"1"})";
                (void)::sendto(sockets[i], ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
        co_await runtime::sleep(200ms);
    }
    for (int fd : sockets) ::close(fd);
}

runtime::Task<void> measure(webview_shell::Shell& shell, state::AppStore& store, int warm_up, int count,
                            std::vector<double>& seconds) {
    runtime::BlockingPool pool(1);
    runtime::UiExecutor::current().set_blocking_pool(&pool);
    // Lives in this coroutine's frame while announce() holds its address, so the frame must
    // outlast that loop.
    bool done = false;
    auto announcing = runtime::UiExecutor::current().spawn(announce(&done));
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    // With 3 warm-up opens and a count of 20 this makes 23 opens, of which the last 20 are kept.
    for (int i = 0; i < warm_up + count; ++i) {
        const auto start = Clock::now();
        co_await main_window::open_menu_window(main_window::SecondaryWindow::send_project, &store, windows,
                                               send_window_on_bench_port);
        const auto handle = store.peek().send_window.lock();
        const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
        // An expired handle or another window type both give null here. Leaving the loop makes
        // `seconds` too short, which the benchmark function reports as an error.
        if (opened == nullptr) break;
        const webview_shell::WindowId id = opened->window_id();
        auto window = shell.context(id);
        while (window && !hidden_desk::native_visible(*window)) co_await runtime::sleep(1ms);
        // The first frame of the shown page, awaited directly: a polling wait would add its step.
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        // Taken before the close, so taking the window down is not part of the time.
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        window->post_window_close(id);
        // Lets go of the window's context before waiting for the count to fall back to the main
        // window alone, the state each open starts from.
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    done = true;
    // Longer than the 200 ms sleep in announce(), so that loop wakes, sees the flag and closes its
    // sockets before the shell is told to shut down.
    co_await runtime::sleep(250ms);
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

// All windows are opened and timed inside hidden_desk::run, before the benchmark loop starts; the
// loop then only hands over the stored times, one per iteration.
void BM_SendProjectOpenToFirstFrame(benchmark::State& state) {
    constexpr int warm_up = 3;
    const int count = static_cast<int>(state.max_iterations);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    std::vector<double> seconds;
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-send-project-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(measure(shell, store, warm_up, count, seconds));
    });
    // Checked before the loop, which reads one element per iteration and would otherwise run past
    // the end of `seconds`.
    if (seconds.size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++]);
    state.counters["goal_ms"] = 150;
}
// The fixed 20 iterations are what `max_iterations` returns above, so the number of opens is known
// before the loop runs. Manual times are given in seconds and shown in milliseconds: 0.12 appears
// as 120 ms.
BENCHMARK(BM_SendProjectOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
