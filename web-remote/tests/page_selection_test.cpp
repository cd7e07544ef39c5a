/*
 * Feeds user picks and desk snapshots to a PageSelection and checks which cue it holds. The table
 * test keeps one object through all its steps, so each expectation depends on the steps before it
 * and reordering them changes the results.
 */
#include "web_remote/page_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace web_remote {
namespace {

// `selected` is not checked against `ids`, so a test can build an out-of-range selection, such as
// 2 with two cues.
RemoteSnapshot show(std::vector<std::string> ids, std::uint64_t selected, std::uint64_t seq) {
    RemoteSnapshot s;
    for (auto& id : ids) {
        RemoteCue cue;
        cue.id = std::move(id);
        s.cues.push_back(std::move(cue));
    }
    s.selected_cue = selected;
    s.go_select_seq = seq;
    return s;
}

// Each step: either the page's user picks a cue, or a snapshot arrives; then the page's cue.
TEST(PageSelection, FollowsTheDeskOnlyWhenItsSelectionMoves) {
    struct Step {
        const char* what;
        const char* user_pick;  // nullptr: a snapshot arrives
        std::vector<std::string> ids;
        // Zero-based index into `ids`: 1 in `abc` is "b". Steps with a user pick ignore these and
        // `ids`.
        std::uint64_t selected, seq;
        const char* expected;  // "" for none
    };
    const std::vector<std::string> abc = {"a", "b", "c"};
    // In the go track step the index stays 2 and only `seq` goes from 0 to 1, which is enough to
    // move the page from "a" to "b".
    const Step steps[] = {
        {"first snapshot", nullptr, abc, 1, 0, "b"},
        {"user picks c", "c", {}, 0, 0, "c"},
        {"same desk selection", nullptr, abc, 1, 0, "c"},
        {"user's cue moves in the list", nullptr, {"c", "a", "b"}, 1, 0, "c"},
        {"desk selects another cue", nullptr, {"c", "a", "b"}, 2, 0, "b"},
        {"user picks a", "a", {}, 0, 0, "a"},
        {"go track reselects the same index", nullptr, {"c", "a", "b"}, 2, 1, "b"},
        {"user picks c", "c", {}, 0, 0, "c"},
        {"user's cue deleted", nullptr, {"a", "b"}, 2, 1, ""},
        {"desk back in range", nullptr, {"a", "b"}, 0, 1, "a"},
        {"user picks b", "b", {}, 0, 0, "b"},
        {"show emptied", nullptr, {}, 0, 1, ""},
    };
    PageSelection selection;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.user_pick)
            selection.select(step.user_pick);
        else
            selection.observe(show(step.ids, step.selected, step.seq));
        EXPECT_EQ(selection.cue_id().value_or(""), step.expected);
    }
}

TEST(PageSelection, IndexFollowsTheCueById) {
    PageSelection selection;
    // No snapshot is observed first: the lookup needs only the picked id and the list passed in.
    selection.select("b");
    EXPECT_EQ(selection.index_in(show({"a", "b"}, 0, 0).cues), 1u);
    EXPECT_EQ(selection.index_in(show({"b", "a"}, 0, 0).cues), 0u);
    EXPECT_EQ(selection.index_in(show({"a"}, 0, 0).cues), std::nullopt);
}

}  // namespace
}  // namespace web_remote
