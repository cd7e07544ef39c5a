/*
 * Checks where new cues land and how they are numbered, how pasted cues get ids and references of
 * their own, and what a reset of played cues leaves in place. Each test, and each row of the
 * insertion table, builds its own Harness, writes the starting state into the store, calls the cue
 * list functions directly and reads the result back through peek(), so no state carries over
 * between them.
 */
#include <gtest/gtest.h>

#include "engine/state/cue_list.hpp"
#include "engine/state/selection.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

TEST(CueList, NewCuesGoAfterTheSelectionOrToTheEndOfTheGroup) {
    struct Case {
        const char* name;
        std::vector<const char*> groups;
        std::string active;
        std::uint64_t selected;
        std::optional<std::uint64_t> at;  // none: after the selection
        // Where the new cue must land, and the selected index expected once it is in.
        std::uint64_t position, selected_after;
    };
    const Case cases[] = {
        {"after the selected cue", {"", "", "", "", ""}, "", 2, std::nullopt, 3, 2},
        {"at the top moves the selection", {"", "", "", "", ""}, "", 2, 0, 0, 3},
        {"empty show", {}, "", 0, std::nullopt, 0, 0},
        {"after the last cue of the group", {"A", "B", "A", "B"}, "A", 1, std::nullopt, 3, 1},
        {"group without cues appends", {"B", "B"}, "A", 0, std::nullopt, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<Cue> cues;
        for (const char* g : c.groups) cues.push_back(make_cue(std::to_string(cues.size()), g));
        h.set_cues(cues);
        (*h).project().update([](auto& p) { p.next_cue_number = 41; });
        (*h).active_group().write(c.active);
        (*h).selected_index().write(c.selected);
        // Computed only after the group and the selection are written, since the result depends on
        // both. With groups A B A B, active group A and the B cue at 1 selected, the new cue goes
        // behind the last A cue at 2, so at 3.
        auto at = c.at ? *c.at : insert_index_after_selection(*h);
        EXPECT_EQ(add_new_cue(*h, at), c.position);
        const Cue& added = (*h).peek().project.cues[c.position];
        // The project keeps the last number given out, so 41 yields 42.
        EXPECT_EQ(added.number, 42u);
        EXPECT_EQ(added.name, "New cue");
        EXPECT_EQ(added.group, c.active);
        // The selection is an index and must follow its cue: an insert at 0 pushes the selected
        // cue from 2 to 3, while an insert behind it leaves the index alone.
        EXPECT_EQ((*h).peek().selected_index, c.selected_after);
    }
}

TEST(CueList, CueNumbersSaturate) {
    Harness h;
    (*h).project().update([](auto& p) { p.next_cue_number = 4294967294u; });
    EXPECT_EQ(next_cue_number(*h), 4294967295u);
    // At the 32-bit maximum the number repeats instead of wrapping to 0.
    EXPECT_EQ(next_cue_number(*h), 4294967295u);
}

TEST(CueList, PastedCuesPointAtEachOtherAndNotAtTheOriginals) {
    Harness h;
    auto a = make_cue("A");
    auto b = make_cue("B");
    Track go_a, go_outside, click, audio;
    go_a.id = "g1";
    go_a.kind = GoTrack{GoAction::StopAllCuesBefore, "A"};
    go_outside.id = "g2";
    go_outside.kind = GoTrack{GoAction::StopAllCuesBefore, "elsewhere"};
    b.tracks = {go_a, go_outside};
    b.finished = true;
    click.id = "click";
    click.kind = ClickTrack{};
    audio.id = "audio";
    audio.kind = AudioTrack{};
    audio.audio()->syncclick = "click";
    audio.audio()->analysis_count = 3;
    a.tracks = {click, audio};
    clipboard_copy(*h, ClipboardCues{{a, b}});
    std::set<std::string> seen_ids;
    // Pasting twice shows that each paste makes fresh ids.
    for (int paste = 0; paste < 2; ++paste) {
        auto content = clipboard_paste(*h);
        ASSERT_TRUE(content);
        auto& cues = std::get<ClipboardCues>(*content).cues;
        EXPECT_TRUE(seen_ids.insert(cues[0].id).second);
        EXPECT_NE(cues[0].id, "A");
        // A target inside the copied set is rewritten to the pasted cue's new id; one outside it,
        // as below, stays as it was.
        EXPECT_EQ(cues[1].tracks[0].go()->target, cues[0].id);
        EXPECT_EQ(cues[1].tracks[1].go()->target, "elsewhere");
        EXPECT_FALSE(cues[1].finished);
        EXPECT_EQ(cues[0].tracks[1].audio()->syncclick, cues[0].tracks[0].id);
        EXPECT_NE(cues[0].tracks[0].id, "click");
        // Run state such as the finished mark and analysis counts does not travel with a paste.
        EXPECT_EQ(cues[0].tracks[1].audio()->analysis_count, 0u);
    }
    EXPECT_EQ(std::get<ClipboardCues>(*(*h).peek().clipboard.content).cues[0].id, "A") << "the stored copy keeps its ids";

    clipboard_copy_tracks(*h, {audio}, "A");
    EXPECT_EQ((*h).peek().clipboard.source_cue, "A");
    auto tracks = clipboard_paste(*h);
    EXPECT_EQ(std::get<ClipboardTracks>(*tracks).tracks[0].audio()->syncclick, "click") << "click track not copied";
    clipboard_copy(*h, ClipboardEnvelope{{{1.0f, -3.0f}}});
    // A copy made without a source cue clears the one left by the track copy.
    EXPECT_EQ((*h).peek().clipboard.source_cue, "");
    EXPECT_TRUE(std::holds_alternative<ClipboardEnvelope>(*(*h).peek().clipboard.content));
}

TEST(CueList, ResetPlayedKeepsTheAutoplayMarkOfPlayingCues) {
    Harness h;
    auto playing = make_cue("playing");
    auto idle = make_cue("idle");
    for (Cue* c : {&playing, &idle}) {
        c->finished = true;
        c->autoplay_ran = true;
    }
    h.set_cues({playing, idle});
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([](auto& l) { l.live_cues["playing"]; });
    reset_played_cues(*h);
    const auto& cues = (*h).peek().project.cues;
    EXPECT_FALSE(cues[0].finished);
    EXPECT_TRUE(cues[0].autoplay_ran);
    EXPECT_FALSE(cues[1].finished);
    EXPECT_FALSE(cues[1].autoplay_ran);
}

}  // namespace
}  // namespace state_test
