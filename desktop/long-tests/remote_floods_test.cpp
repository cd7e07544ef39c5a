// The remote server flooded by many addresses on loopback, as a neighbour on the network could:
// event streams from 48 addresses that fill every place. A phone beside them is still served.
//
// Everything goes from 127.x.y.z addresses to 127.0.0.1: every address of 127/8 is this machine's.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "server/server_harness.hpp"
#include "support/wait_for.hpp"

namespace tolvane::server::testing {
namespace {

using namespace std::chrono_literals;

// Both ends of every connection are this process's: raises the soft open-file limit to `wanted`
// when the hard limit allows; whether it is at least that now.
bool allow_descriptors(rlim_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    if (files.rlim_cur >= wanted) return true;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) return false;
    files.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// "127.<block>.<n / 256>.<n % 256 + 1>": the n-th address of a block, never 127.0.0.1.
std::string address(int block, int n) {
    return "127." + std::to_string(block) + "." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

const std::string events = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

std::string post(const std::string& path, const std::string& headers, const std::string& body = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(RemoteFlood, EventStreamsOfFortyEightAddressesLeaveRoomForANewOne) {
    ASSERT_TRUE(allow_descriptors(4096)) << "the test needs 4,096 open files (ulimit -n)";
    // The cap of the usual open-file limit, 1,024: 768 places, 64 connections and 16 streams an
    // address.
    Harness h([](ServerContext& ctx) { ctx.hooks.connection_limit = 768; });
    std::vector<std::deque<std::unique_ptr<RawClient>>> streams(48);
    for (int i = 0; i < 48 * 16; ++i) {
        auto& held = streams[static_cast<std::size_t>(i % 48)];
        held.push_back(std::make_unique<RawClient>(h.port, address(1, i % 48).c_str()));
        held.back()->send(events);
        ASSERT_EQ(held.back()->status(), 200) << "stream " << i;
    }
    // The 48 keep opening streams while the phone asks: each new one from an address that holds
    // sixteen ends its own oldest.
    std::atomic<bool> done{false};
    std::atomic<int> reopened{0};
    std::jthread attacker([&] {
        for (int i = 0; !done.load(); ++i) {
            auto& held = streams[static_cast<std::size_t>(i % 48)];
            held.push_back(std::make_unique<RawClient>(h.port, address(1, i % 48).c_str()));
            held.back()->send(events);
            if (held.size() > 16) held.pop_front();
            ++reopened;
            std::this_thread::sleep_for(2ms);
        }
    });
    int states = 0;
    int plays = 0;
    for (int i = 0; i < 8; ++i) {
        RawClient state(h.port, "127.2.0.1");
        state.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        states += state.status() == 200;
        RawClient play(h.port, "127.2.0.1");
        play.send(post("/api/action", "Content-Type: application/json\r\n", R"({"type":"play_cue","id":"c"})"));
        plays += play.status() == 204;
        std::this_thread::sleep_for(100ms);
    }
    done = true;
    attacker.join();
    EXPECT_EQ(states, 8) << "/api/state answered";
    EXPECT_EQ(plays, 8) << "play_cue carried out";
    EXPECT_GT(reopened.load(), 100) << "the streams kept coming meanwhile";
    std::printf("event streams of 48 addresses: %d reopened while the phone asked\n", reopened.load());
}

}  // namespace
}  // namespace tolvane::server::testing
