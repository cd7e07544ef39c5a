// The notifications bell on a virtual clock: the unread badge, the list with its level and unseen
// marks, the in-page toast and its 4 s, what is handed to the system toast, bursts, quiet entries,
// Clear, and entries that were there before the bell.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/notifications.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/notifications/notifications.hpp"

namespace {

using namespace tolvane::engine::state;
using tolvane::ui::components::notifications::notifications;
using tolvane::ui::components::notifications::NotificationsProps;
using tolvane::ui::components::notifications::toast_duration;
using namespace std::chrono_literals;

// A node's own text first, then that of its children in order, depth first; markup and attributes
// are left out.
std::string text_of(const reactive::TestDom::Node& n) {
    std::string out = n.text;
    for (const reactive::TestDom::Node* c : n.children) out += text_of(*c);
    return out;
}

// One bell with its store and a recorder in place of the system toast. The renderer is declared
// last, so it is destroyed before the store its props point to. push() and focus() work before
// show(), which is how entries older than the bell are made; the readers need show() first, as
// there is no renderer until then. Each reader renders before it looks, so what was pushed since
// the last render reaches the bell as one burst.
struct Bell {
    AppStore store{GlobalStore{}, Services{}};
    // Shared with the callback in the props, so the record stays valid for as long as either the
    // bell component or the test holds it.
    std::shared_ptr<std::vector<std::string>> system_toasts = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<reactive::TestRenderer> r;

