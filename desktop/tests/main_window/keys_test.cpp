#include <gtest/gtest.h>

#include "engine/state/cue_list.hpp"
#include "keys_harness.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/keys.hpp"

namespace main_window_test {
namespace {

using std::chrono::milliseconds;

struct Keys : ::testing::Test {
    KeysRig rig;
    main::MainWindowKeys keys{rig.handles()};

    // Cues a b c d in groups 1 2 1 2, every one marked played, b selected.
    void reset_show() {
        rig.set_cues("abcd", {"1", "2", "1", "2"});
        for (std::size_t i = 0; i < 4; ++i) rig.store().cue(i).update([](auto& c) { c.finished = true; });
        rig.store().selected_index().write(1);
        rig.store().multi_selection().write({});
        rig.store().active_group().write("");
        rig.store().settings().update([](auto& s) { s.pad_view = false; });
        rig.h.playback.plays.clear();
        rig.h.playback.stop_alls.clear();
        rig.edit_cue_opened.clear();
        rig.edit_text_opened.clear();
        state::close_alert(rig.alert);
    }

    // What the key did, as text: plays, stop-alls, editors opened, the question asked, the
    // played marks left, then the selection.
    std::string outcome() {
        std::vector<std::string> parts;
        const auto& s = rig.store().peek();
        for (const auto& p : rig.h.playback.plays) parts.push_back("play " + p.cue_id);
        for (const auto& a : rig.h.playback.stop_alls) parts.push_back(a.include_locked ? "stop all forced" : "stop all");
        for (auto i : rig.edit_cue_opened) parts.push_back("edit " + std::to_string(i));
        for (const auto& id : rig.edit_text_opened) parts.push_back("text " + id);
        if (rig.alert.peek().open) parts.push_back("ask " + rig.alert.peek().message);
        std::size_t marked = 0;
        for (const auto& c : s.project.cues) marked += c.finished ? 1 : 0;
        if (marked != s.project.cues.size()) parts.push_back("marks " + std::to_string(marked));
        std::string sel = "sel " + std::to_string(s.selected_index);
        for (std::size_t i = 0; i < s.multi_selection.size(); ++i) {
            sel += (i == 0 ? " multi " : ",") + std::to_string(s.multi_selection[i]);
        }
        parts.push_back(sel);
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : " | ") + p;
        return out;
    }

    static std::string key(const std::string& code, const std::string& flags = "") {
        return R"({"type":"keydown","code":")" + code + "\"" + flags + "}";
    }
};

TEST_F(Keys, MainWindowKeysActOnTheShowAsTheTableSays) {
    struct Case {
        std::string message;
        std::string group;  // the active group tab
        std::vector<std::uint64_t> multi;
        bool pad_view;
        std::string expected;
        std::uint64_t selected = 1;
    };
    const std::string ctrl = R"(,"ctrl":true)";
    const std::string shift = R"(,"shift":true)";
    const std::string typing = R"(,"typing":true)";
    const std::vector<Case> cases = {
        // GO: the selected cue plays and select-next moves on; the multi-selection goes first.
        {key("Space"), "", {0, 2}, false, "play b | sel 2"},
        {key("Space", shift + ctrl), "", {}, false, "play b | sel 2"},
        {key("Space"), "", {0, 2}, true, "sel 1"},     // pad view: nothing plays
        {key("Space"), "1", {}, false, "sel 1"},       // the selected cue is hidden by the tab
        {key("Space"), "2", {}, false, "play b | sel 3"},
        // Escape stops all, also while typing; Shift stops the protected cues too.
        {key("Escape"), "", {}, false, "stop all | sel 1"},
        {key("Escape", typing), "", {}, false, "stop all | sel 1"},
        {key("Escape", shift), "", {}, false, "stop all forced | sel 1"},
        // The editors of the selected cue, with Ctrl (Shift does not matter), when it is shown.
        {key("KeyE", ctrl), "", {}, false, "edit 1 | sel 1"},
        {key("KeyE", ctrl + shift), "", {}, false, "edit 1 | sel 1"},
        {key("KeyE"), "", {}, false, "sel 1"},
        {key("KeyE", ctrl), "", {}, true, "sel 1"},
        {key("KeyT", ctrl), "", {}, false, "text b | sel 1"},
        {key("KeyT", ctrl), "1", {}, false, "sel 1"},
        // A selection past the end of the list (it was never clamped) names no cue.
        {key("KeyT", ctrl), "", {}, false, "sel 9", 9},
        {key("Space"), "", {}, false, "sel 9", 9},
        {key("Delete"), "", {}, false, "sel 9", 9},
        // Ctrl+R clears the played marks, in the pad view too.
        {key("KeyR", ctrl), "", {}, true, "marks 0 | sel 1"},
        {key("KeyR"), "", {}, false, "sel 1"},
        // Arrows move the selection unless a text field takes them; under a tab, within it.
        {key("ArrowDown"), "", {}, false, "sel 2"},
        {key("ArrowUp"), "", {}, false, "sel 0"},
        {key("ArrowDown", typing), "", {}, false, "sel 1"},
        {key("ArrowDown"), "2", {}, false, "sel 3"},
        // Delete and Ctrl+Backspace ask first; never while typing, never plain Backspace.
        {key("Delete"), "", {}, false, "ask Are you sure you want to delete 002 b? | sel 1"},
        {key("Backspace", ctrl), "", {}, false, "ask Are you sure you want to delete 002 b? | sel 1"},
        {key("Backspace"), "", {}, false, "sel 1"},
        {key("Delete", typing), "", {}, false, "sel 1"},
        {key("Delete"), "", {1, 3}, false, "ask Are you sure you want to delete 2 cues? | sel 1 multi 1,3"},
        // The selected cue hidden by the tab: the first multi-selected cue stands in, if any.
        {key("Delete"), "1", {}, false, "sel 1"},
        {key("Delete"), "1", {2, 0}, false, "ask Are you sure you want to delete 2 cues? | sel 1 multi 2,0"},
        {key("Delete"), "", {2, 0}, true, "sel 1 multi 2,0"},
        // Anything else does nothing.
        {key("KeyQ", ctrl), "", {}, false, "sel 1"},
        {key("space"), "", {}, false, "sel 1"},
        {R"({"type":"keyup","code":"Space"})", "", {}, false, "sel 1"},
        {R"({"code":"Space"})", "", {}, false, "sel 1"},
        {R"({"type":"keydown","code":7})", "", {}, false, "sel 1"},
        {"not json", "", {}, false, "sel 1"},
    };
    for (const auto& c : cases) {
        reset_show();
        rig.store().selected_index().write(c.selected);
        rig.store().active_group().write(c.group);
        rig.store().multi_selection().write(c.multi);
        rig.store().settings().update([&](auto& s) { s.pad_view = c.pad_view; });
        keys.handle(c.message);
        rig.settle();
        EXPECT_EQ(outcome(), c.expected) << c.message << " group '" << c.group << "'" << (c.pad_view ? " pad view" : "");
    }
}

