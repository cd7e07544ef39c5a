// The Outputs page on a TestRenderer: its layout, the row and range selection, the delete
// confirmation, the key loop, and the form of one output, whose handlers write the output they
// were made for (by id), whatever happened to the list meanwhile.
#include "page_harness.hpp"

#include <chrono>
#include <mutex>

#include "engine/link/peer_registry.hpp"
#include "ui/components/outputs/output_form.hpp"

using namespace std::chrono_literals;

namespace {

using namespace outputs_page_test;

TEST_F(OutputsPage, ShowsTheTopRowTheListWithoutHeaderAndTheFormOfTheFirstOutput) {
    set_outputs({output("a"), output("b"), output("c")});
    // The default output is b while the first row is a, so the Default dropdown and the form must
    // show different names and can't be mistaken for each other.
    store().project().update([](project::Project& p) { p.settings.defaultoutput = "b"; });
    mount();
    const std::string html = r->html();
    const auto at = [&](std::string_view piece) { return html.find(piece); };
    ASSERT_NE(at("<div class=\"grid-2 fill\"><div class=\"vertical stretch-2\"><div class=\"horizontal\">"),
              std::string::npos)
        << html;
    // Add, add several, "Default" and its choice, refresh; then the list.
    EXPECT_LT(at("title=\"Add new output\""), at("<div class=\"label\">Default</div>"));
    EXPECT_LT(at("<div class=\"label\">Default</div>"), at("title=\"Refresh audio devices\""));
    EXPECT_EQ(at("cue-list-header"), std::string::npos) << "no header row";
    EXPECT_EQ(rows(), "a b c");
    const Node& default_choice = *r->dom().query_all(".dropdown-container").at(0);
    EXPECT_EQ(text_of(default_choice), "Out b");
    EXPECT_EQ(choices(open(default_choice)), "a=Out a, b=Out b, c=Out c");
    EXPECT_EQ(attr(*r->dom().query("input.text-center"), "value"), "Out a");

    set_outputs({});
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(grid(), nullptr) << "nothing on the right";
}

TEST_F(OutputsPage, AClickSelectsARowAShiftClickARangeAndOnlyTwoLiveIdsMakeABatch) {
    set_outputs({output("a"), output("b"), output("c"), output("d")});
    mount();
    // Gives the name in the single-output form, or "-" when that form isn't on the page, as with a
    // batch or with nothing to show.
    const auto form = [&] {
        const Node* name = r->dom().query("input.text-center");
        return name ? attr(*name, "value") : std::string("-");
    };
    click_row("c");
    EXPECT_EQ(form(), "Out c");
    click_row("a", true);
    EXPECT_NE(r->html().find(">3 outputs<"), std::string::npos) << "a, b and c, the current row staying at c";
    EXPECT_EQ(form(), "-");
    click_row("c", true);
    EXPECT_EQ(form(), "Out c") << "Shift on the current row itself selects one output";
    click_row("d", true);
    EXPECT_NE(r->html().find(">2 outputs<"), std::string::npos);
    // One of the two selected ids no longer names an output: the form of the current row.
    store().project().update([](project::Project& p) { p.outputs.pop_back(); });
    render();
    EXPECT_EQ(form(), "Out c");
    // A list that shrank under the current row shows nothing beside it.
    store().project().update([](project::Project& p) { p.outputs.pop_back(); });
    // The current row is still 2 while only rows 0 and 1 are left. Rendering doesn't move it to a
    // neighbour, so the form stays away until a row is selected.
    render();
    EXPECT_EQ(rows(), "a b");
    EXPECT_EQ(form(), "-");
}

TEST_F(OutputsPage, DeleteAsksFirstAndTakesTheSelectionWhenTheRowIsInIt) {
    set_outputs({output("a"), output("b"), output("c"), output("d")});
    mount();
    click_row("b");
    click_row("c", true);
    // The last button in a row is the one that asks to delete it.
    r->dispatch(inside(*r, *r->dom().query("[id=\"d\"]"), "button").back()->id, "click");
    render();
    EXPECT_EQ(alert().title, "Delete Output") << "d is outside the selection: d alone";
    EXPECT_EQ(alert().message, "Are you sure you want to delete this output?");
    answer_alert(AlertChoice::Cancel);
    EXPECT_EQ(ids(), "a b c d");

    // Cancelling left the selection of b and c in place, so the button on c now asks about both.
    r->dispatch(inside(*r, *r->dom().query("[id=\"c\"]"), "button").back()->id, "click");
    render();
    EXPECT_EQ(alert().title, "Delete Outputs");
    EXPECT_EQ(alert().message, "Are you sure you want to delete 2 outputs?");
    answer_alert(AlertChoice::Confirm);
    // Rows 1 and 2 are gone, so the first deleted row, 1, now holds d.
    EXPECT_EQ(ids(), "a d");
    EXPECT_EQ(attr(*r->dom().query("input.text-center"), "value"), "Out d")
        << "the first deleted row takes the current one";
    // This lists the scrolls since mounting, so a lone d also shows that the earlier row clicks
    // sent none.
    EXPECT_EQ(scrolled(), "d");
}

TEST_F(OutputsPage, KeysMoveClampedAskToDeleteAndAreDroppedWhileTypingOrAsking) {
    set_outputs({output("a"), output("b"), output("c")});
    mount();
    struct Case {
        const char* code;
        bool ctrl, typing;
        const char* form;    // the form shown after the key
        const char* alert;   // the alert title after the key
    };
    // The rows depend on their order, as each key starts from the state the previous one left.
    // Backspace needs Ctrl, and the alert it opens in the eighth row is still open in the ninth,
    // where ArrowUp is dropped.
    const Case cases[] = {
        {"ArrowUp", false, false, "Out a", ""},       {"ArrowDown", false, false, "Out b", ""},
        {"ArrowDown", false, false, "Out c", ""},     {"ArrowDown", false, false, "Out c", ""},
        {"ArrowUp", false, true, "Out c", ""},        {"Backspace", false, false, "Out c", ""},
        {"Delete", false, true, "Out c", ""},         {"Backspace", true, false, "Out c", "Delete Output"},
        {"ArrowUp", false, false, "Out c", "Delete Output"},
    };
    for (const Case& c : cases) {
        press(c.code, c.ctrl, c.typing);
        EXPECT_EQ(attr(*r->dom().query("input.text-center"), "value"), c.form) << c.code << " typing " << c.typing;
        EXPECT_EQ(alert().open ? alert().title : "", c.alert) << c.code << " ctrl " << c.ctrl;
    }
    // Four of the five ArrowUp and ArrowDown presses made before the alert count: the first stays
    // on a, then b, c and c again. The one pressed while typing scrolls nothing.
    EXPECT_EQ(scrolled(), "a b c c") << "each arrow scrolls its row into view, also at the end";
    answer_alert(AlertChoice::Cancel);
    // Unlike Backspace, Delete asks without Ctrl.
    press("Delete");
    EXPECT_EQ(alert().title, "Delete Output");
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(ids(), "a b");

    // The arrows drop a range selection.
    click_row("a");
    click_row("b", true);
    ASSERT_NE(r->html().find(">2 outputs<"), std::string::npos);
    // The Shift click left the current row at a, so ArrowDown goes from row 0 to row 1. The form
    // of b appears only because the range is dropped; with two ids still selected the batch would
    // stay.
    press("ArrowDown");
    EXPECT_EQ(attr(*r->dom().query("input.text-center"), "value"), "Out b");
}

TEST_F(OutputsPage, TheFormsWritesGoToItsOutputByIdAndAreDroppedOnceItIsGone) {
    set_outputs({output("a"), output("b")});
    mount();
    r->dispatch("input.text-center", "input", reactive::FormData{"Front fill", {}, {}});
    render();
    EXPECT_EQ(outputs()[0].name, "Front fill");

    // The default test device has eight channels and each choice covers two, so the first channel
    // can be at offset 0 to 6, and offset 6 is the pair 7-8.
    EXPECT_EQ(choices(open("Channel")), "0=1-2, 1=2-3, 2=3-4, 3=4-5, 4=5-6, 5=6-7, 6=7-8");
    choose("Channel", "3");
    EXPECT_EQ(outputs()[0].offset, 3);
    choose("Channel", "3a");
    EXPECT_EQ(outputs()[0].offset, 0) << "an unreadable channel is 0";
    choose("Device", "wasapi:one");
    EXPECT_EQ(outputs()[0].mix, OutputLayout::Mono) << "a one-channel device";
    EXPECT_EQ(choices(open("Mix")), "Mono");

    // A handler made for a, used after another output moved in front of it and after a is gone.
    const sc::OpenDropdown backup = open("Backup");
    // The output's own id isn't offered as its backup; None is the choice with an empty value.
    EXPECT_EQ(choices(backup), "=None, b=Out b");
    store().project().update([](project::Project& p) { p.outputs.insert(p.outputs.begin(), output("z")); });
    // The handler kept from the earlier dropdown is called directly. Since z now sits at index 0,
    // a handler that remembered its row number would write to z.
    backup.on_select({"b", "Out b"});
    EXPECT_EQ(outputs()[0].backup, "") << "z is untouched";
    EXPECT_EQ(outputs()[1].backup, "b") << "a took it";
    const auto before = outputs();
    store().project().update([](project::Project& p) { p.outputs.erase(p.outputs.begin() + 1); });
    // This is a copy, while outputs() returns a reference to the live list; the comparison below
    // would prove nothing if both sides were that reference.
    const auto after_delete = outputs();
    backup.on_select({"z", "Out z"});
    EXPECT_EQ(outputs(), after_delete) << "the event for a deleted output changes nothing";
    render();
}

// The Volume row says its level in dB as the slider moves (stored volume = position squared).
TEST_F(OutputsPage, TheVolumeSliderSaysItsLevelInDb) {
    // A stored volume of 0.25 is slider position 0.5, since 0.5 squared is 0.25. Its level is 20 *
    // log10(0.25), about -12.04, shown as -12 dB. Position 1 stores 1.0, which is 0 dB.
    Output half = output("a");
    half.volume = 0.25;
    set_outputs({half});
    mount();
    const auto db = [&] {
        const auto labels = inside(*r, cell("Volume"), ".slider-overlay-label.db");
        return labels.empty() ? std::string("(none)") : text_of(*labels.at(0));
    };
    EXPECT_EQ(db(), "-12 dB");
    r->dispatch(inside(*r, cell("Volume"), "input").at(0)->id, "input", reactive::FormData{"1", {}, {}});
    render();
    EXPECT_EQ(outputs()[0].volume, 1.0);
    EXPECT_EQ(db(), "0 dB");
}

TEST_F(OutputsPage, RowsFollowTheDriverAndTheDevicesState) {
    Output link = output("l", "Orrin Link", "");
    Output wasapi = output("w");
    wasapi.eq.enabled = true;
    wasapi.eq.band.push_back({});
    wasapi.eq.band.back().enabled = true;
    // The WASAPI output comes first so that its form is the one shown on mounting; the link output
    // is selected later by a click.
    set_outputs({wasapi, link});
    mount();
    EXPECT_EQ(form_rows(), "Driver, Device, Mix, Channel, Backup, Volume, Device Volume");
    EXPECT_NE(attr(*inside(*r, cell("Volume"), "button").at(0), "class").find("toggled"), std::string::npos)
        << "an equaliser with a band on";
    r->dispatch(inside(*r, cell("Volume"), "button").at(0)->id, "click");
    ASSERT_EQ(eq_opened.size(), 1u);
    EXPECT_EQ(eq_opened[0], eq::EqTarget::output("w"));

    // Sample Rate, Bit Depth and Errors appear only once the store has a status under the output's
    // id. Of the counts 3, 0 and 2, the Errors row of a device output shows just the last.
    store().field(&GlobalStore::device_status, StoreField::device_status).write({{{"w", {false, 48000, "", "24-bit", 3, 0, 2}}}, {}});
    render();
    EXPECT_EQ(form_rows(), "Driver, Device, Mix, Channel, Backup, Volume, Device Volume, Sample Rate, Bit Depth, Errors");
    EXPECT_EQ(row("Sample Rate"), "48000 Hz");
    EXPECT_EQ(row("Bit Depth"), "24 bit");
    EXPECT_EQ(row("Errors"), "2 disk");
    // The button in the Errors cell clears what the row shows; the test writes no new status in
    // between.
    r->dispatch(inside(*r, cell("Errors"), "button").at(0)->id, "click");
    render();
    EXPECT_EQ(row("Errors"), "None");

    click_row("l");
    EXPECT_EQ(form_rows(), "Driver, Device, Mix, Channel, Backup, Volume, Device Volume, Link") << "no device: no latency";
    EXPECT_EQ(row("Link"), "Not connected");
}

TEST_F(OutputsPage, TheLinkNameRowNeedsAPeerHeardWithinFiveSecondsThatSends) {
    namespace link = tolvane::engine::link;
    const std::string peer = "7d4c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6";
    set_outputs({output("l", "Orrin Link", peer)});
    struct Case {
        std::uint8_t status;
        std::chrono::milliseconds age;
        bool shown;
    };
    // Status 1 and 2 show the name, while 0 and 3 hide it even for a peer heard just now. The age
    // limit is exclusive: 5000 ms is already too old.
    const Case cases[] = {{1, 4900ms, true}, {2, 0ms, true}, {1, 5000ms, false}, {0, 0ms, false}, {3, 0ms, false}};
    for (const Case& c : cases) {
        {
            // The inner block releases the registry lock before the page is mounted, so this
            // thread doesn't hold it while the page looks up the peer.
            auto& registry = link::link_peer_registry();
            std::lock_guard lock(registry.mutex);
            link::LinkPeer& entry = registry.peers[peer];
            entry.name = "Delay tower";
            entry.mode = c.status;
            // The time is set back from now just before mounting, so the 4900 ms case leaves about
            // 100 ms for the page to render before the peer is too old.
            entry.last_seen = link::Clock::now() - c.age;
        }
        // Dropping the old page makes every case start from a fresh mount, so no row is carried
        // over from the case before.
        r.reset();
        mount();
        EXPECT_EQ(form_rows().find("Name") != std::string::npos, c.shown)
            << "status " << int(c.status) << ", heard " << c.age.count() << " ms ago: " << form_rows();
        EXPECT_NE(form_rows().find("Link"), std::string::npos) << "the Link row of a link output, always";
    }
    // The registry isn't owned by the fixture, so the entry would otherwise still be there for
    // later tests. The page is dropped first and the lock is held for the erase.
    r.reset();
    std::lock_guard lock(link::link_peer_registry().mutex);
    link::link_peer_registry().peers.erase(peer);
}

TEST(OutputFormTexts, ErrorsBitDepthAndTheLateWarning) {
    namespace o = tolvane::ui::components::outputs;
    EXPECT_EQ(o::output_errors_text("WASAPI", 0, 0, 0), "None");
    // The counts are buffer, network and disk. The text is None only when all are 0, so a buffer
    // count of 3 gives "0 disk" on a device output although that count isn't shown.
    EXPECT_EQ(o::output_errors_text("WASAPI", 3, 0, 0), "0 disk") << "only the disk count on a device output";
    EXPECT_EQ(o::output_errors_text("Orrin Link", 3, 0, 0), "3 buffer, 0 network, 0 disk");
    EXPECT_EQ(o::output_errors_text("orrin link", 3, 1, 4294967295u), "4294967295 disk") << "the driver is exact";
    EXPECT_EQ(o::bit_depth_text("16-bit"), "16 bit");
    EXPECT_EQ(o::bit_depth_text("32-bit float"), "32 bit float");
    // A depth without the word gets " bit" added, while in the two above only the hyphen becomes a
    // space.
    EXPECT_EQ(o::bit_depth_text("24"), "24 bit");
    EXPECT_EQ(o::link_status_class(": late, raise the Latency"), "label row-height warning");
    // Without the colon before "late" the text gets no warning class; what stands in front of the
    // colon doesn't matter.
    EXPECT_EQ(o::link_status_class(" late, raise the Latency"), "label row-height");
    EXPECT_EQ(o::link_status_class("Peer: late, raise the Latency"), "label row-height warning");
}

}  // namespace
