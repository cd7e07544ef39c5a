// From the POST of a remote play_cue to each of 100 event-stream clients seeing the cue playing,
// all on 127.0.0.1: the remote server in-process, and on a UI thread driven in real time the main
// window's event loop, the store's play gate, the playback manager on a virtual device and the
// cue manager loop with the desk's snapshot publisher. Each iteration POSTs a play of one cue of
// a 100-cue show, times every client's first snapshot event with the cue playing, then stops the
// cue (untimed) and waits until every client has seen it stopped. Counters: `p50_ms` and
// `p99_ms` over every receipt, `post_p50_ms` for the POST's own answer, `first_p99_ms` (POST to
// the first receipt: the desk's share) and `spread_p99_ms` (first to last receipt: the fan-out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "../tests/playback/playback_rig.hpp"
#include "engine/playback/cue_manager.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/playback_adapter.hpp"
#include "process/memory_policy.hpp"
#include "reactive/scope.hpp"
#include "reactive/store.hpp"
#include "server/remote_publishing.hpp"
#include "support/bench_desk.hpp"
#include "ui/windows/main/event_loop.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_remote_play_events_bench {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace tolvane;
using namespace tolvane::engine;
using Clock = std::chrono::steady_clock;
using tolvane::bench::percentile;

// The desk keeps the memory it frees (main.cpp does this first): a play's sample ring then comes
// from memory already mapped, as in the running desk, instead of fresh pages each time.
const bool memory_kept = (tolvane::keep_freed_memory(), true);

constexpr int client_count = 100;
constexpr std::size_t period_frames = 256;
constexpr auto period = std::chrono::microseconds(5333);

// Never inlined: g++ 12 reports a false "maybe uninitialized" in the record's temporary otherwise.
[[gnu::noinline]] std::unique_ptr<state::AppStore> make_store(state::GlobalStore initial, state::Services services) {
    return std::make_unique<state::AppStore>(std::move(initial), std::move(services));
}

