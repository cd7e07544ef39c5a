#pragma once
// A page's side of the edit socket for tests: a scripted websocket client over loopback that
// connects to a window's address, reads the server key and batches, and acknowledges when told.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace webview_shell::testing {

// "/{webview id}/{key}" of a window's "ws://127.0.0.1:{port}/{webview id}/{key}".
inline std::string target_of(const std::string& url) { return url.substr(url.find('/', std::string("ws://").size())); }

namespace asio = boost::asio;
namespace beast = boost::beast;

// A page: connects, checks the server key, reads batches, acknowledges when told.
struct Page {
    asio::io_context io;
    beast::websocket::stream<asio::ip::tcp::socket> ws{io};

    void connect(std::uint16_t port, const std::string& target) {
        asio::ip::tcp::resolver r(io);
        asio::connect(ws.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
        ws.handshake("127.0.0.1", target);
    }
    std::string read_text() {
        beast::flat_buffer b;
        ws.read(b);
        EXPECT_TRUE(ws.got_text());
        return beast::buffers_to_string(b.data());
    }
    std::vector<std::uint8_t> read_batch() {
        beast::flat_buffer b;
        ws.read(b);
        EXPECT_TRUE(ws.got_binary());
        auto s = beast::buffers_to_string(b.data());
        return {s.begin(), s.end()};
    }
    void ack() {
        ws.binary(true);
        ws.write(asio::buffer(std::string()));
    }
    // Whether something arrives within `ms` (a batch that must not come yet).
    bool quiet_for(int ms) {
        ws.next_layer().non_blocking(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::array<char, 1> c{};
        beast::error_code ec;
        ws.next_layer().receive(asio::buffer(c), asio::ip::tcp::socket::message_peek, ec);
        ws.next_layer().non_blocking(false);
        return ec == asio::error::would_block;
    }
};

}  // namespace webview_shell::testing
