#pragma once
// The small HTTP/1.0 client a project send speaks to another desk's remote server: one POST per
// TCP connection, the head written as text, the reply read until the server closes. Sockets are
// blocking with 1-second send and receive time-outs, so the cancel flag (read before every send
// call and in every turn of the reading) takes effect within about a second even on a silent
// peer; every send passes MSG_NOSIGNAL, so a dropped peer is an error, never SIGPIPE.
// One thread ("send").
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::send {

// The time limits of a send; tests shorten them.
struct SendOptions {
    std::chrono::milliseconds connect_timeout{3000};
    std::chrono::milliseconds socket_timeout{1000};
    std::chrono::milliseconds reply_deadline{60'000};
    std::chrono::milliseconds failed_send_reply_deadline{2000};
    std::chrono::milliseconds stall_limit{30'000};  // a send that makes no progress fails after it
    double pace_bytes_per_second = 10'485'760.0;    // audio uploads, on average
};

// An IPv4 or IPv6 address with a port.
struct DeskAddress {
    std::string ip;  // "192.168.1.20", "fe80::1"
    std::uint16_t port = 0;
    // "192.168.1.20:80", "[fe80::1]:80"
    std::string text() const;
    friend bool operator==(const DeskAddress&, const DeskAddress&) = default;
};

struct HttpReply {
    std::uint16_t status = 0;
    std::string body;
};

struct Cancelled {};

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ ("/" becomes %2F), upper-case hex.
std::string percent_encode(std::string_view text);

// The text explaining a refused request (or "cancelled").
std::string reply_failure_text(const std::variant<HttpReply, Cancelled>& reply);

// Reads the reply bytes: the head up to the first blank line, the status between the first and
// second space. "not an HTTP reply" when there is no such number. Invalid UTF-8 becomes U+FFFD.
core::expected<HttpReply, std::string> parse_http_reply(std::string_view bytes);

// A connected socket, closed on destruction.
class Connection {
public:
    // Connects within the connect time-out, then sets the send and receive time-outs. The error
    // is the system's text.
    static core::expected<Connection, std::string> open(const DeskAddress& address, const SendOptions& options);
    Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Connection& operator=(Connection&&) = delete;
    ~Connection();
    int fd() const noexcept { return fd_; }

private:
    explicit Connection(int fd) : fd_(fd) {}
    int fd_ = -1;
};

enum class SendStatus : std::uint8_t { Completed, Cancelled, Failed };
struct SendAll {
    SendStatus status = SendStatus::Completed;
    std::error_code error;  // Failed
};

// Sends all of `bytes`; "would block", "timed out" and "interrupted" are retried while the last
// progress is less than the stall limit ago.
SendAll send_all_cancellable(const Connection& socket, std::span<const std::byte> bytes,
                             const std::atomic<bool>& cancel, const SendOptions& options);

// Reads until the server closes or 65,536 bytes arrived; "no reply" when the deadline passes.
std::variant<HttpReply, Cancelled, std::string> read_http_reply(const Connection& socket,
                                                                const std::atomic<bool>& cancel,
                                                                std::chrono::milliseconds deadline);

// One request's end: the reply, a cancellation, or a failure text.
using RequestOutcome = std::variant<HttpReply, Cancelled, std::string>;

// What a request's body sender reports: sent, cancelled, a socket error, or a failure text of
// its own (a local file problem), which ends the request at once.
struct BodyResult {
    SendStatus status = SendStatus::Completed;
    std::error_code error;
    std::string own_failure;
};
using BodySender = std::function<BodyResult(const Connection&)>;

struct Request {
    std::string route;
    std::vector<std::pair<std::string, std::string>> headers;  // after Host, length, password
    std::uint64_t content_length = 0;
    BodySender body;  // none: no body
};

// Connects, sends head and body, reads the reply, closes. `password` empty: no password header.
RequestOutcome run_request(const DeskAddress& address, const std::string& password, const Request& request,
                           const std::atomic<bool>& cancel, const SendOptions& options);

// A body held in memory.
BodySender memory_body(std::string_view bytes, const std::atomic<bool>& cancel, const SendOptions& options);

}  // namespace tolvane::engine::send
