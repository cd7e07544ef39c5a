// The circles of Play Cue go tracks in a show, and the way from one cue to another along them.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "builders.hpp"
#include "engine/go_cycles.hpp"

namespace tolvane::engine {
namespace {

using namespace test;

// Cues "c0", "c1", ... each holding Play Cue go tracks to the cues named, in its string: "1 2" plays
// c1 and c2; a "-" before a name makes that go track another action.
std::vector<Cue> show(std::vector<std::string> plays) {
    std::vector<Cue> cues;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        Cue cue{.id = "c" + std::to_string(i)};
        std::size_t at = 0;
        for (std::string word; at < plays[i].size(); at += word.size() + 1) {
            word = plays[i].substr(at, plays[i].find(' ', at) - at);
            const bool other = word.starts_with('-');
            cue.tracks.push_back(go("g", other ? GoAction::SelectCue : GoAction::PlayCue, "c" + word.substr(other ? 1 : 0)));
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

TEST(GoCycles, EachKnotGivesItsShortestCircleFromItsFirstCue) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"", "", ""}, ""},
        {{"0"}, "0>0"},                                  // a cue that plays itself
        {{"1", "0"}, "0>1>0"},                           // 1 -> 2 -> 1
        {{"1", "2", "0"}, "0>1>2>0"},
        {{"1", "2", ""}, ""},                            // a chain that ends
        {{"1", "-0"}, ""},                               // only a Play Cue closes a circle
        {{"", "3", "", "1"}, "1>3>1"},
        {{"1", "0", "3", "2 2"}, "0>1>0 2>3>2"},         // two knots, in list order; a repeated track once
        {{"1 2", "2", "0"}, "0>2>0"},                    // the shortest way round
        {{"9", "1"}, "1>1"},                             // a target no cue has leads nowhere
    };
    for (const auto& [plays, expected] : cases) {
        EXPECT_EQ(text(go_cycles(show(plays))), expected) << fmt::format("{}", fmt::join(plays, "|"));
    }
}

TEST(GoCycles, APathFollowsGoTracksFromOneCueToAnother) {
    const auto cues = show({"1", "2", "0", ""});
    EXPECT_EQ(go_path(cues, 0, 2), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(go_path(cues, 1, 1), (std::vector<std::size_t>{1, 2, 0, 1})) << "at least one step";
    EXPECT_TRUE(go_path(cues, 0, 3).empty());
    EXPECT_TRUE(go_path(cues, 3, 0).empty());
    EXPECT_TRUE(go_path(cues, 0, 99).empty());
}

}  // namespace
}  // namespace tolvane::engine
