// Clock synchronisation against a running listening session on loopback: a scripted peer whose
// session clock starts a known time earlier opens CK exchanges and estimates the clock offset
// from each (ts2 − (ts1 + ts3) / 2). The counters give the error against the true origin
// difference in clock units of 100 µs (goal: p99 at most 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "rtpmidi/session.hpp"
#include "runtime/engine.hpp"
#include "../../core/bench/percentiles.hpp"

namespace {

using namespace rtpmidi;
using Clock = std::chrono::steady_clock;

std::optional<control::ClockSync> receive_clock(udp::socket& socket, int wanted_count) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    std::array<std::uint8_t, 600> buffer{};
    while (Clock::now() < until) {
        udp::endpoint from;
        boost::system::error_code error;
        const auto n = socket.receive_from(asio::buffer(buffer), from, 0, error);
        if (error) continue;
        const auto packet = decode_control_packet(std::span(buffer).first(n));
        if (const auto* ck = std::get_if<control::ClockSync>(&packet); ck && ck->count == wanted_count) return *ck;
    }
    return std::nullopt;
}

void BM_ClockSyncOffsetError(benchmark::State& state) {
    runtime::EngineExecutor engine(1);
    // The session's clock starts when its data socket is bound: the binder notes that moment.
    auto bound = std::make_shared<std::atomic<int>>(0);
    auto control_port = std::make_shared<std::atomic<std::uint16_t>>(0);
    auto session_start = std::make_shared<std::atomic<Clock::rep>>(0);
    SessionSettings settings;
    settings.binder = [=](const asio::any_io_executor& ex, std::uint16_t port) {
        auto socket = bind_udp_v4(ex, port);
        if (socket && bound->fetch_add(1) == 0) control_port->store(socket->local_endpoint().port());
        else if (socket) session_start->store(Clock::now().time_since_epoch().count());
        return socket;
    };
    auto handle = spawn_network_midi_session(engine.executor(), settings, ListenMode{0});
    while (session_start->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto port = control_port->load();

    asio::io_context io;
    const auto loopback = asio::ip::make_address_v4("127.0.0.1");
    udp::socket control(io, udp::endpoint(loopback, 0)), data(io, udp::endpoint(loopback, 0));
    data.non_blocking(true);
    control.send_to(asio::buffer(encode_session_packet("IN", 1, 2, "Peer")), udp::endpoint(loopback, port));
    data.send_to(asio::buffer(encode_session_packet("IN", 1, 2, "Peer")), udp::endpoint(loopback, port + 1));
    (void)receive_clock(data, 0);  // the session's own opening exchange

    // The peer's clock began 1.23456 s before the session's.
    const Clock::time_point start(Clock::duration(session_start->load()));
    const auto peer_start = start - std::chrono::microseconds(1'234'560);
    const double true_offset = -12'345.6;  // session clock − peer clock, in units
    std::vector<double> errors;
    std::uint8_t rounds = 0;
    for (auto _ : state) {
        const auto ts1 = session_clock_ticks(peer_start);
        data.send_to(asio::buffer(encode_clock_packet(2, 0, ts1, 0, 0)), udp::endpoint(loopback, port + 1));
        const auto answer = receive_clock(data, 1);
        if (!answer) {
            state.SkipWithError("no CK answer");
            break;
        }
        const auto ts3 = session_clock_ticks(peer_start);
        const auto replies = clock_sync_replies(2, ts3, 1, answer->timestamps[0], answer->timestamps[1], rounds);
        data.send_to(asio::buffer(replies.front()), udp::endpoint(loopback, port + 1));
        const double estimate = static_cast<double>(answer->timestamps[1]) - (static_cast<double>(ts1) + ts3) / 2.0;
        errors.push_back(std::fabs(estimate - true_offset));
    }
    if (!errors.empty()) {
        state.counters["median_error_units"] = tolvane::bench::percentile(errors, 50);
        state.counters["p99_error_units"] = tolvane::bench::percentile(errors, 99);
        state.counters["max_error_units"] = *std::max_element(errors.begin(), errors.end());
    }
    handle.token.cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.shutdown();
}
BENCHMARK(BM_ClockSyncOffsetError)->UseRealTime()->Iterations(2000);

}  // namespace
