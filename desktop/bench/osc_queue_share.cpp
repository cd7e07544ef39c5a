// The OSC input's queue under a flood from 1, 4, 16 and 200 sender addresses: /next and
// /previous, 64 datagrams a millisecond from the addresses in turn, while the main window takes
// 16 commands a millisecond and a console at another address sends one GO a second. Each
// iteration is one millisecond of that, on a clock of the bench's own (so the shares see the
// flood's own timing however fast the machine is). Counters:
//   `console_share`  the console's GOs handed on, of those it sent (goal: 1, at least 0.9);
//   `console_ms`     the longest a handed-on GO waited in the queue, in the flood's milliseconds
//                    (goal: under 300);
//   items            datagrams handled, so the time per datagram shows what the shares cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_input.hpp"

namespace bench_osc_queue_share {
namespace {

using namespace tolvane::engine;
using std::chrono::milliseconds;

void BM_OscConsoleShareUnderFlood(benchmark::State& state) {
    const auto flooders = static_cast<std::size_t>(state.range(0));
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    QueueBudget queued = osc_input::osc_queue_budget();
    const auto next = *osc::osc_message_from_text("/next", false);
    const auto previous = *osc::osc_message_from_text("/previous", false);
    const auto go = *osc::osc_message_from_text("/go/1", false);
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < flooders; ++i)
        addresses.push_back(fmt::format("127.0.{}.{}", 1 + i / 250, 1 + i % 250));
    const std::string console = "127.1.0.1";
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    std::uint64_t step = 0, turn = 0, handled = 0, gos_sent = 0, gos_taken = 0;
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i, ++turn)
            osc_input::handle_osc_datagram(turn % 2 ? next : previous, addresses[turn % flooders], events, queued, now);
        handled += 64;
        if (step % 1000 == 500) {
            ++gos_sent;
            ++handled;
            osc_input::handle_osc_datagram(go, console, events, queued, now);
        }
        for (int i = 0; i < 16; ++i) {
            auto event = received.try_recv();
            if (!event) break;
            const auto* command = std::get_if<PlaybackActionEvent>(&*event);
            if (command && command->sender == console) {
                ++gos_taken;
                longest = std::max(longest, now - command->sent_at);
            }
        }
        ++step;
        now += milliseconds(1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(handled));
    state.counters["console_share"] = gos_sent ? static_cast<double>(gos_taken) / static_cast<double>(gos_sent) : 0.0;
    state.counters["console_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
// At least ten seconds of the flood's time, so that ten GOs of the console are counted.
BENCHMARK(BM_OscConsoleShareUnderFlood)->Arg(1)->Arg(4)->Arg(16)->Arg(200)->Iterations(10'000);

}  // namespace
}  // namespace bench_osc_queue_share
