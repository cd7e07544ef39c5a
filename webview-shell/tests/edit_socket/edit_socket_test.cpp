// The edit socket driven by a scripted websocket client over loopback: handshake refusals,
// ordering, one batch in flight, re-queueing, duplicate connections and rebinding.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "page_client.hpp"
#include "webview_shell/edits.hpp"

using namespace webview_shell;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using webview_shell::testing::Page;
using webview_shell::testing::target_of;

namespace {

std::shared_ptr<EditSocketServer> start_server() {
    auto server = EditSocketServer::start();
    // The streamed message is evaluated only when the check fails, so error() is not asked of a
    // started server.
    EXPECT_TRUE(server) << server.error();
    return *server;
}

// The answer of an applied batch, once the server has handled the page's acknowledgement (it
// does so on its own thread); none after 10 s.
std::optional<bool> wait_for_answer(runtime::oneshot::Receiver<bool>& answer) {
    for (int i = 0; i < 1000; ++i) {
        // Polling instead of a blocking receive turns a lost acknowledgement into a failed
        // comparison rather than a hung test.
        if (auto got = answer.try_recv()) return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// The raw HTTP answer to an upgrade request on `target`.
std::pair<int, std::string> raw_upgrade(std::uint16_t port, const std::string& target) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    // Plain HTTP instead of a websocket stream, so the status and body of a refusal can be read as
    // easily as a 101. The socket closes on return, which also ends an accepted connection.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::connection, "upgrade");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(http::field::sec_websocket_version, "13");
    http::write(s, req);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    // The read may take in bytes beyond the response, such as the first websocket frame after a
    // 101. They stay in the buffer and are dropped with it.
    http::read(s, b, res);
    return {res.result_int(), res.body()};
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// With a null `applied` the receiver is destroyed on return, so the server then holds a sender
// whose answer nobody is waiting for.
EditMessage message(std::string_view text, runtime::oneshot::Receiver<bool>* applied = nullptr) {
    auto [tx, rx] = runtime::oneshot::channel<bool>();
    if (applied) *applied = std::move(rx);
    return EditMessage{bytes(text), std::move(tx)};
}

TEST(EditSocket, KeysAndRefusals) {
    auto server = start_server();
    // 344 characters ending in two padding signs is the base64 length of 256 bytes: 86 groups of
    // four, the last carrying a single byte.
    EXPECT_EQ(server->client_key().size(), 344u);
    EXPECT_TRUE(server->client_key().ends_with("=="));
    EXPECT_NE(server->client_key(), server->server_key());
    const std::string key = server->client_key();
    std::string other = key;
    // Changes one character and keeps the length, so the refusal must come from comparing content.
    // The conditional ensures a real change even if the character already is an 'a'.
    other[5] = other[5] == 'a' ? 'b' : 'a';
    struct Case {
        std::string target;
        int status;
        const char* body;
    };
    // 4294967296 is 2^32, one more than a 32-bit id can hold. Outer slashes count for nothing, so
    // "///7///" is answered like "/7", but the empty segment inside "/7//key" is a wrong key
    // rather than a missing one. In "//key" the key stands where the id belongs.
    const Case cases[] = {
        {"/abc/" + key, 400, "Bad Request: Invalid webview ID"},
        {"/-1/" + key, 400, "Bad Request: Invalid webview ID"},
        {"//" + key, 400, "Bad Request: Invalid webview ID"},
        {"/4294967296/" + key, 400, "Bad Request: Invalid webview ID"},
        {"/7", 400, "Bad Request: Missing key"},
        {"///7///", 400, "Bad Request: Missing key"},
        {"/7//" + key, 403, "Forbidden: Invalid key"},
        {"/7/" + other, 403, "Forbidden: Invalid key"},
        {"/7/" + key.substr(1), 403, "Forbidden: Invalid key"},
    };
    for (const auto& c : cases) {
        auto [status, body] = raw_upgrade(server->port(), c.target);
        EXPECT_EQ(status, c.status) << c.target;
        EXPECT_EQ(body, c.body) << c.target;
    }
    // A leading plus is accepted in the id, and further path segments and a query after the key do
    // not spoil the match.
    EXPECT_EQ(raw_upgrade(server->port(), "/+7/" + key + "/more?x=1").first, 101);
}

TEST(EditSocket, QueuedBatchesArriveInOrderOneInFlight) {
    auto server = start_server();
    const std::uint32_t id = server->next_webview_id();
    runtime::oneshot::Receiver<bool> first, second;
    // Both batches are queued before any page exists, so the server has to hold them under the id
    // until one connects.
    server->queue(id, message("one", &first));
    server->queue(id, message("two", &second));
    Page page;
    page.connect(server->port(), target_of(server->url_for(id)));
    EXPECT_EQ(page.read_text(), server->server_key());  // server key first
    EXPECT_EQ(page.read_batch(), bytes("one"));
    EXPECT_TRUE(page.quiet_for(100));  // no second batch before the ack
    // Text and pings are no acknowledgement.
    page.ws.text(true);
    page.ws.write(asio::buffer(std::string("hello")));
    page.ws.ping({});
    // Gives the server's thread time to read both frames; checking at once could pass before it
    // had seen them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(first.try_recv());
    page.ack();
    EXPECT_EQ(page.read_batch(), bytes("two"));
    page.ack();
    EXPECT_EQ(wait_for_answer(first), std::optional<bool>(true));
    EXPECT_EQ(wait_for_answer(second), std::optional<bool>(true));
    // Both answers are in, so nothing is in flight: a batch queued now must go out on the open
    // connection without another ack.
    server->queue(id, message("three"));
    EXPECT_EQ(page.read_batch(), bytes("three"));
}

TEST(EditSocket, CloseAndResetRequeueTheBatchInFlight) {
    auto server = start_server();
    const std::uint32_t id = server->next_webview_id();
    runtime::oneshot::Receiver<bool> applied;
    server->queue(id, message("one", &applied));
    // This batch is not sent to the first two pages, since neither acknowledges "one". It must
    // still come second at the end.
    server->queue(id, message("two"));
    {
        Page page;
        page.connect(server->port(), target_of(server->url_for(id)));
        page.read_text();
        EXPECT_EQ(page.read_batch(), bytes("one"));
        // Closes properly but without an ack, so having been delivered must not count as having
        // been applied.
        page.ws.close(websocket::close_code::normal);
    }
    // A page that connects while the server still holds the closed one counts as a second
    // connection, and both would be closed: wait for the server to let the first go.
    for (int i = 0; i < 1000 && server->entry_state(id).connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        Page page;  // a reset: the socket just goes away
        page.connect(server->port(), target_of(server->url_for(id)));
        page.read_text();
        EXPECT_EQ(page.read_batch(), bytes("one"));
        // Closes the TCP socket underneath the websocket, so no close frame is sent and the server
        // learns of the loss only from its own socket.
        page.ws.next_layer().close();
    }
    for (int i = 0; i < 1000 && server->entry_state(id).connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // "one" went out twice without an ack and "two" not at all, so exactly two are pending:
    // nothing was lost and nothing was duplicated by the re-queueing.
    EXPECT_EQ(server->entry_state(id).pending, 2u);
    Page page;
    page.connect(server->port(), target_of(server->url_for(id)));
    page.read_text();
    EXPECT_EQ(page.read_batch(), bytes("one"));
    page.ack();
    EXPECT_EQ(page.read_batch(), bytes("two"));
    page.ack();
    // The receiver made with the first message still gets the answer, so the batch kept its sender
    // through both re-queues.
    EXPECT_EQ(wait_for_answer(applied), std::optional<bool>(true));
}

TEST(EditSocket, ASecondConnectionClosesBoth) {
    auto server = start_server();
    const std::uint32_t id = server->next_webview_id();
    Page a, b;
    a.connect(server->port(), target_of(server->url_for(id)));
    a.read_text();
    b.connect(server->port(), target_of(server->url_for(id)));
    // The second page must still get the server key; the closing follows its handshake rather than
    // refusing it.
    b.read_text();
    for (Page* p : {&a, &b}) {
        beast::flat_buffer buf;
        beast::error_code ec;
        // Blocks until the server ends the connection. No batch is queued yet, so a successful
        // read would mean an unexpected message.
        p->ws.read(buf, ec);
        EXPECT_TRUE(ec) << "connection stayed open";
    }
    // The clash costs the connections, not the id: a batch queued afterwards is kept and reaches
    // the next page that connects alone.
    server->queue(id, message("later"));
    Page retry;
    retry.connect(server->port(), target_of(server->url_for(id)));
    retry.read_text();
    EXPECT_EQ(retry.read_batch(), bytes("later"));
}

TEST(EditSocket, ASilentPeerDelaysNoHandshake) {
    auto server = start_server();
    asio::io_context io;
    tcp::socket silent(io);
    // Connects at TCP level and sends no request, which would hold up every later page if
    // handshakes were taken one after another.
    silent.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    auto started = std::chrono::steady_clock::now();
    Page page;
    page.connect(server->port(), target_of(server->url_for(server->next_webview_id())));
    EXPECT_FALSE(page.read_text().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // The silent peer itself is cut off after its deadline.
    std::array<char, 1> c{};
    beast::error_code ec;
    // A blocking read with no timeout of its own: it returns only because the server drops the
    // peer, so without that deadline the test would hang here.
    silent.read_some(asio::buffer(c), ec);
    EXPECT_TRUE(ec);
}

TEST(EditSocket, AnAcceptFailureMovesTheServerAndWakesEveryWindow) {
    auto server = start_server();
    WebviewEdits window(server);
    WebviewEdits other(server);
    // Windows ask on every render; each is woken once by the move however often it asked.
    struct Count final : runtime::WakeTarget {
        std::atomic<int> wakes{0};
        void wake(std::uint64_t) override { ++wakes; }
    };
    // Both wakers share one counter but carry different tokens, 1 and 2, so the total covers both
    // windows.
    auto counts = std::make_shared<Count>();
    runtime::Waker first(counts, 1);
    runtime::Waker second(counts, 2);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(window.location_changed(first));
        EXPECT_FALSE(other.location_changed(second));
    }
    const auto old_port = server->port();
    const auto old_key = server->client_key();
    server->break_listener_for_test();
    for (int i = 0; i < 1000 && counts->wakes < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves time for surplus wakes to show up. The 200 calls above must add up to 2 wakes, one
    // for each window.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counts->wakes, 2);
    runtime::Waker none;
    // The change is reported once per window: the second call on the same window is false, while
    // the other window still gets its own report.
    EXPECT_TRUE(window.location_changed(none));
    EXPECT_FALSE(window.location_changed(none));
    EXPECT_TRUE(other.location_changed(none));
    EXPECT_NE(server->client_key(), old_key);
    asio::io_context io;
    tcp::socket s(io);
    beast::error_code ec;
    s.connect({asio::ip::make_address("127.0.0.1"), old_port}, ec);
    // The system may give the new listener the old port again, so the connection has to fail only
    // if the port differs.
    EXPECT_TRUE(ec || server->port() == old_port);
    Page page;
    // Address and key are asked for after the move, so the window must hand out the server's new
    // values rather than ones kept from its creation.
    page.connect(server->port(), target_of(window.edit_socket_url()));
    EXPECT_EQ(page.read_text(), window.edit_socket_key());
}

TEST(EditSocket, WindowRendersAgainOnlyAfterTheAck) {
    auto server = start_server();
    WebviewEdits window(server);
    // Ids are handed out in sequence and the window took one when it was built. This call uses up
    // the next one.
    EXPECT_EQ(window.webview_id() + 1, server->next_webview_id());
    runtime::Waker none;
    window.writer().create_placeholder(1);
    window.queue_edits();
    EXPECT_FALSE(window.applied(none));
    Page page;
    page.connect(server->port(), target_of(window.edit_socket_url()));
    page.read_text();
    EXPECT_EQ(page.read_batch().size(), 6u);
    // Reading the batch is not enough; the window counts it as applied only once the page's ack
    // has been handled.
    EXPECT_FALSE(window.applied(none));
    page.ack();
    bool applied = false;
    for (int i = 0; i < 1000 && !applied; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        applied = window.applied(none);
    }
    EXPECT_TRUE(applied);

    // Recovery: the old id is retired and its connection ends.
    const auto old = window.webview_id();
    // The old page is still connected here. Renewing must end its connection, so the read below
    // fails, and remove the old id's entry altogether.
    window.renew_webview_id();
    EXPECT_NE(window.webview_id(), old);
    beast::flat_buffer buf;
    beast::error_code ec;
    page.ws.read(buf, ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(server->entry_state(old).present);
}

}  // namespace
