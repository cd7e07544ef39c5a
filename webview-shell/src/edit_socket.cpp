/*
 * Delivers batches of edits to webviews over websockets on the loopback interface. One io thread
 * accepts connections and runs the handshakes; each connection that completes one then gets its
 * own blocking sender thread. A table maps a webview id either to messages waiting for a
 * connection or to the channel of a live one, and both producers and senders change it under
 * table_mutex. A batch counts as applied when the page acknowledges it, which WebviewEdits polls
 * for. When the listener fails, it moves to a new port with new keys, and waiting windows are
 * woken to fetch the new address.
 */
#include <sys/random.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/log.hpp"
#include "webview_shell/edits.hpp"

namespace webview_shell {

// Takes a target of the form "/7/KEY?x", giving id 7 when KEY equals client_key. The id is checked
// first, so a bad id is answered with 400 whatever the key is. Segments after the key are ignored.
// client_key must contain no '/' or '?', since both end the key when it is cut out of the target.
core::expected<std::uint32_t, EditSocketRefusal> parse_edit_socket_target(std::string_view target,
                                                                        std::string_view client_key) {
    std::string_view path = target.substr(0, target.find('?'));
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    auto slash = path.find('/');
    std::string_view id_text = path.substr(0, slash);
    // from_chars takes no plus sign, so one is dropped here: "+7" is 7, "++7" is refused.
    if (!id_text.empty() && id_text.front() == '+') id_text.remove_prefix(1);
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    // The end check refuses trailing characters such as "7a", and ec refuses ids that do not fit
    // 32 bits, such as 4294967296.
    if (id_text.empty() || ec != std::errc() || end != id_text.data() + id_text.size())
        return core::unexpected(EditSocketRefusal{400, "Bad Request: Invalid webview ID"});
    if (slash == std::string_view::npos) return core::unexpected(EditSocketRefusal{400, "Bad Request: Missing key"});
    std::string_view rest = path.substr(slash + 1);
    std::string_view key = rest.substr(0, rest.find('/'));
    // Unequal lengths differ at once; equal ones are compared in a time that does not depend
    // on where they differ.
    bool same = key.size() == client_key.size();
    if (same) {
        unsigned char diff = 0;
        for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ client_key[i]);
        same = diff == 0;
    }
    if (!same) return core::unexpected(EditSocketRefusal{403, "Forbidden: Invalid key"});
    return id;
}

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::string_view edit_socket_log_target = "tarsin_desktop::webview";
constexpr auto handshake_deadline = std::chrono::seconds(2);
constexpr auto rebind_backoff = std::chrono::milliseconds(100);

std::string random_key() {
    std::array<std::uint8_t, 256> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the array is full.
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) filled += static_cast<std::size_t>(n);
    }
    return core::base64_encode(std::span<const std::uint8_t>(bytes), true);
}

// The messages fed to one connection's sender. Closing it (the entry was replaced or retired)
// also shuts the socket down, so a sender waiting for an acknowledgement ends too.
struct EditChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<EditMessage> queue;
    bool closed = false;
    // Borrowed from the websocket stream and used just for shutdown; the stream remains the owner
    // that closes it. Stays -1 until attach sets it.
    int socket = -1;

    bool send(EditMessage m) {
        std::lock_guard lock(mutex);
        if (closed) return false;
        queue.push_back(std::move(m));
        ready.notify_one();
        return true;
    }
    void close() {
        std::lock_guard lock(mutex);
        closed = true;
        // Waking the condition variable is not enough: the sender may be blocked in a socket read,
        // which the shutdown makes return.
        if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
        ready.notify_one();
    }
    // Blocks for the next message; none once closed and empty.
    std::optional<EditMessage> next() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return closed || !queue.empty(); });
        // The queue is tested rather than closed, so messages queued before the close are still
        // handed out.
        if (queue.empty()) return std::nullopt;
        EditMessage m = std::move(queue.front());
        queue.pop_front();
        return m;
    }
    // Marks the channel closed and takes its messages under one lock, so no send can slip a
    // message in after the queue was emptied.
    std::deque<EditMessage> drain() {
        std::lock_guard lock(mutex);
        closed = true;
        return std::exchange(queue, {});
    }
};

