// The list screen on the test renderer: the show's cues from the snapshot, the page's own selection
// (a click, the desk's change, a Shift range), the transport and the row seek, each reaching the
// desk as the remote action it stands for.
#include <gtest/gtest.h>

#include "remote_page.hpp"

namespace list_screen_test {
namespace {

RemoteSnapshot show() {
    RemoteSnapshot s;
    s.cues = {cue("a", "Intro", "g1"), cue("b", "Door bell", "g2"), cue("c", "Thunder", "g1"), cue("d", "Rain", "g2"),
              cue("e", "Outro", "g1")};
    s.cues[1].text = "Bell rings twice";
    s.groups = {{"g1", "Sound", 1}, {"g2", "Effects", 2}};
    return s;
}

// The show with "Thunder" (cue "c") playing since `ms` before the page's now.
RemoteSnapshot show_with_thunder_playing(const RemotePage& p, std::int64_t ms) {
    RemoteSnapshot s = show();
    s.cues[2].playing = true;
    s.cues[2].started_at_epoch_ms = static_cast<std::uint64_t>(p.page_now_ms - ms);
    return s;
}

std::vector<std::string> names(const RemotePage& p) {
    std::vector<std::string> out;
    for (const auto* n : p.r->dom().query_all("span.marquee-text"))
        out.push_back(n->children.empty() ? "" : n->children[0]->text);
    return out;
}

std::string marked(const RemotePage& p, std::string_view token) {
    std::string out;
    for (std::string_view id : {"a", "b", "c", "d", "e"})
        if (p.has(fmt::format("#{}", id)) && p.has_class(fmt::format("#{}", id), token)) out += id;
    return out;
}

TEST(ListScreen, ShowsTheCueNamesAndTheSelectedCuesText) {
    RemotePage p(web_remote::ui::list_screen);
    EXPECT_TRUE(names(p).empty()) << "before the first snapshot: an empty show";
    EXPECT_FALSE(p.has(".cue-text-wrap"));

    RemoteSnapshot s = show();
    s.selected_cue = 1;
    p.publish(s);
    EXPECT_EQ(names(p), (std::vector<std::string>{"Intro", "Door bell", "Thunder", "Rain", "Outro"}));
    EXPECT_EQ(marked(p, "selected"), "b");
    EXPECT_NE(p.r->html().find("Bell rings twice"), std::string::npos);

    // A cue without text shows no text panel.
    s.selected_cue = 2;
    p.publish(s);
    EXPECT_EQ(marked(p, "selected"), "c");
    EXPECT_EQ(p.r->html().find("Bell rings twice"), std::string::npos);

    // A renamed cue shows its new name in place.
    s.cues[2].name = "Thunder (long)";
    p.publish(s);
    EXPECT_EQ(names(p)[2], "Thunder (long)");
}

TEST(ListScreen, GoAndStopActOnThePagesSelectionWhichFollowsTheDesk) {
    RemotePage p(web_remote::ui::list_screen);
    EXPECT_EQ(p.attribute("button[title=Play selected cue]", "disabled"), "true") << "nothing to play yet";
    RemoteSnapshot s = show();
    p.publish(s);
    EXPECT_EQ(p.attribute("button[title=Play selected cue]", "disabled"), "(none)");

    p.click("#d");
    EXPECT_EQ(marked(p, "selected"), "d");
    p.click("button[title=Play selected cue]");
    p.click("button[title=Stop selected cue]");
    // A new snapshot that keeps the desk's selection keeps the page's.
    s.cues[0].name = "Intro 2";
    p.publish(s);
    p.click("button[title=Play selected cue]");
    // The operator moves the desk's selection: the page follows.
    s.selected_cue = 4;
    p.publish(s);
    EXPECT_EQ(marked(p, "selected"), "e");
    p.click("button[title=Play selected cue]");
    // A go track or /next moves it by the go count alone.
    p.click("#a");
    s.go_select_seq = 1;
    p.publish(s);
    p.click("button[title=Play selected cue]");
    EXPECT_EQ(sent_text(p.host), "play d, stop d, play d, play e, play e");
}

TEST(ListScreen, TransportButtonsAndTogglesShowAndSendTheDesksSettings) {
    RemotePage p(web_remote::ui::list_screen);
    RemoteSnapshot s = show();
    p.publish(s);
    const std::string multiplay = "button[title=Toggle single/multi play]";
    const std::string select_next = "button[title=Toggle select next after play]";
    auto icon = [&](const std::string& selector) {
        const auto* b = p.r->dom().query(selector);
        const std::string* src = b && !b->children.empty() ? b->children[0]->attribute("src") : nullptr;
        return src ? src->substr(0, src->rfind('-')) : std::string("(none)");
    };
    // Off: the "off" icons on a tinted wrapper.
    EXPECT_EQ(icon(multiplay), "/assets/dot");
    EXPECT_EQ(icon(select_next), "/assets/minus");
    EXPECT_EQ(p.r->dom().query_all(".mode-off").size(), 2u);

    s.settings = {true, true};
    p.publish(s);
    EXPECT_EQ(icon(multiplay), "/assets/ellipsis");
    EXPECT_EQ(icon(select_next), "/assets/corner-down-left");
    EXPECT_TRUE(p.r->dom().query_all(".mode-off").empty());

    for (const std::string& selector : {std::string("button[title=Stop all cues]"),
                                        std::string("button[title=Reset played]"), multiplay, select_next})
        p.click(selector);
    EXPECT_EQ(sent_text(p.host), "stop all, reset played, toggle multiplay, toggle select next")
        << "the toggles send the flip; the next snapshot shows it";
}

TEST(ListScreen, ARowsPlayButtonPlaysOrStopsThatCueOnly) {
    RemotePage p(web_remote::ui::list_screen);
    p.publish(show_with_thunder_playing(p, 2'000));
    EXPECT_TRUE(p.has_class("#c", "playing"));
    auto press_play = [&](const char* row) {
        const auto* n = p.r->dom().query(fmt::format("#{}", row));
        ASSERT_NE(n, nullptr);
        for (const auto* child : n->children)
            if (child->tag == "button") {
                p.r->dispatch(child->id, "click", reactive::MouseData{});
                p.r->render();
                return;
            }
        FAIL() << "no play button in " << row;
    };
    press_play("c");
    press_play("a");
    EXPECT_EQ(sent_text(p.host), "stop c, play a");
    EXPECT_EQ(marked(p, "selected"), "a") << "the row button's click reaches the row too";
}

// Shift (the key, or the hold key on a touch screen) extends from the selected cue; the range is
// drawn as the list's multi-selection among the shown cues, GO still plays the one selected cue,
// and a plain click ends the range.
TEST(ListScreen, ShiftShowsARangeFromTheSelectionAndGoStillPlaysOneCue) {
    RemotePage p(web_remote::ui::list_screen);
    RemoteSnapshot s = show();
    p.publish(s);
    p.click("#b");
    p.click("#d", /*shift=*/true);
    EXPECT_EQ(marked(p, "multi-selected"), "bcd");
    EXPECT_EQ(marked(p, "selected"), "b");
    p.click("button[title=Play selected cue]");
    EXPECT_EQ(sent_text(p.host), "play b");

    p.click("#e");
    EXPECT_EQ(marked(p, "multi-selected"), "");

    // The on-screen Shift key: its keydown reaches the page's key listeners, the row's click
    // carries no Shift flag.
    p.message(R"({"type":"keydown","code":"ShiftLeft","key":"Shift","shift":true})");
    p.click("#c");
    EXPECT_EQ(marked(p, "multi-selected"), "cde");
    EXPECT_EQ(marked(p, "selected"), "e");
    p.message(R"({"type":"keyup","code":"ShiftLeft","key":"Shift"})");

    // Upwards and with a group tab: only the shown cues, in list order.
    p.click("#e");
    p.app->active_group.write("g1");
    p.r->render();
    p.click("#a", true);
    EXPECT_EQ(marked(p, "multi-selected"), "ace");

    // The desk moving the selection ends the range with its anchor.
    s.selected_cue = 2;
    p.publish(s);
    EXPECT_EQ(marked(p, "selected"), "c");
    EXPECT_EQ(marked(p, "multi-selected"), "");
}

TEST(ListScreen, TheGroupTabFiltersTheRows) {
    RemotePage p(web_remote::ui::list_screen);
    p.publish(show());
    p.app->active_group.write("g2");
    p.r->render();
    EXPECT_EQ(names(p), (std::vector<std::string>{"Door bell", "Rain"}));
    p.app->active_group.write("");
    p.r->render();
    EXPECT_EQ(names(p).size(), 5u);
}

// Control held (the key or the hold key) arms the rows; a drag along a row and its release play the
// cue from that point.
TEST(ListScreen, AControlDragSeeksTheRowsCue) {
    RemotePage p(web_remote::ui::list_screen);
    p.publish(show_with_thunder_playing(p, 1'000));
    p.r->set_client_rect(".cue-list", {20, 0, 800, 600});
    p.r->dispatch(".cue-list", "resize", reactive::ResizeData{});
    reactive::ResizeData probe;
    probe.content_box_size = std::pair{400.0, 47.0};
    p.r->dispatch(".cue-list-probe", "resize", probe);
    p.r->render();

    p.message(R"({"type":"keydown","code":"ControlLeft","key":"Control","ctrl":true,"meta":true})");
    EXPECT_TRUE(p.has_class("#c", "seek-ready"));
    reactive::MouseData down;
    down.page_x = 120;
    p.r->dispatch("#c", "mousedown", down);
    p.r->render();
    p.message(R"({"type":"mousemove","pageX":220,"pageY":10})");
    p.message(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(sent_text(p.host), "seek c 0.5");
}

}  // namespace
}  // namespace list_screen_test
