#pragma once
// A real remote server on 127.0.0.1 with an ephemeral port, a Beast client, a stand-in for the
// main window's event loop and a UDP catcher on loopback for discovery pings. Nothing here ever
// sends to another address: the limited broadcast target is 127.0.0.1 and no interface is listed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "server/remote_server.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::server::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool has(const std::string& name) const { return headers.contains(name); }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

inline void set_receive_timeout(int fd, std::chrono::milliseconds t) {
    timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One connection; requests are sent in order on it.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        set_receive_timeout(socket_.native_handle(), std::chrono::seconds(10));
    }
    void send(http::verb method, const std::string& target, const Headers& headers = {}, std::string body = {},
              bool with_host = true) {
        http::request<http::string_body> req{method, target, 11};
        if (with_host) req.set(http::field::host, "127.0.0.1");
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = std::move(body);
        req.prepare_payload();
        // A server that refuses a request early (a body over the limit) answers and closes while
        // the body is still going out; as a browser does, the client then reads that answer.
        boost::system::error_code ec;
        http::write(socket_, req, ec);
        if (ec && ec != asio::error::broken_pipe && ec != asio::error::connection_reset) {
            throw boost::system::system_error(ec);
        }
    }
    Reply receive(bool head = false) {
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.skip(head);
        http::read(socket_, buffer_, parser);
        Reply r;
        r.status = static_cast<int>(parser.get().result_int());
        for (const auto& field : parser.get()) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = std::string(field.value());
        }
        r.body = parser.get().body();
        return r;
    }
    Reply request(http::verb method, const std::string& target, const Headers& headers = {}, std::string body = {}) {
        send(method, target, headers, std::move(body));
        return receive(method == http::verb::head);
    }
    tcp::socket& socket() { return socket_; }
    boost::beast::flat_buffer& buffer() { return buffer_; }

private:
    asio::io_context io_;
    tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