using Pending = std::deque<EditMessage>;
using Connected = std::shared_ptr<EditChannel>;
using EntryValue = std::variant<Pending, Connected>;

// The three values belong together and are replaced as one under address_mutex, so a reader
// holding the lock never pairs an old port with a new key.
struct Address {
    std::uint16_t port = 0;
    std::string client_key;
    std::string server_key;
};

}  // namespace

// Outlives the server while sender threads run, since each holds a shared reference. Lock order is
// table_mutex first, then a channel's mutex.
struct EditSocketServer::Impl : std::enable_shared_from_this<EditSocketServer::Impl> {
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;

    mutable std::mutex address_mutex;
    Address address;

    // Guards both table and retired, which must be read together to decide whether an id may still
    // have an entry.
    std::mutex table_mutex;
    std::map<std::uint32_t, EntryValue> table;
    // Ids are never taken out again, so a handshake that finishes after retire cannot bring its
    // entry back.
    std::set<std::uint32_t> retired;

    std::atomic<std::uint32_t> next_id{0};
    // Goes up by one with each successful rebind; windows compare it with the value they last saw.
    std::atomic<std::uint64_t> location_generation{0};
    std::mutex waiters_mutex;
    std::vector<runtime::Waker> waiters;

    core::expected<void, std::string> bind() {
        beast::error_code ec;
        tcp::acceptor a(io);
        // Port 0 lets the system pick a free port, which is read back from local_endpoint below.
        tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), 0);
        a.open(ep.protocol(), ec);
        if (!ec) a.bind(ep, ec);
        if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return core::unexpected(ec.message());
        // Each bind draws new keys, so URLs handed out for an earlier listener no longer pass the
        // key check.
        Address fresh{a.local_endpoint().port(), random_key(), random_key()};
        {
            std::lock_guard lock(address_mutex);
            address = std::move(fresh);
        }
        acceptor.emplace(std::move(a));
        return {};
    }

    void accept_next() {
        // One accept is outstanding at a time. The raw pointer holds because the server's
        // destructor stops and joins the io thread while it still owns the Impl.
        acceptor->async_accept([self = this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                self->rebind(ec);
                return;
            }
            self->handshake(std::move(socket));
            // The handshake is asynchronous, so the next accept starts at once and a slow client
            // does not hold up others. After an error, rebind restarts accepting instead.
            self->accept_next();
        });
    }

    // An accept failure: new port, new keys, every window told; a pause so a failing system
    // does not spin.
    void rebind(const beast::error_code& why) {
        TLOG_ERROR(edit_socket_log_target, "Error accepting websocket connection: {}", why.message());
        if (io.stopped() || stopping) return;
        beast::error_code ignored;
        acceptor->close(ignored);
        auto timer = std::make_shared<asio::steady_timer>(io, rebind_backoff);
        // The handler holds the timer itself; without that the timer would be destroyed on return
        // and the wait cancelled.
        timer->async_wait([self = this, timer](beast::error_code ec) {
            if (ec || self->stopping) return;
            if (auto bound = self->bind(); !bound) {
                TLOG_ERROR(edit_socket_log_target, "Failed to bind local TCP listener for edit socket");
                // A failed bind goes round again through the same pause, until it succeeds or the
                // server stops.
                self->rebind(beast::error_code(asio::error::not_connected));
                return;
            }
            // The count goes up before the waiters are taken, so a window registering too late to
            // be woken already reads the new value.
            self->location_generation.fetch_add(1);
            std::vector<runtime::Waker> wake;
            {
                std::lock_guard lock(self->waiters_mutex);
                wake.swap(self->waiters);
            }
            // Woken outside the lock, because a waker may lead straight back to
            // on_next_location_change, which takes waiters_mutex.
            for (auto& w : wake) w.wake();
            self->accept_next();
        });
    }

    using Ws = websocket::stream<beast::tcp_stream>;

    // Reads the HTTP request itself before any websocket upgrade, so that a bad id or key can be
    // refused with a plain HTTP status. A good request is upgraded, the server key is sent as the
    // first text message, and the stream goes to attach.
    void handshake(tcp::socket socket) {
        beast::error_code ignored;
        // Turns off Nagle's delay, so small batches are not held back waiting for more data.
        socket.set_option(tcp::no_delay(true), ignored);
        struct State {
            // Owned separately from State, so the stream can live on with its sender after the
            // handshake state is gone.
            std::shared_ptr<Ws> ws_owner;
            Ws& ws;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::response<http::string_body> refusal;
            std::string server_key;
            std::uint32_t id = 0;
            explicit State(tcp::socket s) : ws_owner(std::make_shared<Ws>(std::move(s))), ws(*ws_owner) {}
        };
        // Each handler captures this pointer, which keeps the buffers and messages alive for as
        // long as an operation uses them.
        auto st = std::make_shared<State>(std::move(socket));
        auto fail = [](const beast::error_code& ec) {
            TLOG_ERROR(edit_socket_log_target, "Error accepting websocket connection: {}", ec.message());
        };
        // One deadline covers the request, the upgrade and the sending of the server key, so a
        // silent client cannot keep a handshake open.
        beast::get_lowest_layer(st->ws).expires_after(handshake_deadline);
        http::async_read(beast::get_lowest_layer(st->ws), st->buffer, st->request,
                         [self = this, st, fail](beast::error_code ec, std::size_t) {
            if (ec) return fail(ec);
            // Copied once, so the client key checked here and the server key sent later come from
            // the same bind even if the listener moves in between.
            Address now;
            {
                std::lock_guard lock(self->address_mutex);
                now = self->address;
            }
            auto checked = parse_edit_socket_target(
                std::string_view(st->request.target().data(), st->request.target().size()), now.client_key);
            if (!checked) {
                const EditSocketRefusal* refusal = &checked.error();
                st->refusal = http::response<http::string_body>(static_cast<http::status>(refusal->status), st->request.version());
                st->refusal.body() = refusal->text;
                st->refusal.prepare_payload();
                st->refusal.keep_alive(false);
                // async_write keeps a reference to the response, which is why it lives in State
                // rather than on the stack.
                http::async_write(beast::get_lowest_layer(st->ws), st->refusal, [st, fail, text = refusal->text](beast::error_code, std::size_t) {
                    beast::error_code ignored2;
                    beast::get_lowest_layer(st->ws).socket().shutdown(tcp::socket::shutdown_both, ignored2);
                    fail(beast::error_code(asio::error::connection_refused));
                    (void)text;
                });
                return;
            }
            st->id = *checked;
            st->server_key = now.server_key;
            // The request has already been read from the socket, so it must be passed in;
            // otherwise the accept would wait for a second one.
            st->ws.async_accept(st->request, [self, st, fail](beast::error_code ec2) {
                if (ec2) return fail(ec2);
                st->ws.text(true);
                st->ws.async_write(asio::buffer(st->server_key), [self, st, fail](beast::error_code ec3, std::size_t) {
                    if (ec3) return fail(ec3);
                    beast::get_lowest_layer(st->ws).expires_never();
                    self->attach(st->ws_owner, st->id);
                });
            });
        });
    }

    // Runs on the io thread after a good handshake and decides whether the connection becomes its
    // webview's live channel. In each case a sender thread is started, since that thread also
    // closes the socket; a channel that starts closed and empty makes it finish at once.
    void attach(std::shared_ptr<Ws> ws, std::uint32_t id) {
        auto channel = std::make_shared<EditChannel>();
        channel->socket = beast::get_lowest_layer(*ws).socket().native_handle();
        std::shared_ptr<EditChannel> displaced;
        {
            std::lock_guard lock(table_mutex);
            if (retired.count(id)) {
                channel->closed = true;
            } else {
                auto it = table.find(id);
                if (it != table.end() && std::holds_alternative<Connected>(it->second)) {
                    TLOG_ERROR(edit_socket_log_target, "Webview {} was already connected. Rejecting new connection.", id);
                    // A second connection for an id ends both: the old channel is closed below and
                    // the new one starts closed. Edits the old one had not delivered go back to
                    // the table for a later connection.
                    displaced = std::get<Connected>(it->second);
                    table.erase(it);
                    channel->closed = true;
                } else {
                    if (it != table.end()) {
                        // Messages queued before the page connected go first, in their order. The
                        // waiting entry must then be erased, because emplace leaves an existing
                        // key untouched.
                        for (auto& m : std::get<Pending>(it->second)) channel->queue.push_back(std::move(m));
                        table.erase(it);
                    }
                    TLOG_INFO(edit_socket_log_target, "edits: webview {} connected", id);
                    table.emplace(id, channel);
                }
            }
        }
        // Closed after table_mutex is released, because the woken sender needs that lock to hand
        // back its messages.
        if (displaced) displaced->close();
        // The thread is detached, so it holds its own references to the Impl, the stream and the
        // channel; the table and its mutex stay alive even if the server is destroyed first.
        std::thread([self = shared_from_this(), ws, channel, id]() mutable {
            self->send_edits(*ws, *channel, id);
        }).detach();
    }

    // One connection's sender: one batch in flight, acknowledged by an empty binary message.
    void send_edits(Ws& ws, EditChannel& channel, std::uint32_t id) {
        ws.binary(true);
        // Set from the moment a batch is taken until it is acknowledged, so each break below
        // leaves an undelivered batch here for the hand-back at the end.
        std::optional<EditMessage> in_flight;
        while (true) {
            in_flight = channel.next();
            if (!in_flight) break;
            auto start = std::chrono::steady_clock::now();
            beast::error_code ec;
            ws.write(asio::buffer(in_flight->bytes), ec);
            if (ec) {
                TLOG_ERROR(edit_socket_log_target, "Error sending edits to webview: {}", ec.message());
                break;
            }
            bool acknowledged = false;
            while (!acknowledged) {
                beast::flat_buffer buffer;
                ws.read(buffer, ec);
                if (ec) break;  // closed or broken: the batch is not acknowledged
                // Text messages are read and passed over; a binary one ends the wait, and its
                // length is not looked at.
                acknowledged = ws.got_binary();
            }
            if (!acknowledged) break;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (ms > 50) TLOG_INFO(edit_socket_log_target, "edits: {} bytes acked in {} ms", in_flight->bytes.size(), ms);
            // Completes the receiver that WebviewEdits::applied polls. A failed send is logged and
            // the loop goes on.
            if (!in_flight->applied.send(true)) TLOG_ERROR(edit_socket_log_target, "Error sending edits applied notification");
            in_flight.reset();
        }
        TLOG_TRACE(edit_socket_log_target, "Webview {} closed the connection", id);
        // Nothing is lost: the unacknowledged batch goes first, then whatever was queued into
        // this connection meanwhile, then what producers queued since.
        {
            // Held from the drain to the table update, so a producer cannot queue between the two
            // and get ahead of older edits.
            std::lock_guard lock(table_mutex);
            // With A in flight, B and C in the channel and D in a waiting entry, the result is A,
            // B, C, D.
            Pending queue;
            if (in_flight) queue.push_back(std::move(*in_flight));
            for (auto& m : channel.drain()) queue.push_back(std::move(m));
            auto it = table.find(id);
            // The channel's address is compared because the id alone cannot tell this connection's
            // entry from another's.
            const bool mine = it != table.end() && std::holds_alternative<Connected>(it->second) &&
                              std::get<Connected>(it->second).get() == &channel;
            // For a retired id the collected messages are destroyed at the end of this block.
            if (!retired.count(id)) {
                if (it != table.end() && std::holds_alternative<Pending>(it->second)) {
                    for (auto& m : std::get<Pending>(it->second)) queue.push_back(std::move(m));
                    it->second = std::move(queue);
                } else if (mine || it == table.end()) {
                    // An empty queue is stored too, so after a disconnect the id has a waiting
                    // entry ready for the next connection.
                    table.insert_or_assign(id, std::move(queue));
                }
            }
        }
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    std::atomic<bool> stopping{false};
};

