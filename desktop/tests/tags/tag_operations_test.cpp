// The tags' pure edits: the listing order, a track's three condition states, renaming and the
// removal of a tag with the conditions that name it.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "engine/project/device_lists.hpp"

namespace {

using namespace tolvane::engine;
using project::TagCondition;

// Ids follow the position in the input, so {"x", "w", "x"} becomes t0, t1 and t2: two tags with
// equal names can still be told apart after sorting.
std::vector<Tag> named(const std::vector<std::string>& names) {
    std::vector<Tag> tags;
    for (std::size_t i = 0; i < names.size(); ++i) tags.push_back(Tag{"t" + std::to_string(i), names[i], false});
    return tags;
}

// sort_tags yields indexes into `tags` rather than tags, so each one is looked up here. Printing
// name#id makes the order of equal names visible in the result.
std::string listed(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const std::size_t i : project::sort_tags(tags)) out.push_back(tags[i].name + "#" + tags[i].id);
    return fmt::format("{}", fmt::join(out, ", "));
}

TEST(TagOrder, ByUnsignedBytesShorterFirstAndStable) {
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    // Names compare byte by byte, with no regard for numbers or letter case: "A 10" comes before
    // "A 2" because '1' is below '2', and "Zeta" before "alpha" because capitals have lower codes.
    // In the second row both "x" tags keep their input order, t0 then t2.
    const Case cases[] = {
        {{"b", "B", "a", "A 2", "A 10"}, "A 10#t4, A 2#t3, B#t1, a#t2, b#t0"},
        {{"x", "w", "x"}, "w#t1, x#t0, x#t2"},
        {{"alpha", "Zeta"}, "Zeta#t1, alpha#t0"},
        {{"Tag 1", "Tag"}, "Tag#t1, Tag 1#t0"},
        // A byte above 0x7f sorts after ASCII, as unsigned.
        {{"\xc3\xa9t\xc3\xa9", "z"}, "z#t1, \xc3\xa9t\xc3\xa9#t0"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(named(c.names)), c.expected) << fmt::format("{}", fmt::join(c.names, "|"));
}

TEST(TagConditions, NameButtonAddsOrRemovesStatusButtonFlipsTheFirst) {
    using Op = void (*)(std::vector<TrackTag>&, std::string_view);
    // Both edits have the same signature, so a table row can carry the one it exercises as a plain
    // function pointer.
    const Op toggle = project::toggle_tag_condition;
    const Op flip = project::flip_tag_requirement;
    struct Case {
        const char* what;
        std::vector<TrackTag> before;
        Op op;
        std::vector<TrackTag> after;
        // With several conditions on one tag the first decides: {a off, a on} reads as
        // RequiresOff.
        TagCondition state;  // of tag "a" afterwards
    };
    const Case cases[] = {
        {"a new condition requires off", {}, toggle, {{"a", false}}, TagCondition::RequiresOff},
        {"appended after others", {{"b", true}}, toggle, {{"b", true}, {"a", false}}, TagCondition::RequiresOff},
        {"status turns it on", {{"a", false}}, flip, {{"a", true}}, TagCondition::RequiresOn},
        {"and off again", {{"a", true}}, flip, {{"a", false}}, TagCondition::RequiresOff},
        {"the name removes it", {{"b", true}, {"a", true}}, toggle, {{"b", true}}, TagCondition::NotRequired},
        {"status without one does nothing", {{"b", true}}, flip, {{"b", true}}, TagCondition::NotRequired},
        {"two on one tag: both go", {{"a", true}, {"b", false}, {"a", false}}, toggle, {{"b", false}},
         TagCondition::NotRequired},
        {"two on one tag: the first flips", {{"a", true}, {"a", true}}, flip, {{"a", false}, {"a", true}},
         TagCondition::RequiresOff},
    };
    for (const Case& c : cases) {
        // The edits change the vector in place and the table is const, so each row works on a
        // copy.
        std::vector<TrackTag> conditions = c.before;
        c.op(conditions, "a");
        // Comparing the whole list also catches a changed order or a touched condition of tag "b",
        // which the state of "a" alone would not show.
        EXPECT_EQ(conditions, c.after) << c.what;
        EXPECT_EQ(project::tag_condition(conditions, "a"), c.state) << c.what;
    }
}

TEST(TagRename, TrimsAndKeepsTheNameWhenBlank) {
    // The third input holds a no-break space between two plain ones; it must count as blank too,
    // so the old name stays.
    const std::pair<const char*, const char*> cases[] = {
        {"  Band\t", "Band"}, {"", "Old"}, {" \u00a0 ", "Old"}, {"Other", "Other"}};
    for (const auto& [typed, expected] : cases) {
        // The tag starts active, so a rename that reset the flag to false would be noticed.
        Tag tag{"t", "Old", true};
        project::rename_tag(tag, typed);
        EXPECT_EQ(tag.name, expected) << '"' << typed << '"';
        EXPECT_EQ(tag.id, "t");
        EXPECT_TRUE(tag.active);
    }
}

TEST(TagRemoval, TakesTheTagAndEveryConditionOnItInEveryTrack) {
    project::Project p;
    p.tags = {Tag{"keep1", "A", false}, Tag{"gone", "B", true}, Tag{"keep2", "C", false}};
    for (int c = 0; c < 2; ++c) {
        Cue cue;
        for (int t = 0; t < 2; ++t) {
            Track track;
            // "gone" appears twice with different requirements and with "keep2" between, so
            // removal has to take every match, whatever its flag, and keep the order of the rest.
            track.tags = {{"keep1", true}, {"gone", false}, {"keep2", false}, {"gone", true}};
            cue.tracks.push_back(track);
        }
        p.cues.push_back(cue);
    }
    project::remove_tag(p, "gone");
    EXPECT_EQ(p.tags, (std::vector<Tag>{Tag{"keep1", "A", false}, Tag{"keep2", "C", false}}));
    for (const Cue& cue : p.cues) {
        for (const Track& track : cue.tracks) {
            EXPECT_EQ(track.tags, (std::vector<TrackTag>{{"keep1", true}, {"keep2", false}}));
        }
    }

    // Already gone from the list: the conditions naming it still go.
    p.cues[1].tracks[0].tags.push_back({"gone", true});
    project::remove_tag(p, "gone");
    EXPECT_EQ(p.tags.size(), 2u);
    EXPECT_EQ(p.cues[1].tracks[0].tags, (std::vector<TrackTag>{{"keep1", true}, {"keep2", false}}));
}

}  // namespace
