// The JSON body reader refusing 2 MiB of "[" (goal: well under 1 ms), beside a real action. And
// the remote server on loopback: GET /api/state with a 100-cue snapshot from 64 keep-alive
// clients (with and without gzip), the fan-out of one snapshot to 200 event streams (publish to
// last client; p99 reported as a counter), and the memory resident before and after 200 clients
// at once each sent a 2 MiB body (counters, in MB). Bounded: fixed request and publish counts.
// The desk's policy for freed memory applies, as in the running desk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "process/memory_policy.hpp"
#include "server/remote_json.hpp"
#include "server/remote_server.hpp"
#include "server/remote_snapshot.hpp"
#include "support/bench_desk.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_remote_server {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace tolvane;

// The desk keeps the memory it frees (main.cpp does this first).
const bool memory_kept = (tolvane::keep_freed_memory(), true);

// A client socket connected from its own loopback address, 127.0.<block>.<n + 1>: the server
// gives each address only a share of its connections and event streams.
void connect_from(tcp::socket& socket, int block, int n, std::uint16_t port) {
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::address_v4(0x7F000000u | (static_cast<unsigned>(block) << 8) |
                                                    static_cast<unsigned>(n % 254 + 1)),
                              0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

// `clients` clients at once, each on a thread of its own with a socket connected from the
// address block `block` (connect_from) and handed to `client`; returns when all are done.
template <class Client>
void on_client_threads(int clients, int block, std::uint16_t port, Client client) {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            asio::io_context io;
            tcp::socket socket(io);
            connect_from(socket, block, c, port);
            client(socket);
        });
    for (auto& t : threads) t.join();
}

std::string hundred_cue_snapshot() {
    std::vector<engine::Cue> cues(100);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        cues[i].id = "cue-" + std::to_string(i);
        cues[i].number = static_cast<std::uint32_t>(i + 1);
        cues[i].name = "Cue number " + std::to_string(i + 1);
        cues[i].text = "Standby lights and sound for scene " + std::to_string(i / 4);
    }
    server::SnapshotInput in;
    in.cues = cues;
    in.total_duration = [](const engine::Cue&) { return core::Duration::from_secs(95); };
    return server::remote_snapshot_text(in);
}

struct BenchServer {
    runtime::watch::Sender<std::string> snapshots;
    runtime::watch::Sender<std::string> waveforms;
    std::optional<bench_desk::LoopbackServer> running;
    std::uint16_t port = 0;
    BenchServer() {
        auto [stx, srx] = runtime::watch::channel<std::string>(hundred_cue_snapshot());
        auto [wtx, wrx] = runtime::watch::channel<std::string>("{}");
        snapshots = std::move(stx);
        waveforms = std::move(wtx);
        server::ServerContext context;
        context.snapshots = srx;
        context.waveforms = wrx;
        running.emplace(std::move(context));
        port = running->port();
    }
};

void BM_StateRequests(benchmark::State& state) {
    BenchServer srv;
    const bool gzip = state.range(0) != 0;
    constexpr int clients = 64;
    constexpr int per_client = 250;
    std::int64_t done = 0;
    for (auto _ : state) {
        on_client_threads(clients, 3, srv.port, [&](tcp::socket& socket) {
            boost::beast::flat_buffer buffer;
            http::request<http::empty_body> req{http::verb::get, "/api/state", 11};
            req.set(http::field::host, "127.0.0.1");
            if (gzip) req.set(http::field::accept_encoding, "gzip");
            for (int i = 0; i < per_client; ++i) {
                http::write(socket, req);
                http::response<http::string_body> res;
                http::read(socket, buffer, res);
            }
        });
        done += clients * per_client;
    }
    state.SetItemsProcessed(done);
}
BENCHMARK(BM_StateRequests)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EventFanOut(benchmark::State& state) {
    BenchServer srv;
    constexpr int clients = 200;
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    std::vector<asio::streambuf> buffers(clients);
    for (int c = 0; c < clients; ++c) {
        auto s = std::make_unique<tcp::socket>(io);
        connect_from(*s, 1, c, srv.port);
        asio::write(*s, asio::buffer(std::string("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
        // Headers, the first snapshot and the waveforms event.
        asio::read_until(*s, buffers[c], "event: waveforms");
        asio::read_until(*s, buffers[c], "\n\n");
        buffers[c].consume(buffers[c].size());
        sockets.push_back(std::move(s));
    }
    std::vector<double> latencies;
    int n = 0;
    for (auto _ : state) {
        const std::string marker = "\"m\":" + std::to_string(++n) + "}";
        std::vector<std::future<std::chrono::steady_clock::time_point>> arrived;
        const auto start = std::chrono::steady_clock::now();
        srv.snapshots.send("{\"publication\":true," + marker);
        for (int c = 0; c < clients; ++c)
            arrived.push_back(std::async(std::launch::async, [&, c] {
                asio::read_until(*sockets[c], buffers[c], marker);
                buffers[c].consume(buffers[c].size());
                return std::chrono::steady_clock::now();
            }));
        auto last = start;
        for (auto& a : arrived) last = std::max(last, a.get());
        const double ms = std::chrono::duration<double, std::milli>(last - start).count();
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["p99_ms"] = tolvane::bench::percentile(latencies, 99);
}
BENCHMARK(BM_EventFanOut)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// Resident memory of the process in MB (/proc/self/statm).
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))) / 1e6;
}

// Resident memory once it stops falling (the server closes connections a moment after their
// last answer), within 5 s.
double settled_resident_mb() {
    double last = resident_mb();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = resident_mb();
        if (now >= last && i >= 5) return now;
        last = std::min(last, now);
    }
    return last;
}

// 200 clients at once, each from its own address, POST a 2 MiB JSON body (an action padded with
// spaces) and read the answer; three such rounds.
void BM_LargeBodiesResident(benchmark::State& state) {
    BenchServer srv;
    constexpr int clients = 200;
    std::string request = "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + std::to_string(server::json_body_limit) + "\r\n\r\n";
    std::string body = R"({"type":"stop_all"})";
    body.resize(server::json_body_limit, ' ');
    request += body;
    const double before = settled_resident_mb();
    std::atomic<int> answered{0};
    for (auto _ : state) {
        on_client_threads(clients, 2, srv.port, [&](tcp::socket& socket) {
            boost::system::error_code ec;
            asio::write(socket, asio::buffer(request), ec);
            boost::beast::flat_buffer buffer;
            http::response<http::string_body> res;
            http::read(socket, buffer, res, ec);
            if (!ec) answered.fetch_add(1);
        });
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = settled_resident_mb();
    state.counters["answered"] = answered.load();
}
BENCHMARK(BM_LargeBodiesResident)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Bodies a client may send to /api/action: a deep one is refused before anything is built.
void BM_ActionBody(benchmark::State& state) {
    const std::string body =
        state.range(0) == 0 ? std::string(R"({"type":"play_cue","id":"cue-12","pad":false})") : std::string(2u << 20, '[');
    for (auto _ : state) {
        auto action = server::read_remote_action(body);
        benchmark::DoNotOptimize(action);
    }
    state.SetLabel(state.range(0) == 0 ? "play_cue" : "2 MiB of [");
}
BENCHMARK(BM_ActionBody)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_remote_server