    // Renders the bell over what the store holds now.
    void show() {
        NotificationsProps props{&store, reactive::Callback<std::string>([toasts = system_toasts](std::string text) {
                                     toasts->push_back(std::move(text));
                                 })};
        r = std::make_unique<reactive::TestRenderer>(reactive::component(notifications, props));
        r->render();
    }
    void push(std::string text, NotificationLevel level = NotificationLevel::Info, bool quiet = false) {
        push_notification(store, level, std::move(text), quiet);
    }
    void focus(bool focused) {
        store.field(&GlobalStore::main_window_focused, StoreField::main_window_focused).write(focused);
    }
    std::string badge() {
        r->render();
        // An absent badge reads as "", which is how the tests express that nothing is unread.
        const auto* n = r->dom().query(".notification-badge");
        return n ? text_of(*n) : "";
    }
    // "class: text" of the in-page toast, or "" when none shows.
    std::string toast() {
        r->render();
        const auto* n = r->dom().query("div.notification-toast");
        return n ? *n->attribute("class") + ": " + text_of(*n) : "";
    }
    void toggle_list() {
        r->render();
        // Clear is a button as well while a filled list is open, so this relies on the selector
        // finding the bell's own button first. Rendering before the click brings pending pushes
        // into the page, and rendering after it shows the list opened or closed.
        r->click("button");
        r->render();
    }
    // Each row as "class | time | text", newest first; "(closed)" when the list is not open.
    std::vector<std::string> rows() {
        r->render();
        std::vector<std::string> out;
        if (!r->dom().query(".popup-button-content")) return {"(closed)"};
        const auto* scroll = r->dom().query(".popup-button-scroll");
        // The empty list has a label in place of rows. It is returned as bare text, so the three
        // states stay distinct: "(closed)", "No notifications", and rows with their class and
        // time.
        if (scroll && !scroll->children.empty() && *scroll->children[0]->attribute("class") == "label") {
            out.push_back(text_of(*scroll->children[0]));
        }
        for (const auto* row : r->dom().query_all(".notification-row")) {
            // Relies on the row's layout: the first child is the time, the second the text. A row
            // with fewer children throws from at().
            out.push_back(*row->attribute("class") + " | " + text_of(*row->children.at(0)) + " | " +
                          text_of(*row->children.at(1)));
        }
        return out;
    }
    void clear() {
        r->render();
        for (const auto* b : r->dom().query_all("button")) {
            if (text_of(*b) == "Clear") {
                r->dispatch(b->id, "click");
                r->render();
                // Leaves the loop right after the render: Clear closes the list, so the nodes
                // still to be visited may no longer exist.
                return;
            }
        }
        // Doesn't stop the test, but marks it failed, so a missing button isn't mistaken for a
        // Clear that had no effect.
        ADD_FAILURE() << "no Clear button";
    }
};

// Builds an entry directly, with a fixed time, so that the displayed clock can be written out in
// the test. The offset is in seconds from UTC. The sequence number is the caller's to set, rising
// in list order, since push_notification isn't involved.
Notification entry(std::string text, std::uint64_t seq, NotificationLevel level, std::int32_t offset, bool quiet = false) {
    // 2023-11-14 22:13:20 UTC
    return Notification{std::move(text), 1'700'000'000, offset, seq, quiet, level};
}

}  // namespace

TEST(NotificationsBell, TheListShowsNewestFirstWithItsLevelAndTheTimeInTheStoredOffset) {
    Bell b;
    b.show();
    EXPECT_EQ(b.badge(), "");
    EXPECT_EQ(b.rows(), (std::vector<std::string>{"(closed)"}));
    b.toggle_list();
    EXPECT_EQ(b.rows(), (std::vector<std::string>{"No notifications"}));
    EXPECT_EQ(b.r->dom().query_all("button").size(), 1u) << "no Clear on an empty list";
    // Closed again before the entries are written, so they arrive unread and the next opening
    // shows them as unseen.
    b.toggle_list();

    // Stored oldest first and shown newest first. The same instant, 22:13:20 UTC, reads 23:13:20
    // with an offset of 3600, 17:13:20 with -5 hours and 22:13:20 with 0, so the stored offset is
    // used and not the zone of the machine running the test.
    b.store.notifications().write({entry("Output 1 has no device", 1, NotificationLevel::Warning, 3600),
                                   entry("<b>&", 2, NotificationLevel::Error, -5 * 3600),
                                   entry("Exported", 3, NotificationLevel::Info, 0)});
    b.toggle_list();
    EXPECT_EQ(b.rows(), (std::vector<std::string>{
                            "horizontal notification-row notification-info notification-unseen | 22:13:20 | Exported",
                            "horizontal notification-row notification-error notification-unseen | 17:13:20 | <b>&",
                            "horizontal notification-row notification-warning notification-unseen | 23:13:20 | Output 1 "
                            "has no device",
                        }));
    // The text "<b>&" must be escaped in the page; a literal "<b>" in the HTML would mean that a
    // message can add markup.
    EXPECT_EQ(b.r->html().find("<b>"), std::string::npos) << "texts are text";
}

TEST(NotificationsBell, EntriesListedBeforeTheBellAppearedAreReadAndNeverAnnounced) {
    Bell b;
    // Unfocused and loud is the case in which a new entry does go to the system toast, so the
    // empty record below shows that the entries' age held them back and not the focus.
    b.focus(false);
    b.push("Loaded with warnings", NotificationLevel::Warning);
    b.push("Output missing", NotificationLevel::Warning);
    b.show();
    b.r->advance(1s);
    EXPECT_EQ(b.badge(), "");
    EXPECT_EQ(b.toast(), "");
    EXPECT_TRUE(b.system_toasts->empty());
    b.toggle_list();
    // The two spaces after the level class are where the unseen mark would stand. These entries
    // carry the time of the push, so the expected clock text is taken from the store, where index
    // 1 is the newer entry.
    EXPECT_EQ(b.rows(), (std::vector<std::string>{
                            "horizontal notification-row notification-warning  | " +
                                notification_clock_text(b.store.peek().notifications[1]) + " | Output missing",
                            "horizontal notification-row notification-warning  | " +
                                notification_clock_text(b.store.peek().notifications[0]) + " | Loaded with warnings",
                        }));
}

TEST(NotificationsBell, OnlyTheNewestOfABurstIsAnnouncedAndOnlyLoudEntriesWhileUnfocusedReachTheSystem) {
    // One burst and what it should leave behind: the badge's text, the in-page toast with its
    // class, and the texts handed to the system.
    struct Case {
        const char* what;
        bool focused;
        std::vector<std::pair<std::string, bool>> burst;  // text, quiet
        std::string badge;
        std::string toast;
        std::vector<std::string> system;
    };
    // Three separate rules meet here. The badge counts loud entries, the in-page toast shows the
    // newest entry even if it is quiet, and the system gets the newest entry if it is loud and the
    // window is unfocused. So in the last case "Sent" counts on the badge, but nothing reaches the
    // system, because the quiet "Project saved" is the newest.
    const std::vector<Case> cases = {
        {"one entry, unfocused", false, {{"Cue not played", false}}, "1", "notification-toast notification-info: Cue not played",
         {"Cue not played"}},
        {"a burst of two, unfocused", false, {{"First", false}, {"Second", false}}, "2",
         "notification-toast notification-info: Second", {"Second"}},
        {"focused", true, {{"Cue not played", false}}, "1", "notification-toast notification-info: Cue not played", {}},
        {"the quiet save confirmation", false, {{"Project saved", true}}, "",
         "notification-toast notification-info: Project saved", {}},
        {"a quiet entry after a loud one in one burst", false, {{"Sent", false}, {"Project saved", true}}, "1",
         "notification-toast notification-info: Project saved", {}},
    };
    for (const Case& c : cases) {
        Bell b;
        b.show();
        b.focus(c.focused);
        // No render between the pushes: reading the badge or the toast inside this loop would
        // split the burst, and each loud entry would then be announced by itself.
        for (const auto& [text, quiet] : c.burst) b.push(text, NotificationLevel::Info, quiet);
        EXPECT_EQ(b.badge(), c.badge) << c.what;
        EXPECT_EQ(b.toast(), c.toast) << c.what;
        EXPECT_EQ(*b.system_toasts, c.system) << c.what;
        // A focus change announces nothing again.
        b.focus(!c.focused);
        // Ends unfocused in each case, the state in which a loud entry would go to the system, so
        // an entry announced again by the focus change would show up in the record.
        b.focus(false);
        b.r->render();
        EXPECT_EQ(*b.system_toasts, c.system) << c.what;
    }
}

TEST(NotificationsBell, TheToastHidesFourSecondsAfterItsOwnArrival) {
    Bell b;
    b.show();
    b.push("First", NotificationLevel::Warning);
    // Reading the toast also renders, which is when the bell meets the entry and its time starts
    // to run. Without this read the clock would advance before the toast exists.
    EXPECT_EQ(b.toast(), "notification-toast notification-warning: First");
    b.r->advance(2s);
    b.push("Second", NotificationLevel::Error);
    EXPECT_EQ(b.toast(), "notification-toast notification-error: Second");
    // Four seconds since "First", whose timer ends now, but two since "Second".
    b.r->advance(2s);
    EXPECT_EQ(b.toast(), "notification-toast notification-error: Second") << "the first timer leaves the newer toast";
    // "Second" came at 2 s and lasts until 6 s. From 4 s this goes to 5.999 s, where it must still
    // show; the last millisecond takes it away.
    b.r->advance(toast_duration - 2s - 1ms);
    EXPECT_EQ(b.toast(), "notification-toast notification-error: Second");
    b.r->advance(1ms);
    EXPECT_EQ(b.toast(), "");
}

TEST(NotificationsBell, OpeningMarksEverythingReadAndFlashesWhatWasUnread) {
    Bell b;
    // Three entries that differ in one respect each: this one is older than the bell and so
    // already read, "Loud" is unread, and the saved message is quiet. That leaves a badge of 1.
    b.push("Before");
    b.show();
    b.push("Loud");
    b.push("Project saved", NotificationLevel::Info, true);
    EXPECT_EQ(b.badge(), "1");
    b.toggle_list();
    EXPECT_EQ(b.badge(), "");
    // The texts of the rows that carry the unseen mark, cut out after the last "| " of the row.
    const auto flashing = [&b] {
        std::vector<std::string> out;
        for (const std::string& row : b.rows()) {
            if (row.find("notification-unseen") != std::string::npos) out.push_back(row.substr(row.rfind("| ") + 2));
        }
        return out;
    };
    EXPECT_EQ(flashing(), (std::vector<std::string>{"Loud"})) << "quiet entries never flash";
    b.push("While open");
    EXPECT_EQ(b.badge(), "") << "read at once while the list is open";
    // "Loud" has lost its mark: an arrival while the list is open is read at once and takes over
    // the flash from the entries before it.
    EXPECT_EQ(flashing(), (std::vector<std::string>{"While open"}));
    b.toggle_list();
    // Closed and opened again with nothing new in between, so there is nothing left to flash.
    b.toggle_list();
    EXPECT_EQ(flashing(), std::vector<std::string>{});
}

TEST(NotificationsBell, ClearEmptiesAndClosesAndTheNextPushIsUnreadAndAnnounced) {
    Bell b;
    b.show();
    b.focus(false);
    b.push("One");
    b.push("Two");
    // The first render since both pushes, so "One" and "Two" are one burst and the system is given
    // "Two" alone.
    b.toggle_list();
    b.clear();
    EXPECT_TRUE(b.store.peek().notifications.empty());
    EXPECT_EQ(b.rows(), (std::vector<std::string>{"(closed)"}));
    EXPECT_EQ(b.badge(), "");
    // The list is empty again, as it was when the bell appeared. The new entry must still count as
    // an arrival and not as something listed before the bell or already read.
    b.push("Three");
    EXPECT_EQ(b.badge(), "1");
    EXPECT_EQ(b.toast(), "notification-toast notification-info: Three");
    EXPECT_EQ(*b.system_toasts, (std::vector<std::string>{"Two", "Three"}));
}

TEST(NotificationsBell, TheListKeepsTheNewest200) {
    Bell b;
    b.show();
    // One more than the list keeps, so "n1" is pushed out and "n2" is the oldest left. The badge
    // then reads 200 and not 201: an entry that has been dropped no longer counts as unread.
    for (int i = 1; i <= 201; ++i) b.push("n" + std::to_string(i));
    EXPECT_EQ(b.badge(), "200") << "every kept entry counts, uncapped";
    b.toggle_list();
    const std::vector<std::string> rows = b.rows();
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_TRUE(rows.front().ends_with("| n201"));
    EXPECT_TRUE(rows.back().ends_with("| n2"));
}
