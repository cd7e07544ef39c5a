#pragma once
// UDP sockets of the link, and the addresses of its peers.
//
//   open_link_socket    an IPv4 socket bound to 0.0.0.0:port (0: any free port), close-on-exec,
//                       address reuse on a fixed port (never on a free one: no other socket
//                       can then share it), broadcast on, 4 MiB buffers (capped by the system's
//                       limits) and the expedited-forwarding type of service
//   recv_link_datagram  one datagram with its sender and its arrival time on link_clock_ns
//
// A socket belongs to the thread that receives on it; a duplicate (duplicate()) may send from
// another thread. Errors come back as the system's error codes, unchanged: a receive time-out
// (SO_RCVTIMEO) is EAGAIN, and a datagram refused by a closed port on this machine surfaces as
// ECONNREFUSED on a later receive; is_quiet_receive_error() names the kinds that are routine.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "core/expected.hpp"

namespace orrinlink {

inline constexpr std::size_t link_receive_buffer_size = 9000;
inline constexpr int link_socket_buffer_bytes = 4 * 1024 * 1024;
inline constexpr int link_type_of_service = 0xB8;

// An IPv4 or IPv6 socket address with its port.
class LinkAddress {
public:
    LinkAddress() = default;
    static LinkAddress from_sockaddr(const sockaddr* address, socklen_t length) noexcept;
    // 127.0.0.1 at `port`.
    static LinkAddress loopback_v4(std::uint16_t port) noexcept;
    // An IPv4 address given in host byte order.
    static LinkAddress ipv4(std::uint32_t address, std::uint16_t port) noexcept;

    bool valid() const noexcept { return length_ != 0; }
    bool is_ipv6() const noexcept;
    std::uint16_t port() const noexcept;
    // The same IP address with another port; IPv6 flow information and scope become 0.
    LinkAddress with_port(std::uint16_t port) const noexcept;
    // 127.x.x.x or ::1.
    bool is_loopback() const noexcept;
    // Same family and IP address; ports, flow information and scope not compared.
    bool same_ip(const LinkAddress& other) const noexcept;
    // "192.168.1.20:27415", "[::1]:9000".
    std::string text() const;
    // The IP address alone: "192.168.1.20", "::1".
    std::string ip_text() const;

    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t size() const noexcept { return length_; }

    // Family, port and address; for IPv6 also flow information and scope.
    friend bool operator==(const LinkAddress& a, const LinkAddress& b) noexcept;

private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
};

class LinkSocket {
public:
    LinkSocket() = default;
    explicit LinkSocket(int fd) noexcept : fd_(fd) {}
    LinkSocket(LinkSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LinkSocket& operator=(LinkSocket&& other) noexcept;
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;
    ~LinkSocket();

    bool is_open() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    void close() noexcept;
    // Gives the descriptor up to a new owner (an Asio socket); this object is then closed.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // SO_RCVTIMEO; 0 waits for ever.
    std::error_code set_receive_timeout(std::uint32_t milliseconds) const noexcept;
    core::expected<std::uint16_t, std::error_code> local_port() const noexcept;
    // One datagram with a single send call.
    std::error_code send_to(std::span<const std::uint8_t> bytes, const LinkAddress& to) const noexcept;
    // A second handle of the same socket (close-on-exec).
    core::expected<LinkSocket, std::error_code> duplicate() const noexcept;
    // SO_RCVBUF or SO_SNDBUF as the system reports it; negative when it cannot be read.
    int buffer_size(int option) const noexcept;

private:
    int fd_ = -1;
};

core::expected<LinkSocket, std::error_code> open_link_socket(std::uint16_t port) noexcept;

struct ReceivedDatagram {
    LinkAddress from;
    std::size_t length = 0;
    std::uint64_t arrival_ns = 0;
};

enum class ReceiveWait : std::uint8_t { UpToTimeout, NoWait };

core::expected<ReceivedDatagram, std::error_code> recv_link_datagram(const LinkSocket& socket,
                                                                      std::span<std::uint8_t> buffer,
                                                                      ReceiveWait wait = ReceiveWait::UpToTimeout) noexcept;

// Timed out / would block, connection refused or reset, interrupted: routine on a link socket.
bool is_quiet_receive_error(std::error_code error) noexcept;

// The pause of a receiving loop after an error: 1 ms, except after a routine one.
void pause_after_receive_error(std::error_code error) noexcept;

}  // namespace orrinlink