EditSocketServer::EditSocketServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

core::expected<std::shared_ptr<EditSocketServer>, std::string> EditSocketServer::start() {
    auto impl = std::make_shared<Impl>();
    // Binding happens before the thread starts, so port, keys and URL are valid as soon as start
    // returns.
    if (auto bound = impl->bind(); !bound)
        return core::unexpected(std::string("Failed to bind local TCP listener for edit socket"));
    impl->accept_next();
    impl->thread = std::thread([io = &impl->io] {
        // Keeps run from returning at moments when no handler is pending.
        auto guard = asio::make_work_guard(*io);
        io->run();
    });
    return std::shared_ptr<EditSocketServer>(new EditSocketServer(std::move(impl)));
}

EditSocketServer::~EditSocketServer() {
    // Set before the stop, so a rebind already running on the io thread gives up instead of
    // starting over.
    impl_->stopping = true;
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    std::vector<Connected> channels;
    {
        std::lock_guard lock(impl_->table_mutex);
        for (auto& [id, entry] : impl_->table)
            if (auto* c = std::get_if<Connected>(&entry)) channels.push_back(*c);
        impl_->table.clear();
    }
    // Shuts down the sockets of live connections so their blocked senders end. The table lock is
    // released by now, as those senders need it to finish. They are not joined.
    for (auto& c : channels) c->close();
}

