/*
 * Sends commands over a WebSocket and sorts what comes back into answers by id and a queue of
 * events. No thread runs in the background: handlers run when a waiting function turns the
 * io_context through run_until, or in the last poll of State's destructor. From the end of open
 * one read is pending, and its handler starts the next after take has filed the message. `call`
 * and wait_event then look for their result in the shared State, so whatever arrives during one
 * wait is there for a later one.
 */
#include "connection.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <map>
#include <vector>

namespace cdp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {
// Events nobody asked for are kept up to this many; older ones are forgotten.
constexpr std::size_t kept_events = 20000;
}  // namespace

// The read handler holds a pointer to this object, so it must keep its address; Connection owns it
// through a unique_ptr. `io` is declared before `ws` because the stream is built on it and must be
// destroyed first.
struct Connection::State {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    std::map<long, Json> answers;
    std::deque<Json> events;  // {"method", "params"}
    std::vector<std::function<void(std::string_view, const Json&)>> listeners;
    std::string broken;  // why the connection is gone; empty while it is up
    long next_id = 1;

    ~State() {
        beast::error_code ignored;
        // Closing makes the pending read end with an error, and its handler then returns without
        // starting another, so the poll below has an end.
        ws.next_layer().socket().close(ignored);
        // Lets the pending read finish (aborted) before the stream it refers to
        // goes.
        io.restart();
        io.poll();
    }

    void start_read() {
        ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                broken = "the browser's connection ended (" + ec.message() + ")";
                return;
            }
            const std::string text = beast::buffers_to_string(buffer.data());
            // Reads append to the buffer, so without this the next message would be parsed
            // together with this one.
            buffer.consume(buffer.size());
            // With exceptions turned off, text that is not JSON gives a discarded value, which is
            // skipped below.
            Json message = Json::parse(text, nullptr, false);
            // A message of an unexpected shape is dropped: nothing may throw out of a handler
            // that runs inside a destructor's poll.
            try {
                if (!message.is_discarded()) take(std::move(message));
            } catch (const Json::exception&) {
            }
            start_read();
        });
    }

    // A message with an id answers a command; one with only a method is an event; one with neither
    // is dropped.
    void take(Json message) {
        if (message.contains("id")) {
            const long id = message["id"].get<long>();
            answers[id] = std::move(message);
            return;
        }
        if (!message.contains("method")) return;
        Json event{{"method", message["method"]}, {"params", message.value("params", Json::object())}};
        const std::string method = event["method"].get<std::string>();
        // A listener must not wait on this connection: the next read starts only after take
        // returns, so nothing could arrive and the wait would time out. Nor may it add a listener,
        // which could invalidate this loop.
        for (const auto& listener : listeners) listener(method, event["params"]);
        events.push_back(std::move(event));
        if (events.size() > kept_events) events.pop_front();
    }

    // Runs the connection's handlers until `done` or the deadline; whether `done`
    // came.
    template <class Done>
    bool run_until(Done done, Clock::time_point deadline) {
        // `done` is tested before the broken state and the deadline, so something already received
        // still counts after the connection has ended, or with a timeout of zero.
        while (!done()) {
            if (!broken.empty()) return false;
            const auto now = Clock::now();
            if (now >= deadline) return false;
            // A context that ran out of work stays stopped and would run nothing until it is
            // restarted.
            if (io.stopped()) io.restart();
            // Runs at most one handler, so `done` is tested again after each.
            io.run_one_for(deadline - now);
        }
        return true;
    }
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::~Connection() = default;

Result<std::unique_ptr<Connection>> Connection::open(unsigned short port, const std::string& path, Millis timeout) {
    auto state = std::make_unique<State>();
    State& s = *state;
    const auto deadline = Clock::now() + timeout;
    bool done = false;
    beast::error_code failure;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    // The handshake starts from the connect handler, so one deadline covers both steps.
    s.ws.next_layer().async_connect(endpoint, [&](beast::error_code ec) {
        if (ec) {
            failure = ec;
            done = true;
            return;
        }
        s.ws.async_handshake("127.0.0.1:" + std::to_string(port), path, [&](beast::error_code hs) {
            failure = hs;
            done = true;
        });
    });
    if (!s.run_until([&] { return done; }, deadline)) return core::unexpected("no WebSocket handshake with the browser in time");
    if (failure) return core::unexpected("cannot connect to the browser: " + failure.message());
    s.ws.text(true);
    // 512 MiB; a larger message makes the read fail, which ends the connection.
    s.ws.read_message_max(512u << 20);  // screenshots of large pages
    // Must come after the handshake, and only once, since each read starts its successor.
    s.start_read();
    return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

Result<Json> Connection::call(std::string_view method, Json params, const std::string& session, Millis timeout) {
    State& s = *state_;
    if (!s.broken.empty()) return core::unexpected(std::string(method) + ": " + s.broken);
    // Ids are not reused, so an answer that arrives after its call timed out cannot be taken for
    // that of a later command.
    const long id = s.next_id++;
    Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    beast::error_code ec;
    s.ws.write(asio::buffer(message.dump()), ec);
    if (ec) {
        s.broken = "the browser's connection ended (" + ec.message() + ")";
        return core::unexpected(std::string(method) + ": " + s.broken);
    }
    if (!s.run_until([&] { return s.answers.contains(id); }, Clock::now() + timeout)) {
        // run_until returns false both for a lost connection and for a passed deadline; this tells
        // them apart.
        if (!s.broken.empty()) return core::unexpected(std::string(method) + ": " + s.broken);
        return core::unexpected(std::string(method) + ": no answer within " + std::to_string(timeout.count()) + " ms");
    }
    Json answer = std::move(s.answers[id]);
    s.answers.erase(id);
    if (answer.contains("error")) {
        const Json& error = answer["error"];
        std::string text = std::string(method) + ": " + error.value("message", std::string("error"));
        if (error.contains("data")) text += " (" + error["data"].dump() + ")";
        return core::unexpected(text);
    }
    // A command answered without a result gives an empty object.
    return answer.value("result", Json::object());
}

Result<Json> Connection::wait_event(std::string_view method, Millis timeout, const std::function<bool(const Json&)>& match) {
    State& s = *state_;
    Json found;
    // Serves as run_until's test, so the queue is searched from its oldest event before waiting
    // and again after each handler. `match` may see the same event many times and should give the
    // same reply each time.
    const auto take = [&] {
        for (auto it = s.events.begin(); it != s.events.end(); ++it) {
            if ((*it)["method"].get_ref<const std::string&>() != method || (match && !match((*it)["params"]))) continue;
            found = std::move((*it)["params"]);
            s.events.erase(it);
            return true;
        }
        return false;
    };
    if (s.run_until(take, Clock::now() + timeout)) return found;
    if (!s.broken.empty()) return core::unexpected(std::string(method) + ": " + s.broken);
    return core::unexpected("no " + std::string(method) + " within " + std::to_string(timeout.count()) + " ms");
}

void Connection::drop_events(std::string_view method) {
    std::erase_if(state_->events, [&](const Json& event) { return event["method"].get_ref<const std::string&>() == method; });
}

// Listeners cannot be removed, so whatever one refers to must live as long as the connection.
void Connection::on_event(std::function<void(std::string_view, const Json&)> listener) {
    state_->listeners.push_back(std::move(listener));
}

bool Connection::broken() const { return !state_->broken.empty(); }

void Connection::pump(Millis time) {
    // The test is never true, so this runs until the time is up, or returns early once the
    // connection is broken.
    state_->run_until([] { return false; }, Clock::now() + time);
}

}  // namespace cdp
