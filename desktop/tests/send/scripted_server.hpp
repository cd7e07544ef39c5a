/*
 * A single thread serves connections one after another: it accepts, reads one request up to its
 * Content-Length, records it, asks the script for an answer and closes the connection. A client
 * therefore needs a new connection for each request, and the script's number counts requests
 * across all of them. Tests may call exchanges() while the server runs, as it returns a copy made
 * under the lock. The destructor sets stop_ and joins the thread before it closes the listener.
 */
#pragma once
// A loopback TCP server that answers each request with what the test scripts: a raw reply, or
// silence until the client gives up. It records every request (head and body). 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace send_test {

struct Exchange {
    std::string head;
    std::string body;
    // Expects a POST: it skips the five characters of "POST " and reads to the next space, so
    // "POST /api/login HTTP/1.0" gives "/api/login".
    std::string route() const { return head.substr(5, head.find(' ', 5) - 5); }
    // Matches a whole line, between two line ends. The last header is found too, because head
    // keeps its final line end.
    bool has_header(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
};

inline std::string reply(int status, const std::string& body = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

class ScriptedServer {
public:
    // Gets the request's number (from 0) and the request; none: stay silent until the client closes.
    using Script = std::function<std::optional<std::string>(std::size_t, const Exchange&)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0)
            std::abort();
        socklen_t size = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
        // sin_port was 0 at the bind, so the kernel chose the port. The socket already listens
        // here, so a client may connect before the thread first accepts.
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    std::vector<Exchange> exchanges() {
        std::lock_guard lock(mutex_);
        return exchanges_;
    }

private:
    // Polls in steps of 20 ms so that stop_ is noticed soon; false means the server is stopping. A
    // peer that closed also counts as readable, and recv then returns 0.
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void serve() {
        while (wait_readable(listener_)) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Exchange exchange;
            std::string bytes;
            char buffer[65536];
            std::size_t length = 0;
            bool head_done = false;
            while (wait_readable(fd)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
                if (!head_done) {
                    const auto end = bytes.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    head_done = true;
                    // Keeps the last header's line end and drops the blank line. What stays in
                    // bytes is the part of the body that came along with the head.
                    exchange.head = bytes.substr(0, end + 2);
                    bytes.erase(0, end + 4);
                    const auto at = exchange.head.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ".
                    length = std::strtoull(exchange.head.c_str() + at + 16, nullptr, 10);
                }
                if (bytes.size() >= length) break;
            }
            exchange.body = bytes;
            std::size_t index = 0;
            {
                // Recorded before the script is asked, so a test can wait for a request to show up
                // in exchanges() and act while the client still waits for its reply.
                std::lock_guard lock(mutex_);
                index = exchanges_.size();
                exchanges_.push_back(exchange);
            }
            if (auto answer = script_(index, exchange)) {
                ::send(fd, answer->data(), answer->size(), MSG_NOSIGNAL);
            } else {
                while (wait_readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
            }
            ::close(fd);
        }
    }

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Exchange> exchanges_;
    std::thread thread_;
};

}  // namespace send_test
