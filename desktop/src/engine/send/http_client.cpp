/*
 * Sends one HTTP/1.0 POST over a fresh TCP connection and waits for the answer. `run_request`
 * drives it: it opens a `Connection`, sends the head, lets the request's body function send the
 * rest, then reads and parses the reply. Socket calls block only for a bounded time, so the send
 * and receive loops can look at the shared cancel flag and their time limits between calls. The
 * result is a reply, a cancellation or an error text.
 */
#include "engine/send/http_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "core/percent_encoding.hpp"
#include "core/utf8.hpp"
#include "engine/dezuvodo_names.hpp"

namespace tolvane::engine::send {
namespace {

using Clock = std::chrono::steady_clock;

// Checked before each read, so the text can pass it by almost one step: 65,535 bytes plus a read
// of 4096 gives 69,631 at most.
constexpr std::size_t reply_limit = 65'536;
constexpr std::size_t receive_step = 4096;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// EAGAIN is also what a blocking socket reports when its send or receive timeout runs out, so a
// retry here is mostly the chance to check the cancel flag and the limits again.
bool is_retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ETIMEDOUT; }

// Control characters, DEL and every byte of a multi-byte UTF-8 character fail; an empty text
// passes. `run_request` uses it to decide whether a password can stand in a header line unchanged.
bool printable_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

timeval to_timeval(std::chrono::milliseconds t) {
    // 1500 ms becomes 1 s and 500,000 µs. Zero becomes a zero timeval, which the socket options
    // take as no timeout at all, so `socket_timeout` has to be positive for the loops to wake up.
    return {static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
}

}  // namespace

std::string DeskAddress::text() const {
    // An IPv6 address has colons of its own, so brackets set the port apart: `::1` with port 80
    // gives `[::1]:80`.
    if (ip.find(':') != std::string::npos) return fmt::format("[{}]:{}", ip, port);
    return fmt::format("{}:{}", ip, port);
}

std::string percent_encode(std::string_view text) { return core::percent_encode(text, "-._~"); }

std::string reply_failure_text(const std::variant<HttpReply, Cancelled>& reply) {
    if (std::holds_alternative<Cancelled>(reply)) return "cancelled";
    const auto& r = std::get<HttpReply>(reply);
    switch (r.status) {
    case 401: return "Wrong password";
    case 404:
    case 405: return "That Tolvane is too old to receive projects: update it first";
    case 429: return "Too many wrong passwords: try again in a few seconds";
    case 507: return "Not enough free space on the receiving computer";
    // The body is the other computer's text, so it passes through the same cleaning as announced
    // desk names before it is shown.
    default: return fmt::format("The receiver answered {} {}", r.status, clean_display_text(r.body));
    }
}

core::expected<HttpReply, std::string> parse_http_reply(std::string_view bytes) {
    const std::string text = core::lossy_utf8(bytes);
    const auto split = text.find("\r\n\r\n");
    // Without a blank line `split` is npos: the head is then the whole text and the body stays
    // empty.
    const std::string_view head = std::string_view(text).substr(0, split);
    HttpReply reply;
    if (split != std::string::npos) reply.body = text.substr(split + 4);
    const auto space = head.find(' ');
    if (space == std::string_view::npos) return core::unexpected(std::string("not an HTTP reply"));
    // From `HTTP/1.0 200 OK` this leaves `200 OK`, and the next cut leaves `200`. If no second
    // space follows, the whole rest is taken and must pass the digit check.
    auto number = head.substr(space + 1);
    number = number.substr(0, number.find(' '));
    // Five digits keep the sum at 99,999 or less, so it cannot overflow 32 bits; the check after
    // the loop then makes the cast to 16 bits lossless.
    if (number.empty() || number.size() > 5) return core::unexpected(std::string("not an HTTP reply"));
    std::uint32_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return core::unexpected(std::string("not an HTTP reply"));
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 0xFFFF) return core::unexpected(std::string("not an HTTP reply"));
    reply.status = static_cast<std::uint16_t>(value);
    return reply;
}

