#pragma once
// Internal to the remote server's sources (includes Beast): one request on a connection, with
// the helpers every route uses, and the routes defined outside http_session.cpp.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "core/expected.hpp"
#include "runtime/waker.hpp"
#include "server/mapped_allocator.hpp"
#include "server/remote_json.hpp"
#include "server/server_internal.hpp"

namespace tolvane::server {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;
// What a connection reads into: past its first few kilobytes (a large body comes through it 64 KiB
// at a time), mapped memory that goes back to the system with the connection.
using ConnectionBuffer = boost::beast::basic_flat_buffer<MappedAllocator<char>>;
using JsonBody = http::basic_string_body<char, std::char_traits<char>, MappedAllocator<char>>;

// Parks a coroutine on its connection's strand until a channel wakes it (through waker()) or a
// deadline passes. Wakes may be spurious; callers poll again and compare the time.
//
// Channels hold the waker, not the alarm: a sender on another thread may keep its copy after the
// coroutine, the alarm and even the server's io_context are gone. The waker's target only reaches
// the alarm while it lives, so a late wake neither posts to a dead executor nor destroys a timer
// after its io_context.
class Alarm final : public std::enable_shared_from_this<Alarm> {
public:
    explicit Alarm(asio::any_io_executor ex);
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    runtime::Waker waker() const { return runtime::Waker(signal_, 1); }
    void wake() { signal_->wake(1); }
    asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    struct Signal final : runtime::WakeTarget {
        std::mutex mutex;
        Alarm* alarm = nullptr;  // none once the alarm is destroyed
        std::atomic<bool> woken{false};
        void wake(std::uint64_t token) override;
    };
    asio::steady_timer timer_;
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
};

// Paces a request body: each read must bring bytes within the stall time-out, and past that
// time the body must average the minimum rate, so a client cannot hold a request (and what it
// has sent of it) by trickling bytes.
struct BodyPace {
    explicit BodyPace(const ServerHooks& hooks)
        : start(std::chrono::steady_clock::now()), stall(hooks.body_stall_timeout),
          min_rate(std::max<std::uint64_t>(hooks.min_body_rate, 1)) {}
    std::chrono::steady_clock::time_point deadline() const {
        const auto by_rate = start + stall + std::chrono::milliseconds(received * 1000 / min_rate);
        return std::min(std::chrono::steady_clock::now() + stall, by_rate);
    }
    std::chrono::steady_clock::time_point start;
    std::chrono::milliseconds stall;
    std::uint64_t min_rate;
    std::uint64_t received = 0;
};

struct Exchange {
    // Built by make_unique, outside any coroutine frame: g++ 12 relocates class-type temporaries
    // of a coroutine bitwise, which breaks strings in their short form.
    Exchange(boost::beast::tcp_stream& s, ConnectionBuffer& b, std::shared_ptr<RunState> r, tcp::endpoint p,
             http::request_parser<http::empty_body>* header_parser, ConnectionTable::Entry& e)
        : stream(s), buffer(b), run(std::move(r)), peer(std::move(p)), entry(e), parser(header_parser),
          held_header(std::in_place, header_parser->get().base()), body_done(header_parser->is_done()) {}
    boost::beast::tcp_stream& stream;
    ConnectionBuffer& buffer;
    std::shared_ptr<RunState> run;
    tcp::endpoint peer;
    ConnectionTable::Entry& entry;  // the connection's place in the run's table
    http::request_parser<http::empty_body>* parser = nullptr;  // the header; moved out to read a body
    std::optional<http::request<http::empty_body>> held_header;  // copy of the header
    bool body_done = false;    // the request's body has been read (or it has none)
    bool force_close = false;  // the connection cannot carry another request
    std::shared_ptr<void> body_share;  // this request's share of the run's body budget

    const http::request<http::empty_body>& request() const;
    std::optional<std::string_view> header(std::string_view name) const;
    std::string peer_ip() const;
    // Whether the request carries the login cookie of a client that proved the current password.
    bool logged_in() const;
    // None when the request is logged in or the password check passes, else its refusal (401 or
    // 429).
    std::optional<http::status> password_status();

    // Responses are built here and handed straight to send(): a coroutine never keeps one in a
    // local of its own (g++ 12 relocates such locals bitwise, which breaks short strings).
    Response response(http::status status, std::string_view content_type, std::string body,
                      http::field extra = http::field::unknown, std::string_view extra_value = {}) const;
    Response empty(http::status status, http::field extra = http::field::unknown, std::string_view extra_value = {}) const;
    // Compresses when the client takes gzip, sends, and tells whether the connection goes on.
    asio::awaitable<bool> send(Response res);
    Response out{};               // the response being sent
    bool out_keep_alive = false;  // whether the connection goes on after it
    asio::awaitable<bool> send_whole();
    asio::awaitable<bool> send_head();

    // The JSON body, refused by media type (415), size (413), a full body budget (503) or a
    // failed read before parsing.
    asio::awaitable<core::expected<BodyText, BodyRefusal>> read_json_body();
    // Tells a client that waits for it ("Expect: 100-continue") to send its body: called where
    // the body is about to be read, so a request refused before that never gets it.
    asio::awaitable<void> continue_if_expected();
    // Arms the stream's deadline for the next read of the body (see BodyPace).
    void pace_body(const BodyPace& pace);
    asio::awaitable<bool> refuse_body(const BodyRefusal& refusal);
};

asio::awaitable<bool> upload_route(Exchange& ex);
asio::awaitable<bool> add_route(Exchange& ex);
asio::awaitable<bool> folder_route(Exchange& ex);
asio::awaitable<bool> folder_done_route(Exchange& ex);

}  // namespace tolvane::server
