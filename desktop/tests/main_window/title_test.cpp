/*
 * Composes the main window's title from path, unsaved mark and tags, and checks when that title is
 * set again and where it goes; the second half does the same for automatic track names. Both
 * halves share one cycle: an effect reads the store, the test writes a field, a flush lets the
 * effects that are due run, and the recorded result is compared. A check made after a write but
 * before the flush would still see the old result. Tests of the title look at a vector of recorded
 * texts, while tests of the track names read the names back out of the project.
 */
#include <gtest/gtest.h>

#include "engine/state/cue_list.hpp"
#include "reactive/effect.hpp"
#include "reactive/scope.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/renumber.hpp"
#include "ui/windows/main/title.hpp"

namespace main_window_test {
namespace {

using namespace tolvane::engine;
namespace main = tolvane::ui::windows::main;
using state_test::Harness;

// One string fills both text fields, so two calls with the same arguments give equal tags, which
// the "X, X" case relies on.
Tag tag(std::string name, bool active) { return Tag{name, name, active}; }

TEST(WindowTitle, ComposesNameMarkAndSortedActiveTags) {
    struct Case {
        std::string path;
        bool unsaved;
        std::vector<Tag> tags;
        std::string expected;
    };
    // The mark belongs to the name and comes before the tags: "/shows/Spring Gala.tvproject" loses
    // its directory and extension, gains "*", and then " - Band" follows, while the inactive "Off"
    // is left out. An empty path reads "Unsaved" even when the flag is false, so only the asterisk
    // tells the flag's state.
    const std::vector<Case> cases = {
        {"", false, {}, "Tolvane - Unsaved"},
        {"", true, {}, "Tolvane - Unsaved*"},
        {"/shows/Spring Gala.tvproject", true, {}, "Tolvane - Spring Gala*"},
        {"/shows/Spring Gala.tvproject", false, {tag("Band", true), tag("Act 1", true)},
         "Tolvane - Spring Gala - Act 1, Band"},
        {"/shows/Spring Gala.tvproject", true, {tag("Band", true), tag("Off", false)}, "Tolvane - Spring Gala* - Band"},
        // Byte order puts capitals first; equal names are both kept.
        {"", false, {tag("b", true), tag("A", true)}, "Tolvane - Unsaved - A, b"},
        {"", false, {tag("X", true), tag("X", true)}, "Tolvane - Unsaved - X, X"},
        {"", false, {tag("b", false), tag("A", false)}, "Tolvane - Unsaved"},
        // Only the last extension goes; a leading dot alone, ".." and no dot keep the whole name.
        {"/shows/Rehearsal.final.tvproject", false, {}, "Tolvane - Rehearsal.final"},
        {"/shows/.tvproject", false, {}, "Tolvane - .tvproject"},
        {"/shows/..", false, {}, "Tolvane - .."},
        {"/shows/Gala", false, {}, "Tolvane - Gala"},
        {"/shows/Gala.", false, {}, "Tolvane - Gala"},
        // A stem that is not UTF-8 is no name to show.
        {"/shows/Gal\xE9.tvproject", false, {}, "Tolvane - Unsaved"},
    };
    for (const auto& c : cases) {
        // Many cases share the empty path, so the compared texts, not the path, tell those apart
        // when one fails.
        EXPECT_EQ(main::window_title(c.path, c.unsaved, c.tags), c.expected) << "path " << c.path;
    }
}

// Member order matters: the effect's callback uses h and titles through this, so the effect is
// declared after them, to be built last and destroyed first.
struct TitleEffect : ::testing::Test {
    Harness h;
    std::vector<std::string> titles;
    // Every title set is appended, equal or not, so the vector's size counts how often the title
    // was set and back() is the current one.
    reactive::Effect effect{[this] { main::update_window_title(*h, [this](const std::string& t) { titles.push_back(t); }); }};