core::expected<Connection, std::string> Connection::open(const DeskAddress& address, const SendOptions& options) {
    // Large enough and suitably aligned for both address families; the two pointers below are
    // views of this one zeroed buffer.
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Only numeric addresses are accepted, IPv4 tried first. A host name is not looked up and ends
    // as the EINVAL text.
    if (::inet_pton(AF_INET, address.ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.port);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address.ip.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.port);
        length = sizeof(sockaddr_in6);
    } else {
        return core::unexpected(errno_text(EINVAL));
    }
    // From here the `Connection` owns the descriptor, so every early return closes it.
    // Non-blocking at first, so that the connect can be bounded by `poll` instead of the system's
    // own, much longer limit.
    Connection socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd_ < 0) return core::unexpected(errno_text(errno));
    if (::connect(socket.fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect still under way; any other
        // error is final.
        if (errno != EINPROGRESS) return core::unexpected(errno_text(errno));
        pollfd wait{socket.fd_, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&wait, 1, static_cast<int>(options.connect_timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return core::unexpected(errno_text(errno));
        if (ready == 0) return core::unexpected(errno_text(ETIMEDOUT));
        // A socket also becomes writable when its connect failed, so `poll` alone does not prove
        // success. SO_ERROR holds the outcome, for example ECONNREFUSED, or 0 once connected.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return core::unexpected(errno_text(errno));
        if (error != 0) return core::unexpected(errno_text(error));
    }
    // Back to blocking mode, because the send and receive timeouts set next have no effect on a
    // non-blocking socket: the loops would spin on EAGAIN instead of waiting.
    const int flags = ::fcntl(socket.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return core::unexpected(errno_text(errno));
    const timeval timeout = to_timeval(options.socket_timeout);
    if (::setsockopt(socket.fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(socket.fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        return core::unexpected(errno_text(errno));
    return socket;
}

Connection::~Connection() {
    // A negative descriptor means there is nothing to close, as after a failed `::socket`.
    if (fd_ >= 0) ::close(fd_);
}

SendAll send_all_cancellable(const Connection& socket, std::span<const std::byte> bytes,
                             const std::atomic<bool>& cancel, const SendOptions& options) {
    // The stall limit runs from the last bytes the socket accepted, not from the start, so a slow
    // transfer may take as long as it needs while it keeps moving.
    auto last_progress = Clock::now();
    while (!bytes.empty()) {
        // Relaxed order is enough: the flag only ends the loop, and no other data is read on the
        // strength of it.
        if (cancel.load(std::memory_order_relaxed)) return {SendStatus::Cancelled, {}};
        const std::size_t step = std::min<std::size_t>(bytes.size(), INT_MAX);
        // With MSG_NOSIGNAL a connection closed by the peer comes back as EPIPE instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(socket.fd(), bytes.data(), step, MSG_NOSIGNAL);
        if (n > 0) {
            // A send may take only part: of 10,000 bytes with 4000 accepted, the last 6000 go
            // round again.
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            last_progress = Clock::now();
            continue;
        }
        if (n == 0) return {SendStatus::Failed, std::make_error_code(std::errc::io_error)};
        const int error = errno;
        if (is_retry(error) && Clock::now() - last_progress < options.stall_limit) continue;
        return {SendStatus::Failed, {error, std::generic_category()}};
    }
    return {};
}

std::variant<HttpReply, Cancelled, std::string> read_http_reply(const Connection& socket,
                                                                const std::atomic<bool>& cancel,
                                                                std::chrono::milliseconds deadline_after) {
    // One limit for the whole reply, which arriving bytes do not extend, unlike the stall limit
    // for sending. It is checked between reads, so the wait can overrun by about one
    // `socket_timeout`.
    const auto deadline = Clock::now() + deadline_after;
    std::string bytes;
    char buffer[receive_step];
    while (bytes.size() < reply_limit) {
        if (cancel.load(std::memory_order_relaxed)) return Cancelled{};
        if (Clock::now() >= deadline) return std::string("no reply");
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // The peer closing its side marks the end of the reply; a Content-Length in it is not
        // consulted. If nothing came before the close, parsing the empty text gives the error.
        if (n == 0) break;
        const int error = errno;
        if (is_retry(error)) continue;
        // A peer that reset the connection after its reply has still replied.
        if ((error == ECONNRESET || error == EPIPE) && !bytes.empty()) break;
        return errno_text(error);
    }
    auto parsed = parse_http_reply(bytes);
    if (!parsed) return parsed.error();
    return std::move(*parsed);
}

// The returned function holds a view of `bytes` and references to `cancel` and `options`, so all
// three must outlive it. It leaves `own_failure` empty, so a failed send is treated by
// `run_request` as a connection problem.
BodySender memory_body(std::string_view bytes, const std::atomic<bool>& cancel, const SendOptions& options) {
    return [bytes, &cancel, &options](const Connection& socket) {
        auto sent = send_all_cancellable(socket, std::as_bytes(std::span(bytes.data(), bytes.size())), cancel, options);
        return BodyResult{sent.status, sent.error, {}};
    };
}

RequestOutcome run_request(const DeskAddress& address, const std::string& password, const Request& request,
                           const std::atomic<bool>& cancel, const SendOptions& options) {
    auto socket = Connection::open(address, options);
    if (!socket) return fmt::format("{}: {}", address.text(), socket.error());

    // The length is announced before the body function runs, so that function has to send exactly
    // `content_length` bytes.
    std::string head = fmt::format("POST {} HTTP/1.0\r\nHost: {}\r\nContent-Length: {}\r\n", request.route,
                                   address.text(), request.content_length);
    // An empty password sends no header at all. A single byte outside printable ASCII, such as a
    // line break or part of an umlaut, has the whole password percent-encoded, since it could not
    // stand in a header line as it is.
    if (!password.empty())
        head += fmt::format("X-Remote-Password: {}\r\n", printable_ascii(password) ? password : percent_encode(password));
    for (const auto& [name, value] : request.headers) head += fmt::format("{}: {}\r\n", name, value);
    head += "\r\n";

    BodyResult sent;
    auto head_sent = send_all_cancellable(*socket, std::as_bytes(std::span(head.data(), head.size())), cancel, options);
    sent = {head_sent.status, head_sent.error, {}};
    // An empty body function is skipped, and the request then ends with its head.
    if (sent.status == SendStatus::Completed && request.body) sent = request.body(*socket);

    if (sent.status == SendStatus::Cancelled) return Cancelled{};
    if (sent.status == SendStatus::Failed) {
        // A failure that the body function explains itself is returned as it stands, without
        // waiting for the peer.
        if (!sent.own_failure.empty()) return sent.own_failure;
        // A receiver may refuse early, say with 401 or 507, and close while the body is still
        // going out. The send then fails although an answer is waiting, so a short read comes
        // first and a parsed reply wins over the send error.
        auto late = read_http_reply(*socket, cancel, options.failed_send_reply_deadline);
        if (std::holds_alternative<HttpReply>(late)) return std::get<HttpReply>(std::move(late));
        if (std::holds_alternative<Cancelled>(late)) return Cancelled{};
        return fmt::format("{} closed the connection (disk full, restarted, or password changed?): {}",
                           address.text(), sent.error.message());
    }
    auto reply = read_http_reply(*socket, cancel, options.reply_deadline);
    if (auto* error = std::get_if<std::string>(&reply)) return fmt::format("{}: {}", address.text(), *error);
    if (std::holds_alternative<Cancelled>(reply)) return Cancelled{};
    return std::get<HttpReply>(std::move(reply));
}

}  // namespace tolvane::engine::send