// A raw connection: bytes out, the status line of each answer in.
class RawClient {
public:
    // From `from`, a loopback address such as "127.0.0.2" (every 127.x.y.z is this machine's).
    explicit RawClient(std::uint16_t port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 || (ntohl(source.sin_addr.s_addr) >> 24) != 127 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
            ADD_FAILURE() << "cannot send from " << from;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "no connection";
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    void send(std::string_view bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void half_close() { ::shutdown(fd_, SHUT_WR); }
    // The status of the next answer (its head only): 0 when the connection closed without one,
    // -1 when none came within `within`.
    int status(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        set_receive_timeout(fd_, within);
        for (;;) {
            if (const auto end = in_.find("\r\n\r\n"); end != std::string::npos) {
                const std::string head = in_.substr(0, end + 4);
                in_.erase(0, end + 4);
                return head.starts_with("HTTP/1.1 ") ? std::stoi(head.substr(9, 3)) : 0;
            }
            char data[4096];
            const auto n = ::recv(fd_, data, sizeof data, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
            if (n <= 0) return 0;
            in_.append(data, static_cast<std::size_t>(n));
        }
    }
    // Whether the server closed the connection (a read ends) within `within`.
    bool closed_within(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        char data[4096];
        for (;;) {
            // A connection that keeps sending (an event stream's pings) is still open at the deadline.
            // Rounded up: a short wait must still look once instead of giving up before it reads.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            set_receive_timeout(fd_, left);
            const auto n = ::recv(fd_, data, sizeof data, 0);
            if (n > 0) continue;  // the rest of an answer
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

private:
    int fd_;
    std::string in_;
};

// Reads an event stream's decoded body.
class EventReader {
public:
    EventReader(std::uint16_t port, const Headers& headers = {}) : client_(port) {
        client_.send(http::verb::get, "/api/events", headers);
        parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
        http::read_header(client_.socket(), client_.buffer(), parser_);
        for (const auto& field : parser_.get()) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            headers_[name] = std::string(field.value());
        }
    }
    // Events ("field: value" lines, without the blank line) until `count` arrived or time ran out.
    std::vector<std::string> events(std::size_t count, std::chrono::milliseconds within) {
        set_receive_timeout(client_.socket().native_handle(), within);
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (take().size() < count && std::chrono::steady_clock::now() < deadline) {
            char chunk[65536];
            parser_.get().body().data = chunk;
            parser_.get().body().size = sizeof chunk;
            boost::system::error_code ec;
            http::read_some(client_.socket(), client_.buffer(), parser_, ec);
            text_.append(chunk, sizeof chunk - parser_.get().body().size);
            if (ec && ec != http::error::need_buffer) break;
        }
        auto out = take();
        if (out.size() > count) out.resize(count);
        consumed_ += [&] {
            std::size_t n = 0, pos = consumed_;
            for (std::size_t i = 0; i < out.size(); ++i) {
                auto end = text_.find("\n\n", pos);
                n += end + 2 - pos;
                pos = end + 2;
            }
            return n;
        }();
        return out;
    }
    std::map<std::string, std::string>& headers() { return headers_; }
    tcp::socket& socket() { return client_.socket(); }

private:
    std::vector<std::string> take() const {
        std::vector<std::string> out;
        std::size_t pos = consumed_;
        for (;;) {
            auto end = text_.find("\n\n", pos);
            if (end == std::string::npos) break;
            out.push_back(text_.substr(pos, end - pos));
            pos = end + 2;
        }
        return out;
    }
    Client client_;
    http::response_parser<http::buffer_body> parser_;
    std::map<std::string, std::string> headers_;
    std::string text_;
    std::size_t consumed_ = 0;
};

// Stands in for the main window's event loop: answers remote actions as told.
class FakeMainWindow {
public:
    explicit FakeMainWindow(engine::MainWindowReceiver rx) : rx_(std::move(rx)) {
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeMainWindow() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<bool> answer{true};
    std::atomic<bool> stalled{false};   // takes nothing while set
    std::atomic<bool> hold{false};      // takes requests but never answers while set
    std::vector<std::string> carried_out() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::vector<engine::MainWindowEvent> others() {
        std::lock_guard lock(mutex_);
        return others_;
    }
    std::size_t held() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    void release_held() {
        std::lock_guard lock(mutex_);
        for (auto& r : held_) r->send(answer.load());
        held_.clear();
    }

private:
    static std::string name_of(const remote_protocol::RemoteAction& a) {
        static const char* names[] = {"play_cue", "seek_cue", "stop_cue", "stop_all", "reset_played_cues",
                                      "toggle_multiplay", "toggle_select_next_on_play", "set_output_volume"};
        return names[a.index()];
    }
    void loop() {
        while (!stop_) {
            if (stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            auto event = rx_.try_recv();
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::lock_guard lock(mutex_);
            if (auto* request = std::get_if<engine::RemoteActionRequest>(&*event)) {
                const bool play = std::holds_alternative<remote_protocol::PlayCue>(request->action) ||
                                  std::holds_alternative<remote_protocol::SeekCue>(request->action);
                if (play && request->reply->is_closed()) continue;  // the route gave up: never played late
                done_.push_back(name_of(request->action));
                if (hold)
                    held_.push_back(request->reply);
                else
                    request->reply->send(answer.load());
            } else {
                others_.push_back(std::move(*event));
            }
        }
    }
    engine::MainWindowReceiver rx_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> done_;
    std::vector<engine::MainWindowEvent> others_;
    std::vector<std::shared_ptr<runtime::oneshot::Sender<bool>>> held_;
};

// Receives discovery pings on a loopback UDP port.
class PingCatcher {
public:
    PingCatcher() : socket_(io_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        set_receive_timeout(socket_.native_handle(), std::chrono::milliseconds(100));
    }
    std::uint16_t port() const { return socket_.local_endpoint().port(); }
    using Caught = std::vector<std::pair<std::string, std::uint16_t>>;
    // Datagrams (text and sender port) arriving within `within`.
    Caught catch_for(std::chrono::milliseconds within) {
        return catch_until([](const Caught&) { return false; }, within);
    }
    // Datagrams until `enough(caught)` holds or `limit` has passed, so a busy machine's late ping
    // is waited for rather than missed.
    template <class Enough>
    Caught catch_until(Enough enough, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        Caught out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!enough(out) && std::chrono::steady_clock::now() < deadline) {
            // A plain recvfrom: Asio's blocking receive waits past SO_RCVTIMEO.
            char data[2048];
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const auto n = ::recvfrom(socket_.native_handle(), data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
            if (n >= 0) out.emplace_back(std::string(data, static_cast<std::size_t>(n)), ntohs(from.sin_port));
        }
        return out;
    }

private:
    asio::io_context io_;
    udp::socket socket_;
};

// A run of a test sends nothing beyond loopback: the discovery broadcast is off, and a test that
// turns it on pings 127.0.0.1 (with no interface to add a target).
inline void keep_discovery_on_loopback(ServerContext& ctx) {
    ctx.discovery->enabled = 0;
    ctx.hooks.limited_broadcast = "127.0.0.1";
    ctx.hooks.interfaces = [] { return std::vector<InterfaceAddress>{}; };
}

// The desk's ends of a context's channels (see `attach_channels`).
struct DeskChannels {
    runtime::watch::Sender<std::string> snapshots;
    runtime::watch::Sender<std::string> waveforms;
    engine::MainWindowReceiver events;
};

// New channels for the snapshots ("{}" until one is sent), the waveforms and the main window's
// events, their server ends in `ctx`; the desk's ends, which the caller holds for as long as the
// server should find them there.
inline DeskChannels attach_channels(ServerContext& ctx) {
    auto [stx, srx] = runtime::watch::channel<std::string>("{}");
    auto [wtx, wrx] = runtime::watch::channel<std::string>("{}");
    auto [etx, erx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    ctx.snapshots = srx;
    ctx.waveforms = wrx;
    ctx.events = etx;
    return {std::move(stx), std::move(wtx), std::move(erx)};
}

// A context with live channels and nothing else, for runs that serve no requests.
inline ServerContext bare_context() {
    ServerContext ctx;
    keep_discovery_on_loopback(ctx);
    (void)attach_channels(ctx);
    return ctx;
}

struct Harness {
    std::filesystem::path folder;
    runtime::watch::Sender<std::string> snapshots;
    runtime::watch::Sender<std::string> waveforms;
    std::unique_ptr<FakeMainWindow> main_window;
    std::shared_ptr<test_support::RecordingSink> logs = std::make_shared<test_support::RecordingSink>();
    ServerContext context;
    std::atomic<std::int64_t> clock_offset_secs{0};  // added to the server's monotonic clock
    // Set by the test while the server's threads read it. Largest value: unknown.
    std::atomic<std::uint64_t> free_space{std::numeric_limits<std::uint64_t>::max()};
    std::uint16_t port = 0;
    std::thread thread;

    explicit Harness(const std::function<void(ServerContext&)>& configure = {}) {
        folder = std::filesystem::temp_directory_path() /
                 ("tolvane-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(next_id()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        core::log::add_sink(logs, core::log::Filter(core::log::Level::Info));
        DeskChannels channels = attach_channels(context);
        snapshots = std::move(channels.snapshots);
        waveforms = std::move(channels.waveforms);
        main_window = std::make_unique<FakeMainWindow>(std::move(channels.events));
        context.port = 0;
        keep_discovery_on_loopback(context);
        context.upload_folder->set(folder);
        context.hooks.downloads_folder = [f = folder] { return f / "Downloads"; };
        context.hooks.monotonic_now = [this] {
            return std::chrono::steady_clock::now() + std::chrono::seconds(clock_offset_secs.load());
        };
        context.hooks.free_space = [this](const std::filesystem::path&) -> std::optional<std::uint64_t> {
            const std::uint64_t bytes = free_space.load();
            if (bytes == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
            return bytes;
        };
        if (configure) configure(context);
        start();
    }
    void start() {
        std::promise<std::uint16_t> bound;
        auto future = bound.get_future();
        context.cancel = runtime::CancellationToken();
        auto ctx = context;
        auto done = std::make_shared<std::promise<std::uint16_t>>(std::move(bound));
        ctx.hooks.on_bound = [done](std::uint16_t p) { done->set_value(p); };
        thread = std::thread([ctx] { run_remote_server_thread(ctx); });
        port = future.get();
    }
    void stop() {
        context.cancel.cancel();
        if (thread.joinable()) thread.join();
    }
    ~Harness() {
        stop();
        core::log::remove_sink(logs);
        main_window.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    Client client() const { return Client(port); }
    static int next_id() {
        static std::atomic<int> id{0};
        return ++id;
    }
};

}  // namespace tolvane::server::testing
