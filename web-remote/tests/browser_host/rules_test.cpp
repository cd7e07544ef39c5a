// The browser host's pure rules: the stream's reconnect waits, the clock offset from round trips,
// and the bodies and headers of guarded requests.
#include <gtest/gtest.h>

#include <vector>

#include "web_remote_browser/action_body.hpp"
#include "web_remote_browser/clock_sync.hpp"
#include "web_remote_browser/reconnect_backoff.hpp"

namespace web_remote {
namespace {

using std::chrono::milliseconds;

TEST(ReconnectBackoff, DoublesFromAQuarterSecondUpToFiveSecondsAndStartsOverOnceOpened) {
    ReconnectBackoff backoff;
    std::vector<long long> waits;
    for (int i = 0; i < 40; ++i) waits.push_back(backoff.next().count());
    const std::vector<long long> start{250, 500, 1000, 2000, 4000, 5000, 5000};
    EXPECT_EQ(std::vector<long long>(waits.begin(), waits.begin() + 7), start);
    // However long the desk stays away, the page asks again within 5 s.
    for (long long w : waits) EXPECT_EQ(std::min(w, 5000LL), w);
    EXPECT_EQ(waits.back(), 5000);
    backoff.reset();
    EXPECT_EQ(backoff.next(), milliseconds(250));
}

TEST(ClockSync, ReadsOnlyDecimalMilliseconds) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"1734512345678", 1734512345678},
        {" 42\n", 42},
        {"0", 0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"99999999999999999999999", std::nullopt},  // beyond 64 bits
        {"<html>", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_clock_text(c.text), c.value) << '"' << c.text << '"';
}

TEST(ClockSync, TheShortestAnsweredRoundTripGivesTheOffsetFromItsMidpoint) {
    // Page sent at 1000 and got the answer at 1040: the desk read 5020 at about 1020.
    const std::vector<ClockSample> samples{
        {0, 4000, 300},              // slow: would give 3850
        {1000, 5020, 1040},          // fastest answered
        {2000, std::nullopt, 2001},  // failed, however fast
        {3000, 9000, 2990},          // answered "before" it was sent: the page's clock jumped
        {4000, 8000, 4100},
    };
    EXPECT_EQ(clock_offset_ms(samples), 4000);
    // A desk behind the page gives a negative offset.
    const std::vector<ClockSample> behind{{10'000, 7'000, 10'010}};
    EXPECT_EQ(clock_offset_ms(behind), -3005);
    const std::vector<ClockSample> unanswered{{0, std::nullopt, 5}, {10, std::nullopt, 12}};
    EXPECT_EQ(clock_offset_ms(unanswered), std::nullopt);
    EXPECT_EQ(clock_offset_ms({}), std::nullopt);
}

TEST(GuardedRequests, ActionBodiesNameTheirTypeAndCarryTheirMembers) {
    struct Case {
        remote_protocol::RemoteAction action;
        const char* body;
    };
    const Case cases[] = {
        {remote_protocol::PlayCue{"c1", false}, R"({"id":"c1","pad":false,"type":"play_cue"})"},
        {remote_protocol::PlayCue{"c1", true}, R"({"id":"c1","pad":true,"type":"play_cue"})"},
        {remote_protocol::SeekCue{"c2", 0.25, true}, R"({"id":"c2","pad":true,"position":0.25,"type":"seek_cue"})"},
        {remote_protocol::StopCue{"c\"3", false}, R"({"id":"c\"3","pad":false,"type":"stop_cue"})"},
        {remote_protocol::StopAll{}, R"({"type":"stop_all"})"},
        {remote_protocol::ResetPlayedCues{}, R"({"type":"reset_played_cues"})"},
        {remote_protocol::ToggleMultiplay{}, R"({"type":"toggle_multiplay"})"},
        {remote_protocol::ToggleSelectNextOnPlay{}, R"({"type":"toggle_select_next_on_play"})"},
        {remote_protocol::SetOutputVolume{"out", 0.5}, R"({"id":"out","type":"set_output_volume","volume":0.5})"},
    };
    for (const Case& c : cases) EXPECT_EQ(action_body(c.action), c.body);
}

TEST(GuardedRequests, APasswordGoesInItsHeaderAndNoPasswordSendsNone) {
    EXPECT_EQ(password_header(""), std::nullopt);
    EXPECT_EQ(password_header("secret"), (std::pair<std::string, std::string>{"x-remote-password", "secret"}));
    EXPECT_EQ(password_header("grün")->second, "gr%C3%BCn");
}

}  // namespace
}  // namespace web_remote