TEST_F(Keys, AnOpenAlertTakesEveryKeyFirst) {
    reset_show();
    auto question = [&] {
        return state::show_alert(rig.alert, state::AlertQuestion{"Q", "Sure?", "Yes", std::nullopt,
                                                                 state::AlertButtonStyle::Plain, true, std::nullopt});
    };
    auto reply = question();
    for (const auto& k : {key("Space"), key("Delete"), key("ArrowDown"), key("KeyS", R"(,"ctrl":true)"),
                          key("KeyE", R"(,"ctrl":true)")}) {
        keys.handle(k);
    }
    rig.settle();
    EXPECT_EQ(outcome(), "ask Sure? | sel 1");
    EXPECT_TRUE(rig.h.dialog.requests.empty()) << "Ctrl+S did not save";

    keys.handle(key("Escape"));
    rig.settle();
    EXPECT_EQ(outcome(), "sel 1") << "Escape cancels the question and stops nothing";
    auto answer = rig.h.run(state::wait_alert_reply(std::move(reply)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, state::AlertChoice::Cancel);

    auto second = question();
    keys.handle(key("Enter"));
    answer = rig.h.run(state::wait_alert_reply(std::move(second)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->choice, state::AlertChoice::Confirm);
}

TEST_F(Keys, SharedShortcutsStillWorkBesideTheMainWindowKeys) {
    reset_show();
    const bool dark = rig.store().peek().settings.dark_mode;
    keys.handle(key("KeyD", R"(,"ctrl":true,"shift":true)"));
    EXPECT_NE(rig.store().peek().settings.dark_mode, dark);
}

TEST_F(Keys, ScrollReportClearsThePendingScrollOnlyForTheSelectedRow) {
    struct Case {
        std::string pos;
        bool stays;
    };
    // Group 2 shows b and d; d (cue 3) is selected and shows at row 1.
    const std::vector<Case> cases = {
        {"1", false}, {"1.0", true}, {"3", true}, {"0", true}, {"-1", true}, {"\"1\"", true}, {"null", true},
    };
    for (const auto& c : cases) {
        reset_show();
        rig.store().active_group().write("2");
        rig.store().selected_index().write(3);
        auto fit = rig.store().field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit);
        fit.write(true);
        keys.handle(R"({"type":"cueTextDidScroll","pos":)" + c.pos + "}");
        EXPECT_EQ(fit.peek(), c.stays) << "pos " << c.pos;
    }
    auto fit = rig.store().field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit);
    fit.write(true);
    keys.handle(R"({"type":"cueTextDidScroll"})");
    EXPECT_TRUE(fit.peek()) << "no pos";
}

// A second Space within the play interval is a double GO: refused, and the log says so.
TEST_F(Keys, AGoTheIntervalRefusesIsLogged) {
    test_support::RecordedLog log;
    reset_show();
    rig.store().settings().update([](auto& s) {
        s.play_cue_min_interval_ms = 250;
        s.select_next_cue_on_play = false;
    });
    keys.handle(key("Space"));
    rig.settle();
    rig.h.clock.advance(milliseconds(100));
    keys.handle(key("Space"));
    rig.settle();
    EXPECT_EQ(outcome(), "play b | sel 1");
    EXPECT_TRUE(log->contains(core::log::Level::Warn,
                              "keys: GO of cue b refused, within the play interval (250 ms) of the last play or stop"));
}

TEST_F(Keys, GoPlaysTheCueSelectedAtThePressEvenWhenTheListChangesBeforeThePlayRuns) {
    reset_show();
    ResolvingPlayback port(rig.store());
    rig.store().services().playback = &port;
    {
        // The playback manager is busy (its lock held): the play waits.
        auto busy = port.lock.try_lock();
        ASSERT_TRUE(busy.owns_lock());
        keys.handle(key("Space"));
        rig.settle();
        ASSERT_TRUE(port.resolved.empty());
        // Meanwhile a cue arrives at the top of the list and the operator moves the selection.
        rig.store().cues().update([](auto& cues) { cues.insert(cues.begin(), state_test::make_cue("z")); });
        rig.store().selected_index().write(0);
    }
    rig.settle();
    EXPECT_EQ(port.resolved, "play b at 2");
}

}  // namespace
}  // namespace main_window_test
