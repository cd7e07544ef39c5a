// The circles of Play Cue go tracks in a show, and the way from one cue to another along them.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "builders.hpp"
#include "engine/go_cycles.hpp"

namespace tolvane::engine {
namespace {

using namespace test;

// Cues "c0", "c1", ... each holding the go tracks its string names, each from the cue's start:
// "1" plays c1 at 0 s from its start, "1@2>1" plays c1 at 2 s from 1 s, "-1" selects c1 (another
// action), "w5" waits 5 s (a cue of no length plays every start from 0).
std::vector<Cue> show(std::vector<std::string> plays) {
    std::vector<Cue> cues;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        Cue cue{.id = "c" + std::to_string(i)};
        std::size_t at = 0;
        for (std::string word; at < plays[i].size(); at += word.size() + 1) {
            word = plays[i].substr(at, plays[i].find(' ', at) - at);
            const auto seconds = [&](char mark) {
                const auto p = word.find(mark);
                return p == std::string::npos ? core::Duration{} : core::Duration::from_secs(std::stoull(word.substr(p + 1)));
            };
            Track track = word.starts_with('w') ? go("w", GoAction::Wait)
                                                : go("g" + std::to_string(cue.tracks.size()),
                                                     word.starts_with('-') ? GoAction::SelectCue : GoAction::PlayCue,
                                                     "c" + word.substr(word.starts_with('-'), word.find_first_of("@>") -
                                                                                                  word.starts_with('-')));
            track.trigger = Trigger::ImmediateWithDelay;
            track.delay = seconds('@');
            track.go()->startoverride = word.starts_with('w') ? core::Duration::from_secs(std::stoull(word.substr(1))) : seconds('>');
            cue.tracks.push_back(std::move(track));
        }
        cues.push_back(std::move(cue));
    }
    return cues;
}

std::string text(const std::vector<std::vector<std::size_t>>& cycles) {
    std::vector<std::string> parts;
    for (const auto& c : cycles) parts.push_back(fmt::format("{}", fmt::join(c, ">")));
    return fmt::format("{}", fmt::join(parts, " "));
}

// Only a circle along which no time passes is one: each go track at its cue's very start, playing
// the next from its start. One where a cue plays for a while vamps.
TEST(GoCycles, EachKnotWithoutTimeGivesItsShortestCircleFromItsFirstCue) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"", "", ""}, ""},
        {{"0"}, "0>0"},                                  // a cue that plays itself at 0 s from 0 s
        {{"0@2>1 w5"}, ""},                              // at 2 s from 1 s: loops 1-2 s
        {{"0@2 w5"}, ""},                                // at 2 s from the start
        {{"0>1 w5"}, ""},                                // at once from 1 s: that play skips the go track
        {{"0>1"}, "0>0"},                                // from 1 s of a cue of no length: from its start
        {{"1", "0"}, "0>1>0"},                           // 1 -> 2 -> 1
        {{"1@2 w5", "0"}, ""},                           // the first plays for 2 s
        {{"1 w5", "0>1"}, ""},                           // the second plays the first from 1 s
        {{"1", "2", "0"}, "0>1>2>0"},
        {{"1", "2", ""}, ""},                            // a chain that ends
        {{"1", "-0"}, ""},                               // only a Play Cue closes a circle
        {{"", "3", "", "1"}, "1>3>1"},
        {{"1", "0", "3", "2 2"}, "0>1>0 2>3>2"},         // two knots, in list order; a repeated track once
        {{"1 2", "2", "0"}, "0>2>0"},                    // the shortest way round
        {{"1@1 2 w5", "0", "0"}, "0>2>0"},               // the way through c1 takes time
        {{"9", "1"}, "1>1"},                             // a target no cue has leads nowhere
    };
    for (const auto& [plays, expected] : cases) {
        EXPECT_EQ(text(go_cycles(show(plays))), expected) << fmt::format("{}", fmt::join(plays, "|"));
    }
}

TEST(GoCycles, TheCircleThroughOneGoTrack) {
    const auto cues = show({"1 3@1", "2", "0", "0"});
    EXPECT_EQ(go_circle_through(cues, 0, "g0"), (std::vector<std::size_t>{0, 1, 2, 0}));
    EXPECT_EQ(go_circle_through(cues, 1, "g0"), (std::vector<std::size_t>{1, 2, 0, 1}));
    EXPECT_TRUE(go_circle_through(cues, 0, "g1").empty()) << "at 1 s";
    EXPECT_TRUE(go_circle_through(cues, 3, "g0").empty()) << "no go track at once leads to cue 3";
    EXPECT_EQ(go_circle_through(show({"0"}), 0, "g0"), (std::vector<std::size_t>{0, 0}));
    EXPECT_TRUE(go_circle_through(cues, 0, "missing").empty());
    EXPECT_TRUE(go_circle_through(cues, 99, "g0").empty());
}

}  // namespace
}  // namespace tolvane::engine
