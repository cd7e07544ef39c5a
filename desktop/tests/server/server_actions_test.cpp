// Remote actions against a stand-in main window: statuses, the in-flight limit, the stalled mode
// and disconnects.
#include <gtest/gtest.h>

#include "server_harness.hpp"
#include "support/wait_for.hpp"

namespace tolvane::server::testing {
namespace {

const Headers json{{"Content-Type", "application/json"}};

// Opens a connection of its own and blocks until the answer arrives, so a test that needs several
// actions waiting at once has to call it from several threads.
int post_action(std::uint16_t port, const std::string& body) {
    Client c(port);
    return c.request(http::verb::post, "/api/action", json, body).status;
}

TEST(RemoteActions, AnswersFollowTheMainWindow) {
    Harness h;
    EXPECT_EQ(post_action(h.port, R"({"type":"stop_all"})"), 204);
    EXPECT_EQ(post_action(h.port, R"({"type":"play_cue","id":"c1"})"), 204);
    h.main_window->answer = false;  // unknown id, a refused play, or a stop refused by the repeat guard
    EXPECT_EQ(post_action(h.port, R"({"type":"play_cue","id":"nope"})"), 409);
    EXPECT_EQ(post_action(h.port, R"({"type":"stop_cue","id":"c1"})"), 409);
    // The two actions answered with 409 are listed too: they did reach the main window, and the
    // status reflects its answer.
    EXPECT_EQ(h.main_window->carried_out(), (std::vector<std::string>{"stop_all", "play_cue", "play_cue", "stop_cue"}));
}

TEST(RemoteActions, SixteenWaitingRefusePlaysButQueueStops) {
    Harness h;
    h.main_window->hold = true;
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 16; ++i)
        waiting.push_back(std::async(std::launch::async, [&] { return post_action(h.port, R"({"type":"play_cue","id":"c"})"); }));
    (void)test_support::wait_for([&] { return h.main_window->held() >= 16; }, "16 plays held");
    EXPECT_EQ(post_action(h.port, R"({"type":"seek_cue","id":"c","position":0.5})"), 503);
    // Runs on its own thread because the answer comes only after release_held() below; a direct
    // call would block this thread before it got there.
    auto stop = std::async(std::launch::async, [&] { return post_action(h.port, R"({"type":"stop_cue","id":"c"})"); });
    (void)test_support::wait_for([&] { return h.main_window->held() >= 17; }, "the stop held beside them");
    h.main_window->release_held();
    for (auto& w : waiting) EXPECT_EQ(w.get(), 204);
    EXPECT_EQ(stop.get(), 204);
}

TEST(RemoteActions, AStalledMainWindowGetsOnePlayAtATimeAndDropsLatePlays) {
    Harness h;
    h.main_window->stalled = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(post_action(h.port, R"({"type":"play_cue","id":"a"})"), 503);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(h.logs->contains(core::log::Level::Warn, "remote action not answered within 2s: UI stalled, action abandoned"));

    // Stalled mode: one play may wait, the next is refused at once, stops still queue.
    auto second = std::async(std::launch::async, [&] { return post_action(h.port, R"({"type":"play_cue","id":"b"})"); });
    // Gives play b time to take the single place before c is sent, while staying well short of the
    // 2 s after which b is given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto quick = std::chrono::steady_clock::now();
    EXPECT_EQ(post_action(h.port, R"({"type":"play_cue","id":"c"})"), 503);
    // A time-out would give 503 as well; only the elapsed time shows that c was refused without
    // waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - quick, std::chrono::seconds(1));
    auto stop = std::async(std::launch::async, [&] { return post_action(h.port, R"({"type":"stop_all"})"); });
    EXPECT_EQ(second.get(), 503);
    EXPECT_EQ(stop.get(), 503);

    h.main_window->stalled = false;  // resumes: late plays are dropped, late stops run
    EXPECT_EQ(post_action(h.port, R"({"type":"toggle_multiplay"})"), 204);
    // Plays a and b are absent although the window has resumed, and c was refused on arrival. The
    // stop_all is present even though its client was told 503, so that status does not mean a stop
    // was never carried out.
    EXPECT_EQ(h.main_window->carried_out(), (std::vector<std::string>{"stop_all", "toggle_multiplay"}));
    // The answer ended the stalled mode: sixteen may wait again.
    h.main_window->hold = true;
    // Three are enough to tell the modes apart, since the stalled mode would let only one play
    // wait.
    std::vector<std::future<int>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::async(std::launch::async, [&] { return post_action(h.port, R"({"type":"play_cue","id":"d"})"); }));
    while (h.main_window->held() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    h.main_window->release_held();
    for (auto& w : waiting) EXPECT_EQ(w.get(), 204);
}

TEST(RemoteActions, ClientsThatLeaveReleaseTheirCount) {
    Harness h;
    h.main_window->hold = true;
    for (int i = 0; i < 16; ++i) {
        // Only sends, without reading an answer, and the client goes out of scope at the end of
        // the round. Waiting for the action to be held first makes sure the connection closes
        // while the action counts against the limit of sixteen.
        Client c(h.port);
        c.send(http::verb::post, "/api/action", json, R"({"type":"play_cue","id":"c"})");
        (void)test_support::wait_for([&] { return h.main_window->held() >= static_cast<std::size_t>(i + 1); },
                                     "the action of client " + std::to_string(i) + " held");
    }  // each client closes its connection while its action waits
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    h.main_window->hold = false;
    // If the departed clients still counted, the limit would be full and this play would get 503.
    EXPECT_EQ(post_action(h.port, R"({"type":"play_cue","id":"c"})"), 204);
    EXPECT_FALSE(h.logs->mentions("remote action not answered"));
}

TEST(RemoteActions, ClosedEventChannelAnswers503) {
    Harness h;
    h.main_window.reset();
    EXPECT_EQ(post_action(h.port, R"({"type":"stop_all"})"), 503);
}

}  // namespace
}  // namespace tolvane::server::testing