    void flush() { reactive::flush_effects(); }
    reactive::Lens<std::vector<Tag>> tags() { return (*h).project().field(&project::Project::tags, 8); }
};

TEST_F(TitleEffect, FollowsTheMarkThePathAndTheTagsAndNothingElse) {
    flush();
    // Comparing the whole vector also proves that the title was set exactly once so far.
    ASSERT_EQ(titles, std::vector<std::string>{"Tolvane - Unsaved"});

    (*h).field(&state::GlobalStore::unsaved_changes, state::StoreField::unsaved_changes).write(true);
    flush();
    EXPECT_EQ(titles.back(), "Tolvane - Unsaved*");

    (*h).field(&state::GlobalStore::project_path, state::StoreField::project_path).write("/s/Rehearsal.final.tvproject");
    (*h).field(&state::GlobalStore::unsaved_changes, state::StoreField::unsaved_changes).write(false);
    // One flush covers both writes. Only the final text is checked here, not how many runs led to
    // it.
    flush();
    EXPECT_EQ(titles.back(), "Tolvane - Rehearsal.final");

    // Written as b, A and expected as "A, b": the order comes from the title, not from the stored
    // list.
    tags().write({tag("b", true), tag("A", true)});
    flush();
    EXPECT_EQ(titles.back(), "Tolvane - Rehearsal.final - A, b");

    // Replacing the whole project is a change of its tags.
    project::Project fresh;
    (*h).project().write(fresh);
    flush();
    // The tags went with the old project, but the path is a field of the global store and not of
    // the project, so the name stays.
    EXPECT_EQ(titles.back(), "Tolvane - Rehearsal.final");

    // The size is compared rather than the last text, because a needless run would append an equal
    // title and go unnoticed in back().
    const auto runs = titles.size();
    (*h).selected_index().write(3);
    h.set_cues({state_test::make_cue("a")});
    flush();
    EXPECT_EQ(titles.size(), runs) << "the selection and the cue list are not part of the title";

    // Set on every run, also when the text did not change.
    tags().write({tag("Off", false)});
    flush();
    ASSERT_EQ(titles.size(), runs + 1);
    EXPECT_EQ(titles.back(), "Tolvane - Rehearsal.final");
}

// Keeps each title it is given, in order. A null evaluator is enough because the test looks at
// nothing but the titles.
class TitledDocument final : public reactive::Document {
public:
    std::shared_ptr<reactive::Evaluator> eval(std::string) override { return nullptr; }
    void set_title(std::string title) override { titles.push_back(std::move(title)); }
    std::vector<std::string> titles;
};
// The document is a member, so the pointer handed out by document() is valid only as long as the
// shell lives.
class TitledShell final : public state::WindowShell {
public:
    reactive::Document* document() override { return &page; }
    void close() override {}
    void reveal() override {}
    TitledDocument page;
};

TEST(TitleSink, ReachesTheMainWindowWhileItIsThere) {
    Harness h;
    auto shell = std::make_shared<TitledShell>();
    (*h).field(&state::GlobalStore::main_window_context, state::StoreField::main_window_context).write(shell);
    // The sink is made once, while the window exists, and used again after the shell is released,
    // so it must cope with a window that went away in between.
    const auto sink = main::main_window_title_sink(*h);
    sink("Tolvane - Gala");
    EXPECT_EQ(shell->page.titles, std::vector<std::string>{"Tolvane - Gala"});
    // From here the page can no longer be inspected, so the second call has only to return without
    // failing.
    shell.reset();
    sink("Tolvane - Gone");  // the window has closed: nothing to set, nothing fails
}

TEST(TitleEffects, MountedByTheRootsRenderTheyRunAfterIt) {
    Harness h;
    // Declared before the scope, which is therefore destroyed first: the effects mounted in it
    // hold a reference to this vector.
    std::vector<std::string> titles;
    reactive::Scope root(h.executor);
    root.render([&] { main::use_title_effects(*h, [&](const std::string& t) { titles.push_back(t); }); });
    reactive::flush_effects();
    EXPECT_EQ(titles, std::vector<std::string>{"Tolvane - Unsaved"});
    (*h).field(&state::GlobalStore::unsaved_changes, state::StoreField::unsaved_changes).write(true);
    // There is no second render here: the mounted effect has to follow the store by itself.
    reactive::flush_effects();
    EXPECT_EQ(titles.back(), "Tolvane - Unsaved*");
}

// Two effects watch the same store: the first renames tracks, the second counts changes of the cue
// list, the first one's own writes included. That count is how a test sees whether a pass over
// names that are already current wrote anything.
struct AutoLabels : ::testing::Test {
    Harness h;
    int cue_list_writes = 0;
    main::AutoTrackNames names;
    reactive::Effect labels{[this] { names.update(*h); }};
    // The value returned is thrown away; reading the cue list is what makes this effect run again
    // when the list changes.
    reactive::Effect writes{[this] {
        (void)(*h).cues().with([](const auto&) { return 0; });
        ++cue_list_writes;
    }};

