/*
 * Wraps the system's UDP socket calls in an owning descriptor and a value type for addresses. An
 * address is usable only when its length is non-zero, and from_sockaddr is where that length is
 * set, for received senders, local ports and built IPv4 addresses alike. Failures are turned into
 * error codes from errno right after the call that failed. A receiving loop takes datagrams with
 * recv_link_datagram and hands its errors to pause_after_receive_error.
 */
#include "orrinlink/link_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/ip.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/address_reuse.hpp"
#include "orrinlink/link_clock.hpp"

namespace orrinlink {
namespace {

// Must run directly after the failing call, before anything else can change errno. In an early
// return the code is built before the local socket's destructor closes the descriptor.
std::error_code last_error() noexcept { return {errno, std::system_category()}; }

// These reinterpret the storage without checking it, so the family must be known first.
const sockaddr_in& v4(const sockaddr_storage& s) noexcept { return reinterpret_cast<const sockaddr_in&>(s); }
const sockaddr_in6& v6(const sockaddr_storage& s) noexcept { return reinterpret_cast<const sockaddr_in6&>(s); }

}  // namespace

// A null pointer, another family or a length too short for its family gives an invalid address.
// The stored length is that of the family's structure, even if the caller passed a larger one.
LinkAddress LinkAddress::from_sockaddr(const sockaddr* address, socklen_t length) noexcept {
    LinkAddress out;
    if (address == nullptr) return out;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        std::memcpy(&out.storage_, address, sizeof(sockaddr_in));
        out.length_ = sizeof(sockaddr_in);
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        std::memcpy(&out.storage_, address, sizeof(sockaddr_in6));
        out.length_ = sizeof(sockaddr_in6);
    }
    return out;
}

LinkAddress LinkAddress::ipv4(std::uint32_t address, std::uint16_t port) noexcept {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address);
    return from_sockaddr(reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

LinkAddress LinkAddress::loopback_v4(std::uint16_t port) noexcept { return ipv4(INADDR_LOOPBACK, port); }

// Also false for an invalid address, so false alone does not mean IPv4.
bool LinkAddress::is_ipv6() const noexcept { return valid() && storage_.ss_family == AF_INET6; }

std::uint16_t LinkAddress::port() const noexcept {
    if (!valid()) return 0;
    return ntohs(is_ipv6() ? v6(storage_).sin6_port : v4(storage_).sin_port);
}

// An invalid address stays invalid instead of gaining a port.
LinkAddress LinkAddress::with_port(std::uint16_t port) const noexcept {
    LinkAddress out = *this;
    if (!valid()) return out;
    if (is_ipv6()) {
        auto& a = reinterpret_cast<sockaddr_in6&>(out.storage_);
        a.sin6_port = htons(port);
        a.sin6_flowinfo = 0;
        a.sin6_scope_id = 0;
    } else {
        reinterpret_cast<sockaddr_in&>(out.storage_).sin_port = htons(port);
    }
    return out;
}

bool LinkAddress::is_loopback() const noexcept {
    if (!valid()) return false;
    if (is_ipv6()) return IN6_IS_ADDR_LOOPBACK(&v6(storage_).sin6_addr);
    return (ntohl(v4(storage_).sin_addr.s_addr) >> 24) == 127;
}

// An invalid address matches nothing here, not even another invalid one, whereas operator== treats
// two invalid ones as equal. An IPv4 address does not match its IPv6-mapped form.
bool LinkAddress::same_ip(const LinkAddress& other) const noexcept {
    if (!valid() || !other.valid() || is_ipv6() != other.is_ipv6()) return false;
    if (is_ipv6()) return std::memcmp(&v6(storage_).sin6_addr, &v6(other.storage_).sin6_addr, sizeof(in6_addr)) == 0;
    return v4(storage_).sin_addr.s_addr == v4(other.storage_).sin_addr.s_addr;
}

std::string LinkAddress::ip_text() const {
    // INET6_ADDRSTRLEN is large enough for the longest text of either family.
    char text[INET6_ADDRSTRLEN] = {};
    if (!valid()) return {};
    if (is_ipv6()) inet_ntop(AF_INET6, &v6(storage_).sin6_addr, text, sizeof text);
    else inet_ntop(AF_INET, &v4(storage_).sin_addr, text, sizeof text);
    return text;
}

std::string LinkAddress::text() const {
    if (!valid()) return {};
    const std::string ip = ip_text();
    return (is_ipv6() ? "[" + ip + "]" : ip) + ":" + std::to_string(port());
}

bool operator==(const LinkAddress& a, const LinkAddress& b) noexcept {
    if (!a.valid() || !b.valid()) return a.valid() == b.valid();
    if (a.is_ipv6() != b.is_ipv6() || a.port() != b.port() || !a.same_ip(b)) return false;
    if (!a.is_ipv6()) return true;
    return v6(a.storage_).sin6_flowinfo == v6(b.storage_).sin6_flowinfo &&
           v6(a.storage_).sin6_scope_id == v6(b.storage_).sin6_scope_id;
}

LinkSocket& LinkSocket::operator=(LinkSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close its own descriptor.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

LinkSocket::~LinkSocket() { close(); }

// Can be called repeatedly: the descriptor becomes -1, so the destructor does not close a number
// that may since belong to another file.
void LinkSocket::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Split because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us.
std::error_code LinkSocket::set_receive_timeout(std::uint32_t milliseconds) const noexcept {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return last_error();
    return {};
}

// The way to learn which port the system chose after opening with port 0.
core::expected<std::uint16_t, std::error_code> LinkSocket::local_port() const noexcept {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return core::unexpected(last_error());
    return LinkAddress::from_sockaddr(reinterpret_cast<const sockaddr*>(&local), length).port();
}

// An invalid address is refused before the system call. MSG_NOSIGNAL makes a failure come back as
// an error and not as a SIGPIPE.
std::error_code LinkSocket::send_to(std::span<const std::uint8_t> bytes, const LinkAddress& to) const noexcept {
    if (!to.valid()) return std::make_error_code(std::errc::address_family_not_supported);
    if (::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, to.get(), to.size()) < 0) return last_error();
    return {};
}

// Both descriptors refer to one socket, so they share its port and options, the receive time-out
// included, and the port stays taken until both are closed.
core::expected<LinkSocket, std::error_code> LinkSocket::duplicate() const noexcept {
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return core::unexpected(last_error());
    return LinkSocket(copy);
}

// Linux reports double the size that was set, as it counts its own bookkeeping.
int LinkSocket::buffer_size(int option) const noexcept {
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd_, SOL_SOCKET, option, &value, &length) != 0) return -1;
    return value;
}

