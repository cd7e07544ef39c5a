// MIDI device rows in the tab's list: their class words, the name's character count, the drag
// ghost and a drag of a row's handle that moves the device in the project.
#include "midi_page_harness.hpp"

namespace {

using namespace midi_page_test;

// Page and client coordinates are equal, as on a page that is not scrolled; x stays fixed because
// the drags run vertically.
reactive::MouseData mouse_at(double y) {
    reactive::MouseData mouse;
    mouse.page_x = mouse.client_x = 10;
    mouse.page_y = mouse.client_y = y;
    return mouse;
}

// Adds row helpers to the page fixture. The ones that dispatch an event also render, so that the
// next query sees the result.
struct MidiRows : MidiPage {
    void five() {
        std::vector<MidiDevice> list;
        for (const char* id : {"a", "b", "c", "d", "e"}) list.push_back(device(id));
        set_devices(std::move(list));
    }
    // The handle is looked up inside the row, since each row has one of the same class. The press
    // at y = 100 is where the drag begins.
    void press_handle(std::string_view id) {
        r->dispatch(inside(*r, *r->dom().query(fmt::format("[id=\"{}\"]", id)), ".touch-drag").at(0)->id, "mousedown",
                    mouse_at(100));
        render();
    }
    void enter(std::string_view id, double y) {
        r->dispatch(fmt::format("[id=\"{}\"]", id), "mouseenter", mouse_at(y));
        render();
    }
    std::string row_class(std::string_view id) { return attr(*r->dom().query(fmt::format("[id=\"{}\"]", id)), "class"); }
};

TEST_F(MidiRows, ClassWordsAndTheNameCount) {
    five();
    store().project().update([](project::Project& p) {
        // Five characters but six bytes in UTF-8, which tells a character count from a byte count.
        p.mididevices[1].name = "B\u00fchne";
        p.mididevices[2].name = "";
    });
    mount();
    // The class string is compared whole, spaces included, so a change in how the words are joined
    // shows up here. The first device is selected without a click.
    EXPECT_EQ(row_class("a"), "cue-row horizontal    selected      ");
    EXPECT_EQ(row_class("b"), "cue-row horizontal          ");
    const auto name_style = [&](std::string_view id) {
        return attr(*inside(*r, *r->dom().query(fmt::format("[id=\"{}\"]", id)), ".marquee-text").at(0), "style");
    };
    EXPECT_EQ(name_style("b"), "") << "only the selected name, which may slide, carries its length";
    click_row("b");
    EXPECT_EQ(row_class("a"), "cue-row horizontal          ");
    EXPECT_NE(row_class("b").find(" selected "), std::string::npos);
    EXPECT_EQ(name_style("b"), "--chars: 5") << "characters, not bytes";
    click_row("c");
    EXPECT_EQ(name_style("c"), "--chars: 0");
    EXPECT_EQ(r->dom().query(".cue-list-header"), nullptr) << "a panel list has no header";
}

TEST_F(MidiRows, ADragOfTheHandleMovesTheDevice) {
    struct Case {
        const char* source;
        std::vector<const char*> over;
        const char* shifted;  // the class word the rows passed over get
        const char* ghost;
        const char* after;
    };
    // One drag down and one up, both from a b c d e. Moving c past d and e ends at index 4; moving
    // d past c and b ends at index 1.
    for (const Case& c : {Case{"c", {"d", "e"}, "shift-up", "--end-index: 4;", "a b d e c"},
                          Case{"d", {"c", "b"}, "shift-down", "--end-index: 1;", "a d b c e"}}) {
        SCOPED_TRACE(c.source);
        // The previous page goes before the device list is replaced, so each case starts from a
        // new mount in the original order.
        r.reset();
        five();
        mount();
        press_handle(c.source);
        double y = 100;
        // y grows by 60 per row in both cases, even when the drag goes up: the expected order
        // follows from the rows entered.
        for (const char* id : c.over) enter(id, y += 60);
        for (const char* id : c.over) EXPECT_NE(row_class(id).find(c.shifted), std::string::npos) << id;
        const Node* ghost = r->dom().query(fmt::format("[id=\"cue-row-ghost-{}\"]", c.source));
        ASSERT_NE(ghost, nullptr);
        // rfind with position 0 matches at the start alone, so this is a prefix test and later
        // style entries do not matter.
        EXPECT_EQ(attr(*ghost, "style").rfind(c.ghost, 0), 0u) << attr(*ghost, "style");
        // The ghost and the shifted rows are checked before this release, while the drag is still
        // running; the new order is read after it.
        key(R"({"type":"mouseup","button":0})");
        EXPECT_EQ(ids(), c.after);
        EXPECT_FALSE(alert().open);
    }
}

}  // namespace
