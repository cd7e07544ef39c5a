/*
 * Serves a fixed map of paths over HTTP on a loopback port. The constructor fills the map and
 * queues the first accept before starting the single thread that runs every handler. Each accepted
 * socket becomes a Session that alternates between read and answer, kept alive by the shared
 * pointer in its pending handler. The destructor stops the loop, then joins the thread.
 */
#include "static_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <thread>

namespace cdp_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// One connection: requests answered in turn until the peer goes.
struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket connected, const std::map<std::string, StaticFile>& served)
        : socket(std::move(connected)), files(served) {}
    tcp::socket socket;
    const std::map<std::string, StaticFile>& files;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;

    void read() {
        // A kept connection reuses this object, so the last request is cleared. The buffer stays,
        // as it may already hold bytes of the next one.
        request = {};
        http::async_read(socket, buffer, request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) self->answer();
        });
    }
    void answer() {
        const std::string target(request.target());
        // The query is cut off: "/index.html?v=2" looks up "/index.html". Without a '?', npos
        // makes substr take the whole target.
        const auto found = files.find(target.substr(0, target.find('?')));
        response = {found == files.end() ? http::status::not_found : http::status::ok, request.version()};
        response.set(http::field::content_type, found == files.end() ? "text/plain" : found->second.content_type);
        response.set(http::field::cache_control, "no-store");
        response.body() = found == files.end() ? "not found" : found->second.body;
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        http::async_write(socket, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec && self->response.keep_alive()) self->read();
        });
    }
};

}  // namespace

struct StaticServer::State {
    // Sessions refer to this map, so it is declared before io and outlives the handlers that io
    // destroys.
    std::map<std::string, StaticFile> files;
    asio::io_context io;
    // Port 0 lets the system pick a free port; port() reads the real one back.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(std::move(socket), files)->read();
            accept();
        });
    }
};

StaticServer::StaticServer(std::map<std::string, StaticFile> files) : state_(std::make_unique<State>()) {
    state_->files = std::move(files);
    state_->accept();
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

StaticServer::~StaticServer() {
    state_->io.stop();
    state_->thread.join();
}

unsigned short StaticServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace cdp_test
