// A neighbour flooding the OSC port with /next and /previous, on the running desk on a private
// display (xvfb-run -a): a show of 300 cues, the flood at some 5,000 datagrams a second for 10 s,
// in bursts that move the selection far up and down the list so that every move the desk carries
// out scrolls the list. The desk's own memory stays within 50 MB of where it started, and so does
// its web processes', which grow by less than 25 MB over the flood's second half: the list keeps
// the rows a far scroll takes out of its window for the scroll back, where rows made anew at every
// far scroll left WebKit's allocator some 30 MB of partly used pages in the first seconds, and a
// row that WebKit kept memory for grew them by some 24 MB a second throughout. The page shows the
// desk's selection (the remote API's) within a moment of the flood's end, and a desk killed at the
// end of a flood takes its web processes with it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::selection_flood_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int cue_count = 300;
constexpr auto flood_length = 10s;
constexpr int per_burst = 120;  // datagrams of one address before it turns the other way

std::string cue_name(int number) {
    char text[64];
    std::snprintf(text, sizeof text, "Cue %03d Act1_Scene2_Thunderstorm_Rolling", number);
    return text;
}

// The resident memory of a process in KiB; 0 when it is gone.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// The processes whose parent is `pid` and that are not zombies.
std::vector<pid_t> live_children(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& [child, stat] : process_table()) {
        if (stat.parent == pid && stat.state != 'Z') children.push_back(child);
    }
    return children;
}

// Whether the environment of process `pid` holds the entry `entry` ("NAME=value").
bool environment_holds(pid_t pid, const std::string& entry) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string line; std::getline(environ, line, '\0');) {
        if (line == entry) return true;
    }
    return false;
}

bool alive(pid_t pid) {
    const auto table = process_table();
    const auto it = table.find(pid);
    return it != table.end() && it->second.state != 'Z';
}

class SelectionFloodDesk : public PrivateDeskTest {
protected:
    SelectionFloodDesk() : PrivateDeskTest("selection-flood-e2e") {}

    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        server_port_ = free_port(SOCK_STREAM);
        osc_port_ = free_port(SOCK_DGRAM);
        std::ofstream(root_ / "config/welund/player/config/settings.ron")
            << "(server_port: " << server_port_ << ", osc_enabled: true, osc_port: " << osc_port_
            << ", broadcast_discovery: false)\n";
        fs::create_directories(root_ / "show");
        std::string cues;
        for (int n = 1; n <= cue_count; ++n) cues += cue_xml("cue-" + std::to_string(n), cue_name(n), n, "");
        std::ofstream(show_path()) << project_xml("", cues);
    }

    void start() {
        // Under AddressSanitizer the freed memory it holds back to catch late uses (256 MB by
        // default) would count as the desk's: the reading is of what the desk keeps.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(options ? options : "") + (options && *options ? ":" : "") +
                                 "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_release_to_os_interval_ms=500";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        pid_ = spawn_program(TOLVANE_BINARY, {show_path().string()}, root_ / "desk.out");
        ASSERT_NE(pid_, 0);
        ASSERT_TRUE(wait_until(
            [&] {
                const auto names = page_.texts(".cue-list .cue-row .marquee-text");
                return !names.empty() && names.front() == cue_name(1);
            },
            60s))
            << "the main window never listed the show: " << page_.last_error();
        // Settled: the start-up's own allocations are done before the first reading.
        std::this_thread::sleep_for(3s);
    }

    // The desk's selection as its remote API gives it (a cue index); -1 when it did not answer.
    long desk_selection() {
        const auto reply = http_exchange(server_port_, "GET", "/api/state");
        if (!reply || reply->status != 200) return -1;
        const auto state = nlohmann::json::parse(reply->body, nullptr, false);
        return state.is_discarded() ? -1 : state.value("selected_cue", -1L);
    }

    // The cue index of the row the page shows selected; -1 for none.
    long page_selection() {
        const auto id = page_.query(
            "const row = document.querySelector('.cue-list .cue-row.selected'); return row ? row.id : '';");
        if (!id || !id->is_string()) return -1;
        const std::string text = id->get<std::string>();
        return text.rfind("cue-", 0) == 0 ? std::stol(text.substr(4)) - 1 : -1;
    }

    long flood_for(std::chrono::seconds length) {
        std::atomic<bool> stop{false};
        long sent = 0;
        std::thread sender([&] { sent = flood_next_and_previous(osc_port_, 5000, per_burst, stop); });
        std::this_thread::sleep_for(length);
        stop = true;
        sender.join();
        return sent;
    }

    DeskPage page_{page_queries()};
    std::uint16_t server_port_ = 0;
    std::uint16_t osc_port_ = 0;
};