std::string EditSocketServer::url_for(std::uint32_t webview_id) const {
    // Port and key are read under one lock. Separate calls to port and client_key may fall on
    // either side of a rebind.
    std::lock_guard lock(impl_->address_mutex);
    return fmt::format("ws://127.0.0.1:{}/{}/{}", impl_->address.port, webview_id, impl_->address.client_key);
}

std::string EditSocketServer::server_key() const {
    std::lock_guard lock(impl_->address_mutex);
    return impl_->address.server_key;
}

std::string EditSocketServer::client_key() const {
    std::lock_guard lock(impl_->address_mutex);
    return impl_->address.client_key;
}

std::uint16_t EditSocketServer::port() const {
    std::lock_guard lock(impl_->address_mutex);
    return impl_->address.port;
}

// Returns the value before the increment, so the first id is 0.
std::uint32_t EditSocketServer::next_webview_id() { return impl_->next_id.fetch_add(1); }

void EditSocketServer::queue(std::uint32_t webview_id, EditMessage message) {
    std::lock_guard lock(impl_->table_mutex);
    if (impl_->retired.count(webview_id)) return;  // dropped: its signal completes as given up
    auto it = impl_->table.find(webview_id);
    // Edits may be queued before the page has connected; they wait here until attach moves them
    // into a channel.
    if (it == impl_->table.end()) it = impl_->table.emplace(webview_id, Pending{}).first;
    if (auto* pending = std::get_if<Pending>(&it->second)) {
        pending->push_back(std::move(message));
    } else if (!std::get<Connected>(it->second)->send(std::move(message))) {
        // Its sender is ending; it carries its channel's messages over, this one goes after.
        it->second = Pending{};
        std::get<Pending>(it->second).push_back(std::move(message));
    }
}

