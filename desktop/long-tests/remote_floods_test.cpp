// The remote server flooded by many addresses on loopback, as a neighbour on the network could:
// event streams from 48 addresses that fill every place, and wrong password guesses from 3,000.
// A phone beside them is still served, and one that logged in before keeps its access.
//
// Everything goes from 127.x.y.z addresses to 127.0.0.1: every address of 127/8 is this machine's.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <fstream>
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

// This process's resident memory, in megabytes.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// The state of a 300-cue show whose cues hold 2 KB of text each: 642 KB.
std::string large_state(char letter) {
    std::string state = R"({"cues":[)";
    for (int i = 0; i < 300; ++i) state += (i ? ",{\"text\":\"" : "{\"text\":\"") + std::string(2120, letter) + "\"}";
    return state + "]}";
}

// Streams opened by a neighbour that never reads them: each holds at most the event it is
// writing, shared with the others, and what they held goes back when they close.
TEST(RemoteFlood, UnreadEventStreamsOfALargeStateHoldOneCopyOfIt) {
    ASSERT_TRUE(allow_descriptors(4096)) << "the test needs 4,096 open files (ulimit -n)";
    Harness h([](ServerContext& ctx) { ctx.hooks.connection_limit = 1024; });
    h.snapshots.send(large_state('a'));
    std::this_thread::sleep_for(500ms);
    const double before = resident_mb();
    std::vector<std::unique_ptr<RawClient>> streams;
    for (int i = 0; i < 770; ++i) {
        streams.push_back(std::make_unique<RawClient>(h.port, address(1, i % 55).c_str()));
        streams.back()->send(events);
        ASSERT_EQ(streams.back()->status(), 200) << "stream " << i;
    }
    h.snapshots.send(large_state('b'));  // a change that every stream is to take, and none reads
    std::this_thread::sleep_for(2s);
    const double during = resident_mb();
    streams.clear();
    std::this_thread::sleep_for(2s);
    const double after = resident_mb();
    std::printf("770 unread streams of a 642 KB state: %.0f MB before, %.0f MB during, %.0f MB after\n", before, during,
                after);
    // One copy of the state each would be 494 MB. What the connections themselves take (some
    // 45 MB under the sanitizers here) is freed when they close, but the heap (and the sanitizer's
    // quarantine) keeps what it frees, so it stays resident after them.
    EXPECT_LT(during - before, 100.0) << "resident memory grew while the streams were open";
    EXPECT_LT(after - before, 100.0) << "resident memory kept after the streams closed";
}

TEST(RemoteFlood, AGuessingFloodFromThreeThousandAddressesLeavesALoggedInPhoneItsAccess) {
    ASSERT_TRUE(allow_descriptors(4096)) << "the test needs 4,096 open files (ulimit -n)";
    Harness h([](ServerContext& ctx) { ctx.password->set("sesame"); });
    // The phone logs in before the flood, as the web remote does when its page opens.
    const auto login = Client(h.port).request(http::verb::post, "/api/login", {{"x-remote-password", "sesame"}});
    ASSERT_EQ(login.status, 204);
    const std::string cookie = login.header("set-cookie").substr(0, login.header("set-cookie").find(';'));
    EXPECT_FALSE(cookie.empty()) << "the login set no cookie";

    // Four senders, each with its own addresses, one wrong guess per address and round.
    constexpr int addresses = 3000;
    constexpr int senders = 4;
    std::atomic<bool> done{false};
    std::atomic<int> guesses{0};
    std::vector<std::atomic<int>> weighed(addresses);  // guesses answered 401, not 429
    const auto flood_start = std::chrono::steady_clock::now();
    std::vector<std::jthread> flood;
    for (int s = 0; s < senders; ++s)
        flood.emplace_back([&, s] {
            while (!done.load())
                for (int n = s; n < addresses && !done.load(); n += senders) {
                    RawClient guess(h.port, address(10 + n / 1000, n % 1000).c_str());
                    guess.send(post("/api/login", "x-remote-password: guess" + std::to_string(n) + "\r\n"));
                    if (guess.status() == 401) ++weighed[static_cast<std::size_t>(n)];
                    ++guesses;
                }
        });
    // Past the 1,024 addresses the failure table holds, the rest share one record.
    ASSERT_TRUE(test_support::wait_for([&] { return guesses.load() >= 1500; }, "1,500 guesses", 60s));
    int taken = 0;
    const Headers as_the_page_sends{{"Content-Type", "application/json"}, {"x-remote-password", "sesame"}, {"Cookie", cookie}};
    for (int i = 0; i < 8; ++i) {
        taken += Client(h.port).request(http::verb::post, "/api/action", as_the_page_sends, R"({"type":"stop_all"})").status ==
                 204;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(taken, 8) << "the logged-in phone's actions during the flood";
    EXPECT_EQ(Client(h.port).request(http::verb::post, "/api/login", {{"Cookie", cookie}}).status, 204);
    // A phone that never logged in and never guessed wrong logs in with the right password.
    RawClient phone(h.port, "127.3.0.1");
    phone.send(post("/api/login", "x-remote-password: sesame\r\n"));
    EXPECT_EQ(phone.status(), 204);
    std::this_thread::sleep_for(1s);
    done = true;
    flood.clear();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start).count();
    int total = 0;
    int addresses_weighed = 0;
    for (const auto& w : weighed) {
        total += w.load();
        addresses_weighed += w.load() > 0;
    }
    // The table's addresses each have their own count; all the others have their first guess
    // weighed and then one count together, whose lock-out is half a second after its first guess
    // and longer after each further one.
    int weighed_again = 0;
    for (const auto& w : weighed) weighed_again += w.load() > 1;
    EXPECT_LE(weighed_again, 1024 + 2 * static_cast<int>(seconds) + 2);
    std::printf("guessing flood: %d guesses from %d addresses, %d weighed (from %d addresses) in %.1f s\n",
                guesses.load(), addresses, total, addresses_weighed, seconds);
}

}  // namespace
}  // namespace tolvane::server::testing