TEST_F(SelectionFloodDesk, AFloodOfNextAndPreviousHoldsNoMemoryAndThePageKeepsUp) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<pid_t> web = live_children(pid_);
    // Collected young-only, every row in view at a collection stayed until a whole-heap one, which
    // came seconds apart: a minute of this flood grew the web process by 560 MB on a release build.
    // (The sanitized desk here sends the page too few moves a second to show that growth.)
    for (const pid_t child : web)
        EXPECT_TRUE(environment_holds(child, "JSC_useGenerationalGC=0"))
            << "web process " << child << " collects its page's script heap young-only";
    const long desk_before = resident_kib(pid_);
    long web_before = 0;
    for (const pid_t child : web) web_before += resident_kib(child);

    long sent = flood_for(flood_length / 2);
    long web_half = 0;
    for (const pid_t child : web) web_half += resident_kib(child);
    sent += flood_for(flood_length / 2);
    const auto ended = std::chrono::steady_clock::now();
    long selected = -1;
    long shown = -2;
    // The page is at most a moment behind the desk: the same row within 5 s of the last datagram
    // (mostly well under a second, some 2 s at worst seen on a busy machine; a page that queued
    // every move was a minute behind).
    const bool caught_up = wait_until(
        [&] {
            selected = desk_selection();
            shown = page_selection();
            return selected >= 0 && shown == selected;
        },
        5s);
    const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
    const long desk_after = resident_kib(pid_);
    long web_after = 0;
    for (const pid_t child : web) web_after += resident_kib(child);
    std::printf("[ flood ] %ld datagrams in %lld s; desk %ld -> %ld KiB, web processes %ld -> %ld -> %ld KiB (half way, "
                "end); the page showed the desk's selection %lld ms after the flood\n",
                sent, static_cast<long long>(flood_length.count()), desk_before, desk_after, web_before, web_half,
                web_after, static_cast<long long>(lag.count()));
    EXPECT_GT(sent, 20'000) << "the flood was too slow to mean anything";
    EXPECT_TRUE(caught_up) << "5 s after the flood the desk selected " << selected << " and the page showed " << shown;
    EXPECT_LT(desk_after - desk_before, 50 * 1024) << "the desk's memory grew under the flood";
    EXPECT_LT(web_after - web_before, 50 * 1024) << "the web processes' memory grew under the flood";
    EXPECT_LT(web_after - web_half, 25 * 1024) << "the web processes' memory kept growing under the flood";

    // A desk killed at the end of a flood takes its web processes with it, however busy they are.
    std::atomic<bool> stop{false};
    std::thread sender([&] { (void)flood_next_and_previous(osc_port_, 5000, per_burst, stop); });
    std::this_thread::sleep_for(3s);
    web = live_children(pid_);
    ASSERT_FALSE(web.empty()) << "the desk has no web process to watch";
    ::kill(pid_, SIGKILL);
    stop = true;
    sender.join();
    const bool gone = wait_until(
        [&] {
            for (const pid_t child : web) {
                if (alive(child)) return false;
            }
            return true;
        },
        5s);
    EXPECT_TRUE(gone) << "a web process outlived its killed desk by 5 s";
}

}  // namespace
}  // namespace process_test_support::selection_flood_e2e_test