    // The name starts as "Mine", which no automatic label produces, so a track that was left alone
    // can be told from one that was renamed.
    static Track go_track(std::string id, GoAction mode, std::string target, bool autoname) {
        Track t;
        t.id = std::move(id);
        t.name = "Mine";
        t.autoname = autoname;
        t.kind = GoTrack{mode, std::move(target)};
        return t;
    }
    static Track control_track(std::string id, std::string device) {
        Track t;
        t.id = std::move(id);
        t.autoname = true;
        t.kind = ControlTrack{std::move(device), {}};
        return t;
    }
    // Goes by position, not by id, and the indices are not checked: the cue and the track must
    // exist.
    std::string name_of(std::size_t cue, std::size_t track) { return (*h).peek().project.cues[cue].tracks[track].name; }
};

TEST_F(AutoLabels, NamesFollowTheirTracksInOneWriteAndStayPutOnceCurrent) {
    auto first = state_test::make_cue("a");
    first.name = "Intro";
    first.number = 5;
    auto second = state_test::make_cue("b");
    second.number = 9;
    // One track per rule: a label built from its target's number and name, a label that needs no
    // target, and a track whose flag is off although it has a valid target.
    second.tracks = {go_track("t1", GoAction::PlayCue, "a", true), go_track("t2", GoAction::StopAllCues, "", true),
                     go_track("t3", GoAction::StopCue, "a", false)};
    h.set_cues({first, second});
    reactive::flush_effects();
    // The number is padded to three digits: 5 becomes "005". The target is found by its id "a",
    // not by its number.
    EXPECT_EQ(name_of(1, 0), "Play Cue 005 \u00b7 Intro");
    EXPECT_EQ(name_of(1, 1), "Stop All Cues");
    EXPECT_EQ(name_of(1, 2), "Mine") << "a track without the automatic flag keeps its name";

    // A change elsewhere in the project that leaves every name current writes nothing.
    const int writes_before = cue_list_writes;
    (*h).project().field(&project::Project::tags, 8).write({Tag{"x", "x", true}});
    reactive::flush_effects();
    EXPECT_EQ(cue_list_writes, writes_before);

    // Renumbering the target cue renames the go track that names it, with no further step.
    main::renumber_cues(*h);
    // The target goes from 5 to 1, so "005" turns into "001" although nothing wrote to the go
    // track itself.
    reactive::flush_effects();
    EXPECT_EQ(name_of(1, 0), "Play Cue 001 \u00b7 Intro");
    (*h).cue(1).update([](Cue& c) { c.tracks[1].go()->mode = GoAction::StopCue; c.tracks[1].go()->target = "a"; });
    reactive::flush_effects();
    EXPECT_EQ(name_of(1, 1), "Stop Cue 001 \u00b7 Intro");
}

// After a write to one cue only that cue's tracks are named again, yet a go track elsewhere
// still follows its target's new name, and a control track its device's.
TEST_F(AutoLabels, AWriteToOneCueNamesThatCueAloneUnlessItsLabelChanged) {
    std::vector<Cue> cues;
    // Ids count from 0 and numbers from 1, so cue "c0" carries number 1 and its label reads "001".
    for (int i = 0; i < 100; ++i) {
        auto cue = state_test::make_cue("c" + std::to_string(i));
        cue.number = static_cast<std::uint32_t>(i + 1);
        cues.push_back(std::move(cue));
    }
    // The tracks under test sit in the last cue, away from cue 0, which they refer to, and cue 5,
    // which is written to repeatedly.
    cues[99].tracks = {go_track("go", GoAction::PlayCue, "c0", true), control_track("ctl", "desk")};
    (*h).project().field(&project::Project::control_devices, tolvane::engine::state::project_control_devices_step).write({ControlDevice{"desk", "Console"}});
    h.set_cues(cues);
    reactive::flush_effects();
    EXPECT_EQ(name_of(99, 0), "Play Cue 001 \u00b7 c0");
    EXPECT_EQ(name_of(99, 1), "Console");

    // A thousand writes to one cue's track (an analysis result, an edit) name that cue alone.
    const auto before = names.cues_examined();
    // The flush belongs inside the loop: writes gathered under a single flush would not show what
    // each one costs.
    for (int i = 0; i < 1000; ++i) {
        (*h).cue(5).update([&](Cue& c) { c.loopcrossfade = ::core::Duration::from_millis(static_cast<std::uint64_t>(i)); });
        reactive::flush_effects();
    }
    // One cue for each of the 1000 writes; going through all 100 cues every time would give
    // 100000.
    EXPECT_EQ(names.cues_examined() - before, 1000u);

    struct Step {
        const char* what;
        std::function<void()> write;
        std::size_t track;
        std::string expected;
    };
    const std::vector<Step> steps = {
        {"the target renamed by a write to it alone", [&] { (*h).cue(0).update([](Cue& c) { c.name = "Overture"; }); }, 0,
         "Play Cue 001 \u00b7 Overture"},
        {"the target renumbered", [&] { (*h).cue(0).update([](Cue& c) { c.number = 42; }); }, 0, "Play Cue 042 \u00b7 Overture"},
        {"the device renamed",
         [&] {
             (*h).project().field(&project::Project::control_devices, tolvane::engine::state::project_control_devices_step).at(0).update(
                 [](ControlDevice& d) { d.name = "FOH"; });
         },
         1, "FOH"},
    };
    // The steps build on each other and must keep their order: the renumbering expects "Overture",
    // the name left by the step before it.
    for (const auto& step : steps) {
        step.write();
        reactive::flush_effects();
        EXPECT_EQ(name_of(99, step.track), step.expected) << step.what;
    }
}

}  // namespace
}  // namespace main_window_test