// The desk on its UI thread: built there, driven there by the executor's blocking run until the
// benchmark stops it, and taken down there. A thread of its own calls the virtual device's
// callback every period, as a sound server would.
class UiDesk {
public:
    UiDesk() {
        auto ready = std::make_shared<std::promise<void>>();
        auto built = ready->get_future();
        ui_ = std::thread([this, ready] { run(*ready); });
        built.get();
        callback_ = std::thread([this] {
            std::vector<float> buffer(period_frames * 2);
            auto next = Clock::now();
            while (!stop_.load()) {
                (void)device_->render_into(buffer.data(), period_frames);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~UiDesk() {
        stop_.store(true);
        callback_.join();
        executor_->stop();
        ui_.join();
    }
    // The server's share: the snapshot channel's receiver and the main window's event sender.
    runtime::watch::Receiver<std::string> snapshots;
    std::optional<MainWindowSender> events;

private:
    void run(std::promise<void>& ready) {
        playback_test::Rig rig;  // the WAV file, the virtual host and the playback manager
        runtime::UiExecutor executor;
        runtime::BlockingPool pool{16};
        executor.bind_to_current_thread();
        executor.set_blocking_pool(&pool);
        executor_ = &executor;
        device_ = rig.add_device("A").device;

        state::GlobalStore initial;
        auto window = std::make_shared<bench_desk::SilentWindow>();
        initial.main_window_context = window;
        initial.settings.play_cue_min_interval_ms = 0;
        initial.settings.multiplay = true;
        initial.settings.stop_fade_out_time = core::Duration{};
        initial.project.outputs = rig.store.output_list;
        for (std::size_t c = 0; c < 100; ++c) {
            Cue cue;
            cue.id = "cue-" + std::to_string(c);
            cue.number = static_cast<std::uint32_t>(c + 1);
            cue.name = "Cue number " + std::to_string(c + 1);
            if (c == 0) cue.tracks.push_back(rig.audio_track("t0", "A", 30.0));
            initial.project.cues.push_back(std::move(cue));
        }
        auto [snapshot_tx, snapshot_rx] = runtime::watch::channel<std::string>("{}");
        initial.remote.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(snapshot_tx));
        snapshots = std::move(snapshot_rx);
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        events = tx;

        state::Services services;
        services.save_settings = [](const settings::Settings&) {};
        auto store = make_store(std::move(initial), std::move(services));
        state::ManagerPlayback port(*store, rig.manager, state::ManagerWiring{nullptr, nullptr, tx});
        store->services().playback = &port;
        reactive::Store<state::AlertStore> alerts;
        {
            reactive::Scope scope(executor);
            scope.spawn(tolvane::ui::windows::main::main_window_event_loop(*store, alerts.lens(), scope, std::move(rx)));
            playback::ManagerPlays plays(rig.manager, port.services());
            playback::CueManagerParts parts;
            parts.store = store.get();
            parts.plays = &plays;
            parts.time = server::desk_time();
            parts.publish_snapshot = [](state::AppStore& s) { (void)server::publish_remote_snapshot(s, server::desk_time()); };
            playback::CueManager manager(executor, std::move(parts));
            auto loop = executor.spawn(manager.run());
            ready.set_value();
            executor.run();
        }
        rig.manager.multiplexes.clear();
    }

    std::thread ui_;
    std::thread callback_;
    std::atomic<bool> stop_{false};
    runtime::UiExecutor* executor_ = nullptr;
    std::shared_ptr<platform::audio::VirtualDevice> device_;
};

// The remote server on an ephemeral loopback port, fed by the desk's channels.
server::ServerContext server_context(const UiDesk& desk) {
    server::ServerContext context;
    context.snapshots = desk.snapshots;
    context.waveforms = server::remote_waveform_channel().subscribe();
    context.events = *desk.events;
    return context;
}

// Whether the snapshot in one event shows "cue-0" playing; none for another event.
std::optional<bool> cue_zero_playing(std::string_view event) {
    const auto cue = event.find(R"("id":"cue-0",)");
    if (cue == std::string_view::npos) return std::nullopt;
    const auto playing = event.find(R"("playing":)", cue);
    if (playing == std::string_view::npos) return std::nullopt;
    return event.substr(playing + 10, 4) == "true";
}

// 100 event streams read on their own threads. Each client notes when it first sees cue-0 in
// the state `expect` asks for; `seen` counts the clients that have.
class Streams {
public:
    explicit Streams(std::uint16_t port) {
        for (int c = 0; c < client_count; ++c) {
            auto client = std::make_unique<Client>(io_);
            // Each from its own loopback address (127.0.1.x): the server holds only a few event
            // streams for one address.
            client->socket.open(tcp::v4());
            client->socket.bind(tcp::endpoint(asio::ip::address_v4(0x7F000100u + static_cast<unsigned>(c + 1)), 0));
            client->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            asio::write(client->socket, asio::buffer(std::string("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
            clients_.push_back(std::move(client));
        }
        for (auto& client : clients_) read(*client);
        for (int t = 0; t < 4; ++t) threads_.emplace_back([this] { io_.run(); });
    }
    ~Streams() {
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    // From now on, clients look for cue-0 `playing` (or stopped).
    void expect(bool playing) {
        std::lock_guard lock(mutex_);
        expected_ = playing;
        ++generation_;
        seen_ = 0;
        times_.clear();
    }
    // Waits until every client has seen the expected state; their receipt times.
    std::vector<Clock::time_point> wait_all() {
        std::unique_lock lock(mutex_);
        all_seen_.wait(lock, [&] { return seen_ == client_count; });
        return times_;
    }

private:
    struct Client {
        explicit Client(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::string buffer;
        std::array<char, 64 * 1024> chunk{};
        std::uint64_t generation = 0;  // the last generation this client was counted in
    };

    void read(Client& client) {
        client.socket.async_read_some(asio::buffer(client.chunk), [this, &client](boost::system::error_code error, std::size_t n) {
            if (error) return;
            const auto now = Clock::now();
            client.buffer.append(client.chunk.data(), n);
            std::size_t end;
            while ((end = client.buffer.find("\n\n")) != std::string::npos) {
                const auto playing = cue_zero_playing(std::string_view(client.buffer).substr(0, end));
                client.buffer.erase(0, end + 2);
                if (!playing) continue;
                std::lock_guard lock(mutex_);
                if (*playing != expected_ || client.generation == generation_) continue;
                client.generation = generation_;
                times_.push_back(now);
                if (++seen_ == client_count) all_seen_.notify_all();
            }
            read(client);
        });
    }

    asio::io_context io_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable all_seen_;
    bool expected_ = false;
    std::uint64_t generation_ = 0;
    int seen_ = 0;
    std::vector<Clock::time_point> times_;
};

void BM_RemotePlayToEventStreams(benchmark::State& state) {
    UiDesk desk;
    bench_desk::LoopbackServer srv(server_context(desk));
    Streams streams(srv.port());
    // Every stream has its first snapshot (cue-0 stopped) before the first play.
    streams.expect(false);
    (void)streams.wait_all();

    asio::io_context io;
    tcp::socket remote(io);
    remote.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), srv.port()));
    boost::beast::flat_buffer buffer;
    const auto post = [&](const std::string& body) {
        http::request<http::string_body> req{http::verb::post, "/api/action", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        http::write(remote, req);
        http::response<http::string_body> res;
        http::read(remote, buffer, res);
        return res.result() == http::status::no_content;
    };

    std::vector<double> receipts;
    std::vector<double> posts;
    std::vector<double> firsts;   // POST to the first client's receipt: the desk's share
    std::vector<double> spreads;  // first to last receipt: the fan-out's share
    // Warm-up, untimed: the blocking pool's threads each make their first sample rings from
    // fresh pages (several milliseconds each on this machine); a running desk has long paid
    // that by the time it plays a show.
    for (int warm = 0; warm < 48; ++warm) {
        streams.expect(true);
        if (!post(R"({"type":"play_cue","id":"cue-0"})")) break;
        (void)streams.wait_all();
        streams.expect(false);
        if (!post(R"({"type":"stop_cue","id":"cue-0"})")) break;
        (void)streams.wait_all();
    }
    for (auto _ : state) {
        streams.expect(true);
        const auto start = Clock::now();
        if (!post(R"({"type":"play_cue","id":"cue-0"})")) {
            state.SkipWithError("the desk refused the play");
            break;
        }
        posts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        Clock::time_point last = start;
        Clock::time_point first = Clock::time_point::max();
        for (const auto at : streams.wait_all()) {
            receipts.push_back(std::chrono::duration<double, std::milli>(at - start).count());
            last = std::max(last, at);
            first = std::min(first, at);
        }
        firsts.push_back(std::chrono::duration<double, std::milli>(first - start).count());
        spreads.push_back(std::chrono::duration<double, std::milli>(last - first).count());
        state.SetIterationTime(std::chrono::duration<double>(last - start).count());

        streams.expect(false);
        if (!post(R"({"type":"stop_cue","id":"cue-0"})")) {
            state.SkipWithError("the desk refused the stop");
            break;
        }
        (void)streams.wait_all();
    }
    state.counters["p50_ms"] = percentile(receipts, 50);
    state.counters["p99_ms"] = percentile(receipts, 99);
    state.counters["post_p50_ms"] = percentile(posts, 50);
    state.counters["first_p99_ms"] = percentile(firsts, 99);
    state.counters["spread_p99_ms"] = percentile(spreads, 99);
    state.counters["clients"] = client_count;
}
BENCHMARK(BM_RemotePlayToEventStreams)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_remote_play_events_bench
