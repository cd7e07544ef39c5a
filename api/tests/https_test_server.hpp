/*
 * Runs a TLS server on a background thread so that client tests can make real HTTPS requests. The
 * constructor opens the port and starts the thread; serve takes connections one after another and
 * answer reads a request head, records its target, asks route_ for a Reply and sends it. Test and
 * server thread share targets_ under mutex_ and stop_ as an atomic flag. The destructor raises the
 * flag and joins before it releases the socket and the TLS context.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 (port 0) with the test certificate of tests/data, standing in
// for the maker's update service. One connection at a time; each request is answered by `route`.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace api_test {

// With its defaults this is an empty 200 answer; tests set just the members they need by
// designated initializers, which must follow the declaration order.
struct Reply {
    int status = 200;
    std::string body{};
    std::optional<std::size_t> stated_length{};// the Content-Length header; none: the body's size
    bool head_only = false;                    // send the head, then hold the connection
    bool silent = false;                       // accept, then never answer
    std::string location{};
};

class HttpsTestServer {
public:
    explicit HttpsTestServer(std::function<Reply(const std::string& target)> route) : route_(std::move(route)) {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context_, TOLVANE_TEST_DATA "/server-cert.pem", SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context_, TOLVANE_TEST_DATA "/server-key.pem", SSL_FILETYPE_PEM);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // Port 0 let the kernel choose a free port, so the number has to be read back before
        // base_url can name it.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, since serve uses the listener and the TLS context at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpsTestServer() {
        // The flag must come before the join: wait_readable and hold loop until they see it.
        stop_ = true;
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // Returns a copy made under the lock, because the server thread may be appending.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            // The 50 ms limit lets the loop notice stop_ even when nobody connects.
            if (::poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    void hold() {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void serve() {
        while (wait_readable(listener_)) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, fd);
            // A failed handshake, such as a client rejecting the certificate, leaves no entry in
            // targets_.
            if (SSL_accept(ssl) == 1) answer(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }
    void answer(SSL* ssl) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const auto first_space = request.find(' ');
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters from
        // position 4 give "/a".
        const std::string target = request.substr(first_space + 1, request.find(' ', first_space + 1) - first_space - 1);
        {
            // Recorded before the reply goes out, so a client that has its answer finds its target
            // here.
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
        }
        Reply reply = route_(target);
        if (reply.silent) return hold();
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nConnection: close\r\n";
        head += "Content-Length: " + std::to_string(reply.stated_length.value_or(reply.body.size())) + "\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        head += "\r\n";
        SSL_write(ssl, head.data(), static_cast<int>(head.size()));
        if (reply.head_only) return hold();
        if (!reply.body.empty()) SSL_write(ssl, reply.body.data(), static_cast<int>(reply.body.size()));
        SSL_shutdown(ssl);
    }

    std::function<Reply(const std::string&)> route_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace api_test
