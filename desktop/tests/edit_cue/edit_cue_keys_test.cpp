// The Edit Cue window's keys, played through its input bridge: the alert first, the shared
// shortcuts, then Ctrl+T, Escape, Delete / Ctrl+Backspace and the arrows; and the keys again on a
// rebuilt page.
#include <optional>

#include "engine/state/track_list_edits.hpp"

#include "edit_cue_harness.hpp"

namespace {

using namespace edit_cue_test;
namespace controls = shared_ui::components;

using EditCueKeys = Window;

// Each row plays one message into a freshly mounted window, then compares every outcome the table
// tracks, not only the one the key is meant to have. A key that does its job and also, say, closes
// the window fails on the column left at its default.
TEST_F(EditCueKeys, EachKeyDoesWhatTheTableSays) {
    enum class Alert { None, Open };
    struct Case {
        const char* name = "";
        const char* cue = "c1";
        std::uint64_t selected = 0;
        Rows multi{};
        Alert alert = Alert::None;
        bool dropdown = false;
        const char* message = "";
        // Expected; by default the first track stays selected and nothing else happens:
        std::uint64_t selected_after = 0;
        // Empty by default, so a row whose multi-selection must survive has to say so: the typing
        // row repeats {1, 2}, while the ArrowUp row starts with {0, 1} and leaves this out, which
        // makes clearing it the expected result.
        Rows multi_after{};
        Ids scrolled{};
        // No value means the question is still unanswered, or that the row opened no alert at all.
        std::optional<state::AlertChoice> answered{};
        bool dropdown_after = false;
        bool closed = false;
        Ids cue_text{};
        Ids main_window{};
    };
    // Designated initializers have to follow the order in which Case declares its members. The
    // arrows move the selected index by one and stop at the ends: from 0 ArrowDown gives 1 and
    // scrolls to b, while from 2, the last of three tracks, it stays at 2 and still scrolls to c.
    const Case cases[] = {
        {.name = "ArrowDown", .message = R"({"type":"keydown","code":"ArrowDown"})", .selected_after = 1,
         .scrolled = {"b"}},
        {.name = "ArrowUp on the first track ends the multi-selection", .multi = {0, 1},
         .message = R"({"type":"keydown","code":"ArrowUp"})", .scrolled = {"a"}},
        {.name = "ArrowDown on the last track", .selected = 2, .message = R"({"type":"keydown","code":"ArrowDown"})",
         .selected_after = 2, .scrolled = {"c"}},
        {.name = "ArrowDown on a cue without tracks", .cue = "c2",
         .message = R"({"type":"keydown","code":"ArrowDown"})", .scrolled = {""}},
        {.name = "ArrowDown while typing", .multi = {1, 2},
         .message = R"({"type":"keydown","code":"ArrowDown","typing":true})", .multi_after = {1, 2}},
        {.name = "ArrowDown key up", .message = R"({"type":"keyup","code":"ArrowDown"})"},
        {.name = "ArrowDown with an alert", .alert = Alert::Open,
         .message = R"({"type":"keydown","code":"ArrowDown"})"},
        {.name = "Ctrl+T with an alert", .alert = Alert::Open,
         .message = R"({"type":"keydown","code":"KeyT","ctrl":true})"},
        {.name = "Enter with an alert", .alert = Alert::Open, .message = R"({"type":"keydown","code":"Enter"})",
         .answered = state::AlertChoice::Confirm},
        {.name = "Escape with an alert", .alert = Alert::Open, .dropdown = true,
         .message = R"({"type":"keydown","code":"Escape"})", .answered = state::AlertChoice::Cancel,
         .dropdown_after = true},
        {.name = "Escape with an open list", .dropdown = true, .message = R"({"type":"keydown","code":"Escape"})"},
        {.name = "Escape", .message = R"({"type":"keydown","code":"Escape"})", .closed = true},
        {.name = "Ctrl+T while typing", .selected = 1,
         .message = R"({"type":"keydown","code":"KeyT","ctrl":true,"typing":true})", .selected_after = 1,
         .cue_text = {"c1"}},
        {.name = "T alone", .message = R"({"type":"keydown","code":"KeyT"})"},
        {.name = "Ctrl+O goes to the main window", .message = R"({"type":"keydown","code":"KeyO","ctrl":true})",
         .main_window = {"open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own channel, and the store's sender is replaced with it, so a request
        // sent during an earlier row can't be read in this one.
        auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
        store.root().update([&](state::GlobalStore& g) { g.remote.events = tx; });
        // The closes and the cue text requests are kept in the fixture, which outlives a row. They
        // are compared as whole lists below, so leftovers would fail the next row.
        loop.closed.clear();
        cue_text_requests.clear();
        // The page has to be new before mount() hands it to the window: scrolled_rows() and key()
        // both walk all the evaluations a page has recorded, and would otherwise pick up those of
        // the earlier windows.
        page = std::make_shared<shared_ui::testing::FedPage>();
        mount(c.cue);
        // The starting selection is written straight into the window's state, so it needs the
        // mounted root. Writing it scrolls nothing: the Ctrl+T row starts on track 1 and expects
        // no scrolled row.
        select(c.selected, c.multi);
        std::optional<state::AlertReplyReceiver> reply;
        if (c.alert == Alert::Open) {
            state::AlertQuestion question;
            question.title = "Delete Track";
            reply = state::show_alert(parts().alert, std::move(question));
        }
        // The signal belongs to the window just mounted, so it is looked up again for each row. A
        // failed ASSERT here returns from the whole test, and the rows after it don't run.
        auto* dropdown = r->runtime().root_scope().children().front()->find_context<controls::DropdownSignal>();
        ASSERT_NE(dropdown, nullptr);
        if (c.dropdown) dropdown->write(controls::OpenDropdown{{{"a", "A"}}, "a", {}, {}});
        r->render();

        key(c.message);

        EXPECT_EQ(window_state().selected_track.peek(), c.selected_after);
        EXPECT_EQ(window_state().track_selection.peek(), c.multi_after);
        EXPECT_EQ(scrolled_rows(), c.scrolled);
        std::optional<state::AlertChoice> answered;
        if (reply) {
            // try_recv() doesn't wait, so a key the alert swallowed without answering leaves this
            // empty, to match a row that expects no answer.
            if (auto got = reply->try_recv()) answered = got->choice;
        }
        EXPECT_EQ(answered, c.answered);
        if (c.alert == Alert::Open && !c.answered) {
            EXPECT_TRUE(parts().alert.peek().open) << "the alert kept the key";
        }
        // With both an alert and a list open, Escape answers the alert and the list stays. With
        // the list alone, Escape closes the list and the window stays open. It takes a third
        // state, neither of them open, for Escape to close the window.
        EXPECT_EQ(dropdown->peek().has_value(), c.dropdown_after);
        EXPECT_EQ(loop.closed,
                  c.closed ? std::vector<webview_shell::WindowId>{42} : std::vector<webview_shell::WindowId>{});
        EXPECT_EQ(cue_text_requests, c.cue_text);
        Ids requests;
        // Empties the channel. No row expects "new", so a shortcut that wrongly starts a new
        // project shows up as an extra entry.
        while (auto event = rx.try_recv()) {
            if (std::holds_alternative<engine::OpenProjectRequest>(*event)) requests.push_back("open");
            if (std::holds_alternative<engine::NewProjectRequest>(*event)) requests.push_back("new");
        }
        EXPECT_EQ(requests, c.main_window);
    }
}

TEST_F(EditCueKeys, DeleteAndCtrlBackspaceAskAboutTheSelectedTracksButNotWhileTyping) {
    mount();
    select(1);
    // Backspace without Ctrl must not ask even outside a field; the two keys after it would ask if
    // the user weren't typing.
    key(R"({"type":"keydown","code":"Backspace"})");
    key(R"({"type":"keydown","code":"Delete","typing":true})");
    key(R"({"type":"keydown","code":"Backspace","ctrl":true,"typing":true})");
    EXPECT_FALSE(parts().alert.peek().open);

    key(R"({"type":"keydown","code":"Delete"})");
    // This is a copy, so it doesn't follow the alert; it has to be read again after the second
    // question below.
    state::AlertStore shown = parts().alert.peek();
    EXPECT_TRUE(shown.open);
    EXPECT_EQ(shown.title, "Delete Track");
    EXPECT_EQ(shown.message, "Are you sure you want to delete this track?");
    EXPECT_EQ(shown.confirm_label, "Delete");
    EXPECT_EQ(shown.style, state::AlertButtonStyle::Danger);
    EXPECT_TRUE(shown.cancellable);
    key(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(store.cues().peek()[0].tracks.size(), 3u) << "cancelled: nothing deleted";
    EXPECT_TRUE(loop.closed.empty()) << "the alert took Escape";

    // The multi-selection decides what is deleted: indices 0 and 2 are a and c, which makes the
    // count in the message 2 and leaves only b.
    select(2, {0, 2});
    key(R"({"type":"keydown","code":"Backspace","ctrl":true})");
    shown = parts().alert.peek();
    EXPECT_EQ(shown.title, "Delete Tracks");
    EXPECT_EQ(shown.message, "Are you sure you want to delete 2 tracks?");
    key(R"({"type":"keydown","code":"Enter"})");
    // Time is moved on before the cue is read, so that the work that follows the confirmed answer
    // has run.
    r->advance(std::chrono::milliseconds(10));
    ASSERT_EQ(store.cues().peek()[0].tracks.size(), 1u);
    EXPECT_EQ(store.cues().peek()[0].tracks[0].id, "b");
    // The selected index was 2, but with one track left only 0 is valid, and that is now track b.
    EXPECT_EQ(window_state().selected_track.peek(), 0u) << "clamped to what is left, and shown";
    EXPECT_TRUE(window_state().track_selection.peek().empty());
    EXPECT_EQ(scrolled_rows().back(), "b");
}

TEST_F(EditCueKeys, KeysWorkAgainOnARebuiltPage) {
    mount();
    // The rebuild is played in two rendered steps: first the generation with its flag set, then
    // the same number with the flag cleared, together with the page's own generation brought to
    // that number.
    desktop->generation_signal().write(webview_shell::PageGeneration{1, true});
    r->render();
    desktop->generation_signal().write(webview_shell::PageGeneration{1, false});
    page->generation.write(1u);
    r->render();
    // Only the newest installation of the window's bridge is live: the old receive task ended.
    const Ids before = scrolled_rows();
    // The same page object still lists the installations from before the rebuild, and key() sends
    // to those too. If an old one still listened, this single press would move from 0 to 2 and
    // scroll twice.
    key(R"({"type":"keydown","code":"ArrowDown"})");
    EXPECT_EQ(window_state().selected_track.peek(), 1u);
    EXPECT_EQ(scrolled_rows().size(), before.size() + 1) << "one move per key, not one per installation";
}

}  // namespace