void EditSocketServer::retire(std::uint32_t webview_id) {
    // Moved out of the table so that closing the channel and destroying waiting messages happen
    // after the lock is released.
    std::optional<EntryValue> old;
    {
        std::lock_guard lock(impl_->table_mutex);
        // Recorded before the channel is closed, so the ending sender finds the id retired and
        // does not put an entry back.
        impl_->retired.insert(webview_id);
        if (auto it = impl_->table.find(webview_id); it != impl_->table.end()) {
            old = std::move(it->second);
            impl_->table.erase(it);
        }
    }
    if (old)
        if (auto* c = std::get_if<Connected>(&*old)) (*c)->close();
}

std::uint64_t EditSocketServer::location_generation() const { return impl_->location_generation.load(); }

void EditSocketServer::on_next_location_change(runtime::Waker waker) {
    // A window asks on every render with the same waker: keeping each waker once stops the
    // list from growing with every render until the next move.
    std::lock_guard lock(impl_->waiters_mutex);
    for (const runtime::Waker& w : impl_->waiters)
        if (w.same_as(waker)) return;
    impl_->waiters.push_back(std::move(waker));
}

EditSocketServer::EntryState EditSocketServer::entry_state(std::uint32_t webview_id) const {
    std::lock_guard lock(impl_->table_mutex);
    auto it = impl_->table.find(webview_id);
    if (it == impl_->table.end()) return {};
    if (auto* p = std::get_if<Pending>(&it->second)) return {false, p->size(), true};
    // The count is 0 for a connected webview even when its channel holds messages.
    return {true, 0, true};
}

