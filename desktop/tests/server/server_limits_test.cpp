// What a client may hold of the server, and what a client that breaks the protocol hears: the
// connection cap and its eviction of the longest-idle connection, the idle, header and body
// time-outs, the body budget, and malformed or unusual requests answered with a status.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>

#include <arpa/inet.h>
#include <unistd.h>

#include <boost/asio/strand.hpp>

#include "server/server_internal.hpp"
#include "server_harness.hpp"

namespace tolvane::server::testing {
namespace {

using namespace std::chrono_literals;

std::string post(const std::string& path, const std::string& headers, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
const std::string play = R"({"type":"play_cue","id":"c"})";
const std::string json = "Content-Type: application/json\r\n";

// `data` as one chunk of a chunked body.
std::string one_chunk(const std::string& data) {
    char size[17];
    std::snprintf(size, sizeof size, "%zx", data.size());
    return std::string(size) + "\r\n" + data + "\r\n";
}

TEST(RemoteProtocol, MalformedAndUnusualRequestsGetAnAnswer) {
    Harness h;
    struct Case {
        const char* what;
        std::string request;
        bool half_close = false;
        int status;
        std::string after_continue{};  // sent once the interim answer came, then the final status
        int final_status = 0;
    };
    const std::string chunked_play = one_chunk(play) + "0\r\n\r\n";
    const std::string upload_head = "POST /api/dezuvodo/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nx-file-name: broken.wav\r\n"
                                    "Transfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"a request followed by a half-close", post("/api/action", json, play), true, 204},
        {"an upload whose chunked body breaks", upload_head + "5\r\nhello\r\nzz\r\n", false, 500},
        {"a byte-order mark before the JSON", post("/api/action", json, "\xEF\xBB\xBF" + play), false, 400},
        {"headers over the size limit", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(16384, 'a') + "\r\n\r\n",
         false, 431},
        {"a control byte in a header value", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\x01z\r\n\r\n", false, 400},
        {"a negative Content-Length", "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Content-Length: -1\r\n\r\n",
         false, 400},
        {"a non-numeric Content-Length",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Content-Length: ten\r\n\r\n", false, 400},
        {"two different Content-Lengths",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         false, 400},
        {"Content-Length with chunked",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json +
             "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         false, 400},
        {"two Host headers", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: example.com\r\n\r\n", false, 400},
        {"a header line folded onto the next", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\r\n b\r\n\r\n", false,
         400},
        {"a folded line after a request that arrived in two pieces",
         "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(5000, 'a') + "\r\nX-A: a\r\n\tb\r\n\r\n",
         false, 400},
        {"Transfer-Encoding: identity, chunked",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Transfer-Encoding: identity, chunked\r\n\r\n" +
             chunked_play,
         false, 400},
        {"chunked twice", "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json +
                              "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_play,
         false, 400},
        {"Transfer-Encoding: Chunked, as a client may spell it",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Transfer-Encoding: Chunked\r\n\r\n" + chunked_play,
         false, 204},
        {"Expect: 100-continue",
         "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Expect: 100-continue\r\nContent-Length: " +
             std::to_string(play.size()) + "\r\n\r\n",
         false, 100, play, 204},
    };
    for (const auto& c : cases) {
        RawClient client(h.port);
        client.send(c.request);
        if (c.half_close) client.half_close();
        EXPECT_EQ(client.status(), c.status) << c.what;
        if (!c.after_continue.empty()) {
            client.send(c.after_continue);
            EXPECT_EQ(client.status(), c.final_status) << c.what;
        }
    }
    // The half-closed play, the chunked one and the one sent after 100 Continue were carried out;
    // the broken upload left nothing behind.
    EXPECT_EQ(h.main_window->carried_out(), (std::vector<std::string>{"play_cue", "play_cue", "play_cue"}));
    EXPECT_TRUE(std::filesystem::is_empty(h.folder));
}

TEST(RemoteLimits, AtTheCapTheLongestIdleConnectionMakesRoomAndIdleOnesTimeOut) {
    Harness h([](ServerContext& ctx) {
        ctx.hooks.connection_limit = 4;
        // Long enough that a loaded machine serves the four and the fifth well inside it: the
        // checks below tell the eviction from the time-out only while no idle one has timed out.
        ctx.hooks.idle_timeout = 8000ms;
    });
    // From four addresses: one address alone holds only its share of the cap.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(h.port, ("127.0.0." + std::to_string(10 + i)).c_str()));
        idle.back()->send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(idle.back()->status(), 200);  // served, so counted and idle before the next
    }
    // A fifth client at the cap is served: one idle connection makes room for it.
    auto fresh = h.client();
    EXPECT_EQ(fresh.request(http::verb::get, "/api/state").status, 200);
    // The server counts a connection idle once its answer has been written, which on a busy machine
    // can come after the next client was answered: which of the four was idle longest is the
    // server's to tell, and exactly one of them makes room.
    std::size_t made_room = idle.size();
    const auto deadline = std::chrono::steady_clock::now() + 4000ms;
    while (made_room == idle.size() && std::chrono::steady_clock::now() < deadline)
        for (std::size_t i = 0; i < idle.size() && made_room == idle.size(); ++i) {
            if (idle[i]->closed_within(10ms)) made_room = i;
        }
    ASSERT_LT(made_room, idle.size()) << "no idle connection made room";
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (i != made_room) {
            EXPECT_FALSE(idle[i]->closed_within(10ms)) << "only one made room, not " << i;
        }
    }
    for (auto& c : idle) EXPECT_TRUE(c->closed_within(20000ms)) << "closed by the idle time-out";
}

TEST(RemoteLimits, AConnectionIsIdleFromItsAcceptUntilItsRequestBegins) {
    // In a burst the accept loop runs ahead of the strands that start the connections: those not
    // started yet have sent nothing and make room like any idle one.
    asio::io_context io;
    ConnectionTable table;
    const auto address = asio::ip::make_address("127.0.0.1");
    const auto accept = [&] { return table.add(asio::make_strand(io), address, 3); };
    std::vector<std::unique_ptr<ConnectionTable::Entry>> accepted;
    for (int i = 0; i < 3; ++i) accepted.push_back(accept());
    auto newcomer = accept();
    ASSERT_TRUE(newcomer) << "admitted while none of the three has started";
    io.run();
    // The oldest was chosen: it ends as it starts, and marks itself idle in vain.
    EXPECT_FALSE(accepted[0]->on_close([] {}));
    accepted[0]->idle();
    int closed = 0;
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(accepted[i]->on_close([&] { ++closed; }));

    // Busy connections are not chosen; the one idle is, and its close runs on its strand.
    newcomer->busy();
    accepted[1]->busy();
    auto second = accept();
    EXPECT_TRUE(second) << "the third accepted, still idle, made room";
    io.restart();
    io.run();
    EXPECT_EQ(closed, 1);
    // With every other connection busy or closing (the first still marks itself idle in vain),
    // a newcomer finds none to make room.
    ASSERT_TRUE(second->on_close([] {}));
    second->busy();
    EXPECT_FALSE(accept()) << "every connection of the address is busy or closing";
}

TEST(RemoteLimits, ANewcomerAfterABurstOfSilentConnectionsIsAnswered) {
    // A thousand connections that send nothing, accepted faster than their strands start them,
    // then one that asks: it is admitted by closing one of them, not refused as if all were busy.
    Harness h([](ServerContext& ctx) { ctx.hooks.address_connection_limit = 4; });
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 1000; ++i) silent.push_back(std::make_unique<RawClient>(h.port, "127.0.0.5"));
    RawClient fresh(h.port, "127.0.0.5");
    fresh.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(fresh.status(), 200);
}

TEST(RemoteLimits, OneAddressHoldsItsShareSoOtherAddressesAreServed) {
    // A cap of 64 gives each address 16 connections, 4 of them event streams.
    Harness h([](ServerContext& ctx) {
        ctx.hooks.connection_limit = 64;
        ctx.hooks.action_reply_timeout = 60s;  // the held actions below stay busy
    });
    const std::string events = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> streams;
    for (int i = 0; i < 64; ++i) {
        streams.push_back(std::make_unique<RawClient>(h.port, "127.0.0.2"));
        streams.back()->send(events);
        ASSERT_EQ(streams.back()->status(), 200) << "stream " << i << " admitted";
    }
    // Other addresses are served meanwhile: the page, the API and their own streams.
    for (int i = 0; i < 10; ++i) {
        RawClient other(h.port, "127.0.0.3");
        other.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(other.status(), 200) << "probe " << i << " from another address";
        RawClient stream(h.port, "127.0.0.3");
        stream.send(events);
        EXPECT_EQ(stream.status(), 200) << "stream " << i << " from another address";
    }
    // Each new stream past four closed the address's oldest one.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int closed = 0;
    for (int i = 0; i < 60; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        closed += streams[i]->closed_within(std::max(left, 1ms));
    }
    EXPECT_EQ(closed, 60) << "the sixty oldest streams closed";
    for (int i = 60; i < 64; ++i) EXPECT_FALSE(streams[i]->closed_within(50ms)) << "stream " << i << " still open";

    // Actions waiting for their answer fill the address's share; the next connection from it
    // closes at once, as none of its connections is idle.
    h.main_window->hold = true;
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 12; ++i) {
        busy.push_back(std::make_unique<RawClient>(h.port, "127.0.0.2"));
        busy.back()->send(post("/api/action", json, play));
    }
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (h.main_window->held() < 12 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(h.main_window->held(), 12u) << "the twelve actions reached the main window";
    RawClient over(h.port, "127.0.0.2");
    over.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(over.status(), 0) << "closed without an answer";

    h.main_window->release_held();
}

TEST(RemoteLimits, AtTheCapWithNothingIdleTheAddressThatHoldsMostGivesUpItsOldestStream) {
    // Two addresses fill the cap of 12 with event streams, which never turn idle.
    Harness h([](ServerContext& ctx) {
        ctx.hooks.connection_limit = 12;
        ctx.hooks.address_connection_limit = 6;
        ctx.hooks.address_stream_limit = 6;
    });
    const std::string events = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> held[2];
    for (int i = 0; i < 12; ++i) {
        auto& streams = held[i % 2];
        streams.push_back(std::make_unique<RawClient>(h.port, i % 2 == 0 ? "127.0.0.2" : "127.0.0.3"));
        streams.back()->send(events);
        ASSERT_EQ(streams.back()->status(), 200) << "stream " << i << " admitted";
    }
    // Four new addresses are each answered: each time the address that holds the most (of two
    // that hold as many, the one whose stream is older) gives up its oldest stream.
    std::vector<std::unique_ptr<RawClient>> newcomers;
    for (const char* from : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
        newcomers.push_back(std::make_unique<RawClient>(h.port, from));
        newcomers.back()->send(events);
        EXPECT_EQ(newcomers.back()->status(), 200) << "the stream of " << from;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        1ms);
    };
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(held[a][i]->closed_within(left())) << "address " << a << " stream " << i;
    for (int a = 0; a < 2; ++a)
        for (int i = 2; i < 6; ++i) EXPECT_FALSE(held[a][i]->closed_within(20ms)) << "address " << a << " stream " << i;
    for (auto& stream : newcomers) EXPECT_FALSE(stream->closed_within(20ms)) << "a newcomer's stream stays";
}

TEST(RemoteLimits, SlowHeadersAndStalledBodiesAreClosed) {
    Harness h([](ServerContext& ctx) {
        ctx.hooks.header_timeout = 300ms;
        ctx.hooks.body_stall_timeout = 300ms;
    });
    RawClient header(h.port);
    header.send("GET /api/state HTTP/1.1\r\n");
    RawClient body(h.port);
    body.send(post("/api/action", json, play).substr(0, 100));
    RawClient upload(h.port);
    upload.send("POST /api/dezuvodo/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nx-file-name: slow.wav\r\nContent-Length: 100\r\n\r\nabc");
    EXPECT_TRUE(header.closed_within(5000ms));
    EXPECT_TRUE(body.closed_within(5000ms));
    EXPECT_TRUE(upload.closed_within(5000ms));
    // The files go just after the socket closes.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!std::filesystem::is_empty(h.folder) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::is_empty(h.folder)) << "the stalled upload left nothing";
}

TEST(RemoteLimits, LargeBodiesShareABudgetWhileSmallOnesAlwaysPass) {
    Harness h;
    // Large bodies that never finish: the budget holds 16 of 2 MiB. Each client that gets no
    // answer holds a share; once they fill the budget the next is refused at once.
    const std::string large_head = "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json + "Content-Length: " +
                                   std::to_string(2 << 20) + "\r\n\r\n{";
    std::vector<std::unique_ptr<RawClient>> holding;
    int status = -1;
    while (status == -1 && holding.size() < 40) {
        holding.push_back(std::make_unique<RawClient>(h.port));
        holding.back()->send(large_head);
        status = holding.back()->status(300ms);
    }
    EXPECT_EQ(status, 503);
    EXPECT_GE(holding.size(), 17u);
    auto small = h.client();
    EXPECT_EQ(small.request(http::verb::post, "/api/action", {{"Content-Type", "application/json"}}, play).status, 204);
}

}  // namespace
}  // namespace tolvane::server::testing
