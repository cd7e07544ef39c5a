// The MIDI Devices tab on a TestRenderer: its layout, the form of one device with its live ports
// and status, the edits that go to the device they were made for, the keys, and the deletion
// that removes the device the operator was asked about.
#include "midi_page_harness.hpp"

#include "ui/components/device_panels/device_list_keys.hpp"

namespace {

using namespace midi_page_test;
namespace panels = tolvane::ui::components::device_panels;

// Starts with no devices, where the form is "-", then adds two and switches the kind of the first
// to see the rows change.
TEST_F(MidiPage, LayoutAddButtonAndTheFormOfEachKind) {
    mount();
    const std::string empty = r->html();
    EXPECT_NE(empty.find("<div class=\"grid-2 fill\"><div class=\"vertical stretch-2\"><div class=\"horizontal start\">"),
              std::string::npos)
        << empty;
    EXPECT_NE(empty.find("title=\"Add new MIDI device\""), std::string::npos);
    EXPECT_EQ(form(), "-");
    add_device();
    render();
    add_device();
    render();
    ASSERT_EQ(devices().size(), 2u);
    // The selection is a position, so the first device added fills row 0 and the second one lands
    // below it.
    EXPECT_EQ(form(), "MIDI 1") << "adding keeps the selection";
    EXPECT_EQ(form_rows(), "Connection, Input, Output, Transport & Cue Notes, Status");
    EXPECT_EQ(row("Status"), "Starting\u2026");
    EXPECT_EQ(row("Transport & Cue Notes"), "Disabled");

    // Changing the kind in the store, not through the form, shows that the rows follow the
    // project: Input and Output give way to Peer and Port.
    store().project().update([](project::Project& p) { p.mididevices[0].kind = MidiDeviceKind::Network; });
    render();
    EXPECT_EQ(form_rows(), "Connection, Peer, Port, Transport & Cue Notes, Status");
    EXPECT_EQ(attr(control("Peer", "input"), "placeholder"), "Empty = accept invitations");
    EXPECT_EQ(choices(open("Connection")), "Port=MIDI Port, Network=Network (RTP-MIDI)");
}

// The registries are plain members that the test changes in place, so a change reaches the form
// only when tick() moves the clock one poll period on.
TEST_F(MidiPage, PortsAndStatusFollowTheRegistriesAndAnUnchangedPassRendersNothing) {
    MidiDevice d = device("a");
    d.input = "Desk";
    set_devices({d, device("b")});
    ports = {{"A", "B"}, {"Out"}};
    mount();
    EXPECT_EQ(choices(open("Input")), "=None, Desk=Desk (not connected), A, B");
    EXPECT_EQ(row("Input"), "Desk (not connected)");
    EXPECT_EQ(choices(open("Output")), "=None, Out");
    // The lookup returns nullopt for an id without an entry, and the form shows the starting text
    // for that.
    EXPECT_EQ(row("Status"), "Starting\u2026") << "no entry yet";

    statuses["a"] = {false, "No port selected"};
    tick();
    EXPECT_EQ(row("Status"), "No port selected");
    // Each poll gets new copies of the port lists and the status. They have to be compared by
    // value, or every period would produce a render batch even when nothing changed.
    const std::size_t batches = r->batches().size();
    tick();
    tick();
    EXPECT_EQ(r->batches().size(), batches) << "equal copies render nothing";

    ports = {{"B", "A"}, {"Out"}};
    tick();
    EXPECT_EQ(choices(open("Input")), "=None, Desk=Desk (not connected), B, A") << "another order is a change";
    // Only the flag changes here. The row prints the status text whichever way the flag stands.
    statuses["a"] = {true, "No port selected"};
    tick();
    EXPECT_EQ(row("Status"), "No port selected");
    statuses.erase("a");
    tick();
    EXPECT_EQ(row("Status"), "Starting\u2026");

    // Past the end of the list nothing is looked up.
    click_row("b");
    tick();
    // Row 1 was selected and the list now has one device, so the selection points past its end
    // until something moves it.
    set_devices({device("a")});
    tick();
    // Taken after a tick on the shortened list, so the count covers the lookups made for "b" and
    // the next poll must add none.
    const int lookups = status_lookups;
    tick();
    EXPECT_EQ(status_lookups, lookups);
}

// Events are sent to fields rendered for a device that has since changed, so in several steps the
// order of store update, dispatch and render is the point of the test.
TEST_F(MidiPage, EditsGoToTheirDeviceAndAreDroppedOnceItIsGoneOrOfTheOtherKind) {
    set_devices({device("a", MidiDeviceKind::Network), device("b")});
    mount();
    // The field is looked up and the event sent before render(), so a store change made just
    // before the call meets the handler of the old form.
    const auto type_peer = [&](std::string text) {
        r->dispatch(control("Peer", "input").id, "input", reactive::FormData{std::move(text), {}, {}});
        render();
    };
    const auto step_to = [&](std::string text) {
        r->dispatch(control("Port", "input").id, "change", reactive::FormData{std::move(text), {}, {}});
        render();
    };
    type_peer("10.0.0.9");
    // device() starts at 5008 with a blank host, which is the default for a blank peer, so typing
    // a host moves the port to 5004 and clearing it brings 5008 back.
    EXPECT_EQ(devices()[0].port, 5004);
    type_peer("");
    EXPECT_EQ(devices()[0].port, 5008);
    step_to("6000");
    ASSERT_EQ(devices()[0].port, 6000);
    type_peer("10.0.0.9");
    EXPECT_EQ(devices()[0].port, 6000) << "a chosen port stays";
    step_to("70000");
    EXPECT_EQ(devices()[0].port, 65534);
    step_to("0");
    EXPECT_EQ(devices()[0].port, 1);

    // The device became a port device before the form caught up: the peer field writes nothing.
    store().project().update([](project::Project& p) { p.mididevices[0].kind = MidiDeviceKind::Port; });
    // No render() came after the change of kind, so the Peer field still exists and its handler
    // runs. It must look at the device's current kind before writing.
    type_peer("changed");
    EXPECT_EQ(devices()[0].host, "10.0.0.9");
    // The device went away: its name field writes nothing, to no other device.
    add_device();
    store().project().update([](project::Project& p) { p.mididevices[0].kind = MidiDeviceKind::Network; });
    render();
    // The id is taken while "a" is still in the list, because the field cannot be asked for by
    // device afterwards.
    const std::uint32_t name_field = r->id_of("input.text-center");
    // "b" moves up to position 0 and no render follows, so a handler that wrote by position would
    // rename "b" to "Lost".
    store().project().update([](project::Project& p) { p.mididevices.erase(p.mididevices.begin()); });
    r->dispatch(name_field, "input", reactive::FormData{"Lost", {}, {}});
    render();
    for (const auto& left : devices()) EXPECT_NE(left.name, "Lost");

    // The loopback warning while the one port both ways is acted on.
    MidiDevice loop = device("l");
    loop.input = loop.output = "IAC";
    set_devices({loop});
    // The click flips listen from off to on. With the same port as input and output, that is the
    // last condition the warning needs.
    r->dispatch(cell("Transport & Cue Notes").id, "click");
    render();
    EXPECT_TRUE(devices()[0].listen);
    EXPECT_EQ(row("Transport & Cue Notes"), "Enabled");
    EXPECT_NE(r->html().find("<div class=\"label warning\">If this port is a virtual loopback"), std::string::npos);
}

TEST_F(MidiPage, KeysMoveClampedAskToDeleteAndAreDroppedWhileTypingOrAsking) {
    set_devices({device("a"), device("b"), device("c")});
    mount();
    struct Case {
        const char* code;
        bool ctrl, typing;
        const char* form;
        const char* alert;
    };
    // The steps run in order on one page and each starts where the last one ended. The first
    // ArrowUp and the third ArrowDown stay on the end rows. Backspace alone does nothing but asks
    // with ctrl held, and the final ArrowUp is dropped because the question is open.
    const Case cases[] = {
        {"ArrowUp", false, false, "MIDI a", ""},     {"ArrowDown", false, false, "MIDI b", ""},
        {"ArrowDown", false, false, "MIDI c", ""},   {"ArrowDown", false, false, "MIDI c", ""},
        {"ArrowUp", false, true, "MIDI c", ""},      {"Backspace", false, false, "MIDI c", ""},
        {"Delete", false, true, "MIDI c", ""},       {"KeyD", false, false, "MIDI c", ""},
        {"Backspace", true, false, "MIDI c", "Delete MIDI Device"},
        {"ArrowUp", false, false, "MIDI c", "Delete MIDI Device"},
    };
    for (const Case& c : cases) {
        press(c.code, c.ctrl, c.typing);
        EXPECT_EQ(form(), c.form) << c.code << " typing " << c.typing;
        EXPECT_EQ(alert().open ? alert().title : "", c.alert) << c.code << " ctrl " << c.ctrl;
    }
    // The four accepted arrow presses each write an id, also the ones that could not move: "a" at
    // the top and the second "c" at the bottom. Dropped keys and the delete question write none.
    EXPECT_EQ(scrolled(), "\"a\" \"b\" \"c\" \"c\"");
    key(R"({"type":"keyup","code":"Delete"})");
    answer_alert(AlertChoice::Cancel);
    // Sent again after the cancel, because the first keyup met an open question, where keys are
    // dropped anyway and would prove nothing.
    key(R"({"type":"keyup","code":"Delete"})");
    EXPECT_FALSE(alert().open) << "only keydown counts";
}

TEST_F(MidiPage, SelectingARowClampsAndWritesTheIdAsJson) {
    set_devices({device("a\"b"), device("c\\d")});
    mount();
    // Starts at 7, outside the list, so the first result must come from the index passed in and
    // not from the old selection.
    panels::SelectedRow selected(7);
    // With two rows, -1 becomes 0, 1 stays and 7 becomes 1, which gives the ids in the order a, c,
    // c.
    for (const std::int32_t index : {-1, 1, 2 + 5}) {
        r->runtime().in_root_scope([&] { panels::select_device_row(store(), panels::DeviceList::Midi, index, selected); });
    }
    EXPECT_EQ(selected.peek(), 1u);
    // The quote in the first id gets a backslash and the backslash in the second is doubled.
    // Written raw, either would end or alter the string literal in the script.
    EXPECT_EQ(scrolled(), R"("a\"b" "c\\d" "c\\d")");
    set_devices({});
    r->runtime().in_root_scope([&] { panels::select_device_row(store(), panels::DeviceList::Midi, 3, selected); });
    EXPECT_EQ(selected.peek(), 0u);
    EXPECT_EQ(scrolled(), R"("a\"b" "c\\d" "c\\d" "")") << "the script runs with no rows too";
}

// Each step: what the operator does between the question and the answer, and what is left.
TEST_F(MidiPage, DeletionRemovesTheDeviceAskedAboutAndSelectsByItsForm) {
    struct Case {
        const char* name;
        const char* select;  // the row selected first
        const char* ask;     // "key" for Delete, else the row whose delete button is clicked
        // May be empty, which means the answer follows the question directly.
        std::function<void(MidiPage&)> meanwhile;
        AlertChoice answer;
        const char* left;
        const char* form;
    };
    // Rotating through reverse iterators brings the last device to the front: a b c d becomes d a
    // b c.
    const auto move_last_first = [](MidiPage& t) {
        t.store().project().update([](project::Project& p) {
            std::rotate(p.mididevices.rbegin(), p.mididevices.rbegin() + 1, p.mididevices.rend());
        });
        t.render();
    };
    // The device to delete is remembered by id but the selection by position. Deleting "a" above
    // the selected "c" must therefore lower the selection from 2 to 1 to keep "c", while deleting
    // the selected row lets the next device move into its place, or the one before it at the end
    // of the list.
    const Case cases[] = {
        {"key: the row that takes its place", "b", "key", {}, AlertChoice::Confirm, "a c d", "MIDI c"},
        {"key on the last row", "d", "key", {}, AlertChoice::Confirm, "a b c", "MIDI c"},
        {"button above keeps the selected device", "c", "a", {}, AlertChoice::Confirm, "b c d", "MIDI c"},
        {"button below keeps it too", "b", "d", {}, AlertChoice::Confirm, "a b c", "MIDI b"},
        {"button on the selected row", "b", "b", {}, AlertChoice::Confirm, "a c d", "MIDI c"},
        {"cancel", "b", "key", {}, AlertChoice::Cancel, "a b c d", "MIDI b"},
        {"reordered while asking: still that device", "b", "c", move_last_first, AlertChoice::Confirm, "d a b",
         "MIDI a"},  // the selection is a position: row 1 is a after the move
        {"gone while asking: nothing", "a", "key",
         [](MidiPage& t) {
             t.store().project().update([](project::Project& p) { p.mididevices.erase(p.mididevices.begin()); });
             t.render();
         },
         AlertChoice::Confirm, "b c d", "MIDI b"},
        {"replaced by another question: only that one", "a", "b",
         [](MidiPage& t) {
             // Asking about "c" takes the place of the question about "b". Confirming it here
             // closes the alert, so the answer after the callback is skipped and "b" stays.
             t.remove_row("c");
             t.answer_alert(AlertChoice::Confirm);
         },
         AlertChoice::Confirm, "a b d", "MIDI a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the page of the previous case, so the new mount does not inherit its selection or
        // an open alert.
        r.reset();
        set_devices({device("a"), device("b"), device("c"), device("d")});
        mount();
        click_row(c.select);
        if (std::string_view(c.ask) == "key") {
            press("Delete");
        } else {
            remove_row(c.ask);
        }
        EXPECT_EQ(alert().title, "Delete MIDI Device");
        EXPECT_EQ(alert().message, "Are you sure you want to delete this MIDI device?");
        EXPECT_EQ(alert().confirm_label, "Delete");
        EXPECT_EQ(form(), std::string("MIDI ") + c.select) << "the delete button does not select its row";
        if (c.meanwhile) c.meanwhile(*this);
        // The question may already have been answered in the callback.
        if (alert().open) answer_alert(c.answer);
        EXPECT_EQ(ids(), c.left);
        EXPECT_EQ(form(), c.form);
    }
}

// The answer must not depend on the tab that asked. The timecode source points at "b" and shows
// whether deletion also cleans up references elsewhere in the project.
TEST_F(MidiPage, AnAnswerAfterTheTabIsGoneStillDeletesAndClearsTheReferences) {
    TimecodeSource source;
    source.id = "tc";
    source.midi = "b";
    store().project().update([&](project::Project& p) { p.timecodes = {source}; });
    set_devices({device("a"), device("b"), device("c")});
    mount();
    click_row("c");
    remove_row("b");
    shown.write(false);
    render();
    // Proves that the tab really is unmounted before the answer arrives.
    ASSERT_NE(r->dom().query(".other-tab"), nullptr);
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(ids(), "a c");
    // A reference to a deleted device becomes the empty string, and the source itself stays in the
    // project.
    EXPECT_EQ(store().peek().project.timecodes[0].midi, "");

    shown.write(true);
    render();
    EXPECT_EQ(form(), "MIDI a") << "a new tab starts at the first row";
    // Two confirmed deletions remove "a" and then "c", since the row below moves up into the
    // selection. The third question has no device behind it, and confirming it must change
    // nothing.
    press("Delete");
    answer_alert(AlertChoice::Confirm);
    press("Delete");
    answer_alert(AlertChoice::Confirm);
    press("Delete");
    EXPECT_EQ(alert().title, "Delete MIDI Device") << "an empty list still asks";
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(ids(), "");
    EXPECT_EQ(form(), "-");
}

}  // namespace