void EditSocketServer::break_listener_for_test() {
    // The acceptor belongs to the io thread, so it is closed there. The pending accept then
    // completes with an error and starts the rebind.
    asio::post(impl_->io, [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor->close(ignored);
    });
}

// The id and the generation are read through server_, so that member must be declared before both.
WebviewEdits::WebviewEdits(std::shared_ptr<EditSocketServer> server)
    : server_(std::move(server)), webview_id_(server_->next_webview_id()), location_seen_(server_->location_generation()) {}

WebviewEdits::~WebviewEdits() { server_->retire(webview_id_); }

void WebviewEdits::queue_edits() {
    auto [tx, rx] = runtime::oneshot::channel<bool>();
    server_->queue(webview_id_, EditMessage{writer_.take(), std::move(tx)});
    // Replaces the receiver of an earlier batch, so applied reports on the latest batch only.
    pending_applied_.emplace(std::move(rx));
    applied_seen_ = false;
}

bool WebviewEdits::applied(const runtime::Waker& waker) {
    // With nothing queued yet, or after renew_webview_id, there is nothing to wait for and the
    // answer is true.
    if (applied_seen_ || !pending_applied_) return true;
    if (pending_applied_->poll(waker)) {
        // Remembered so that a receiver that has completed is not polled again.
        applied_seen_ = true;
        return true;
    }
    return false;
}

bool WebviewEdits::location_changed(const runtime::Waker& waker) {
    // Registering comes before the read: a move between the two still wakes the caller, while the
    // other order could miss it.
    server_->on_next_location_change(waker);
    auto now = server_->location_generation();
    if (now == location_seen_) return false;
    // Several moves since the last call are reported once.
    location_seen_ = now;
    return true;
}

// Starts over under a new id: edits not yet queued are discarded with the old writer, and applied
// no longer waits for the old batch. Retiring the old id closes its connection and drops later
// messages for it.
void WebviewEdits::renew_webview_id() {
    auto old = webview_id_;
    webview_id_ = server_->next_webview_id();
    pending_applied_.reset();
    applied_seen_ = true;
    writer_ = reactive::EditBatchWriter();
    server_->retire(old);
}

}  // namespace webview_shell