core::expected<LinkSocket, std::error_code> open_link_socket(std::uint16_t port) noexcept {
    // Owned from the start, so each early return below closes the descriptor.
    LinkSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.is_open()) return core::unexpected(last_error());
    const int on = 1;
    // Has to come before bind(), which is where address reuse is decided.
    if (core::reuses_address(port) && ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return core::unexpected(last_error());
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return core::unexpected(last_error());
    // Linux caps these at net.core.rmem_max / wmem_max without failing; the desk streams on
    // whatever it gets, so neither a cap nor a refusal matters here.
    (void)::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &link_socket_buffer_bytes, sizeof link_socket_buffer_bytes);
    (void)::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDBUF, &link_socket_buffer_bytes, sizeof link_socket_buffer_bytes);
    (void)::setsockopt(socket.fd(), IPPROTO_IP, IP_TOS, &link_type_of_service, sizeof link_type_of_service);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return core::unexpected(last_error());
    return socket;
}

core::expected<ReceivedDatagram, std::error_code> recv_link_datagram(const LinkSocket& socket,
                                                                      std::span<std::uint8_t> buffer,
                                                                      ReceiveWait wait) noexcept {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    // Applies to this one call; the socket itself stays blocking for other receives.
    const int flags = wait == ReceiveWait::NoWait ? MSG_DONTWAIT : 0;
    const ssize_t got =
        ::recvfrom(socket.fd(), buffer.data(), buffer.size(), flags, reinterpret_cast<sockaddr*>(&from), &length);
    // Zero is not an error but an empty datagram. One longer than the buffer is cut to the
    // buffer's size with no sign of it, so the buffer must exceed the largest expected datagram.
    if (got < 0) return core::unexpected(last_error());
    ReceivedDatagram out;
    // Read as soon as the call returns, so it includes any time the datagram waited in the
    // socket's queue.
    out.arrival_ns = link_clock_ns();
    out.from = LinkAddress::from_sockaddr(reinterpret_cast<const sockaddr*>(&from), length);
    out.length = static_cast<std::size_t>(got);
    return out;
}

bool is_quiet_receive_error(std::error_code error) noexcept {
    // Values are compared as errno numbers, so codes of another category, such as the one send_to
    // gives for an invalid address, are not routine.
    if (error.category() != std::system_category()) return false;
    switch (error.value()) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Compiled only where the two values differ, since a repeated case label is an error.
        case EWOULDBLOCK:
#endif
        case ETIMEDOUT:
        case ECONNREFUSED:
        case ECONNRESET:
        case EINTR: return true;
        default: return false;
    }
}

// Keeps a loop from spinning at full speed on an error that persists, at the cost of blocking the
// calling thread for that time.
void pause_after_receive_error(std::error_code error) noexcept {
    if (!is_quiet_receive_error(error)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace orrinlink
