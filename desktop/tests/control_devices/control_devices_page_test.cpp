// The Control Devices page on a TestRenderer: its layout, adding and picking devices, the form of
// each type with its fields written straight into the project, the preset choice over the presets
// folder, the rows, and deletion by key and by a row's button.
#include "page_harness.hpp"

namespace {

using namespace control_devices_test;

// Starts with no devices, so index 0 is selected before there is anything to show. The first add
// makes that index name a device and its form appears; the second add lands behind it and must not
// pull the selection along.
TEST_F(Page, AnEmptyProjectShowsTheAddButtonAndAnEmptyListAndAddingKeepsTheSelection) {
    mount();
    const std::string html = r->html();
    EXPECT_NE(html.find("<div class=\"grid-2 fill\"><div class=\"vertical "
                        "stretch-2\"><div class=\"horizontal start\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("title=\"Add new device\""), std::string::npos);
    EXPECT_EQ(html.find("cue-list-header"), std::string::npos);
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(form(), "-");
    // No rows means a spacer height of zero rows, checked on each spacer the page has.
    for (const Node* spacer : r->dom().query_all(".cue-list-spacer")) EXPECT_EQ(attr(*spacer, "style"), "--rows: 0;");

    // The button is looked up again on each call, because a render may replace the node that was
    // found before.
    const auto add = [&] {
        r->dispatch(r->dom().query("[title=\"Add new device\"]")->id, "click");
        render();
    };
    add();
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_EQ(devices()[0].name, "New Control Device");
    EXPECT_EQ(devices()[0].kind, ControlDeviceKind{DeviceNone{}});
    EXPECT_EQ(form(), "New Control Device") << "index 0 now names a device";
    EXPECT_EQ(form_rows(), "Device Type");
    // A name of its own tells the first device from the second, which gets the same default name;
    // without it the check after the next add could not see a changed selection.
    type_in(*r->dom().query("input.text-center"), "FOH");
    add();
    EXPECT_EQ(form(), "FOH") << "the shown device stays";
    EXPECT_EQ(devices().size(), 2u);
    // Writes find their device by id, so two adds in a row must not share one.
    EXPECT_NE(devices()[0].id, devices()[1].id);
}

// Walks one device through the types by its own Device Type choice, then checks which values are
// written while typing and which of them survive a type change.
TEST_F(Page, EachTypeShowsItsRowsAndTheirEditsGoIntoTheProject) {
    set_devices({device("a")});
    mount();
    struct Case {
        const char* type;
        const char* rows;
    };
    // The cases run on one device without a reset, so each starts from the type the case before it
    // left. The last one ends on None, which is where the edits below begin.
    const Case cases[] = {
        {"GrandMA2", "Device Type, IP, User, Password"},     {"GrandMA3", "Device Type, IP, OSC Port"},
        {"BehringerWing", "Device Type, IP, OSC Transport"}, {"AllenHeathSQ", "Device Type, IP, MIDI Transport"},
        {"OSC", "Device Type, IP, OSC Port, Preset"},        {"None", "Device Type"},
    };
    for (const Case& c : cases) {
        choose("Device Type", c.type);
        EXPECT_EQ(form_rows(), c.rows) << c.type;
        EXPECT_EQ(tolvane::ui::components::control_devices::control_device_type_id(devices()[0].kind), c.type);
    }

    choose("Device Type", "GrandMA2");
    type_in(input("IP"), "10.0.0.5");
    // The address waits for a commit, here Enter. The password below needs none and is in the
    // project after typing alone.
    enter_in(input("IP"));
    type_in(input("Password"), "s3cret");
    EXPECT_EQ(devices()[0].kind, (ControlDeviceKind{DeviceGrandMA2{"10.0.0.5", "", "s3cret"}}));
    const Node& password = input("Password");
    // Either a native password input or the masked class counts as hidden.
    EXPECT_TRUE(attr(password, "type") == "password" || attr(password, "class").find("masked") != std::string::npos)
        << "the password is hidden while shown";
    EXPECT_EQ(attr(input("User"), "type"), "text");
    choose("Device Type", "GrandMA3");
    // The address moves between the two grandMA types, the password is dropped and the port takes
    // its default of 8000.
    EXPECT_EQ(devices()[0].kind, (ControlDeviceKind{DeviceGrandMA3{"10.0.0.5", "8000"}}));

    choose("Device Type", "OSC");
    type_in(input("OSC Port"), "7a");
    EXPECT_EQ(std::get<DeviceOSC>(devices()[0].kind).port, "7a") << "kept as typed";
    EXPECT_EQ(attr(input("OSC Port"), "value"), "7a");
}

// The address of a device of any kind that has one, and the kind with another address.
std::string ip_of(const ControlDeviceKind& kind) {
    // The requires test is settled for each kind at compile time, so a kind without an ip member
    // still compiles and gives the fallback text.
    return std::visit([](const auto& k) -> std::string {
        if constexpr (requires { k.ip; }) return k.ip;
        return "(no address)";
    }, kind);
}
// Takes the kind by value and hands back the changed copy, so the caller's kind stays as it was. A
// kind without an ip member comes back unchanged.
ControlDeviceKind with_ip(ControlDeviceKind kind, std::string ip) {
    std::visit([&](auto& k) {
        if constexpr (requires { k.ip; }) k.ip = ip;
    }, kind);
    return kind;
}

// Every applied address restarts the device's connection, so the address of each kind that has one
// is applied when it is committed (Enter, focus leaving the field, another device shown, the page
// going away), never per keystroke.
TEST_F(Page, EveryAddressIsAppliedOnlyWhenCommitted) {
    // One entry for each kind whose form has an IP row; a new kind with an address has to be added
    // here to be covered.
    const ControlDeviceKind kinds[] = {DeviceGrandMA2{}, DeviceGrandMA3{"", "8000"}, DeviceOSC{"", "7000"},
                                       DeviceBehringerWing{}, DeviceAllenHeathSQ{}};
    for (const ControlDeviceKind& kind : kinds) {
        SCOPED_TRACE(tolvane::ui::components::control_devices::control_device_type_id(kind));
        // Both devices are of the same kind and differ by address, so an address written to the
        // wrong one shows up whichever is selected.
        set_devices({device("a", with_ip(kind, "10.0.0.1")), device("b", with_ip(kind, "10.0.0.2"))});
        mount();
        click_row("a");
        // Reads the project and not the input field, which shows the typed text before it is
        // applied.
        const auto ip = [&](std::size_t i) { return ip_of(devices()[i].kind); };

        // The last text is already a complete address and must still wait: a commit is what
        // applies it, not a valid look.
        for (const char* typed : {"1", "12", "127.", "127.0.0.1"}) {
            type_in(input("IP"), typed);
            EXPECT_EQ(ip(0), "10.0.0.1") << "typed " << typed;
        }
        enter_in(input("IP"));
        EXPECT_EQ(ip(0), "127.0.0.1") << "Enter";

        // The next three steps leave the field without Enter: by losing focus, by showing another
        // device and by taking the page down.
        type_in(input("IP"), "127.0.0.2");
        r->dispatch(input("IP").id, "focusout");
        render();
        EXPECT_EQ(ip(0), "127.0.0.2") << "focus left the field";
        // The earlier commit used up the typed text, so this Enter must neither change the address
        // nor bring back an older one.
        enter_in(input("IP"));
        EXPECT_EQ(ip(0), "127.0.0.2") << "nothing typed since: nothing to apply";

        type_in(input("IP"), "127.0.0.3");
        // No focusout is sent here, so the change of the shown device has to apply the text
        // itself, and to \"a\", although \"b\" is the selected one by then.
        click_row("b");
        EXPECT_EQ(ip(0), "127.0.0.3") << "the address goes to the device it was typed for";
        EXPECT_EQ(ip(1), "10.0.0.2");

        // The form shows \"b\" now, so this text belongs to index 1.
        type_in(input("IP"), "127.0.0.4");
        // Destroying the renderer is the last chance to apply the text; the store outlives it and
        // can still be read.
        r.reset();
        EXPECT_EQ(ip(1), "127.0.0.4") << "the page went away";
    }

    // An address typed and not yet applied goes with the device into the type chosen next.
    set_devices({device("a", DeviceGrandMA2{"10.0.0.1"})});
    mount();
    click_row("a");
    type_in(input("IP"), "127.0.0.9");
    // The new type takes its address from the stored device, so the typed text has to be applied
    // first. In the other order the result would be 10.0.0.1.
    choose("Device Type", "GrandMA3");
    EXPECT_EQ(devices()[0].kind, (ControlDeviceKind{DeviceGrandMA3{"127.0.0.9", "8000"}}));
}

// Each toggle is checked in both places, the button's text and the flag in the project. The second
// device shows that a toggle writes the selected device and leaves the other alone.
TEST_F(Page, TheWingAndSqTogglesFlipTheirFlagAndTheWingListsItsTriggers) {
    set_devices({device("w", DeviceBehringerWing{}), device("q", DeviceAllenHeathSQ{})});
    mount();
    // Looks the button up anew each time, since the node may be replaced by the render after a
    // click.
    const auto toggle = [&](std::string_view caption) -> const Node& {
        const Node& c = cell(caption);
        // The captioned cell may be the button itself or hold it; at(0) throws when there is
        // neither, which fails the test.
        return c.tag == "button" ? c : *inside(*r, c, "button").at(0);
    };
    EXPECT_EQ(text_of(toggle("OSC Transport")), "Disabled");
    EXPECT_EQ(attr(toggle("OSC Transport"), "title"),
              "Play/stop/select cues from Wing user buttons assigned to GPIO A-D "
              "(push)");
    // A caption that is not on the form makes cell throw, so this says the Triggers row is absent
    // while the transport is off.
    EXPECT_THROW(cell("Triggers"), std::out_of_range);
    r->dispatch(toggle("OSC Transport").id, "click");
    render();
    EXPECT_TRUE(std::get<DeviceBehringerWing>(devices()[0].kind).osc_transport);
    EXPECT_EQ(text_of(toggle("OSC Transport")), "Enabled");
    EXPECT_NE(attr(toggle("OSC Transport"), "class").find("toggled"), std::string::npos);
    // With pre-line the line breaks in the text are shown, which puts each trigger on a line of
    // its own; by default HTML would fold them into spaces.
    EXPECT_EQ(attr(cell("Triggers"), "style"), "white-space: pre-line;");
    EXPECT_EQ(text_of(cell("Triggers")),
              "Assign Wing user buttons to GPIO A-D (push). The app listens "
              "for:\n/$ctl/gpio/1/gpstate = Play\n"
              "/$ctl/gpio/2/gpstate = Stop\n/$ctl/gpio/3/gpstate = "
              "Previous\n/$ctl/gpio/4/gpstate = Next");
    r->dispatch(toggle("OSC Transport").id, "click");
    render();
    EXPECT_FALSE(std::get<DeviceBehringerWing>(devices()[0].kind).osc_transport) << "twice gives the first state";

    click_row("q");
    EXPECT_EQ(attr(toggle("MIDI Transport"), "title"),
              "Play = play selected cue, Stop = stop all, FFwd/Rew = select "
              "next/previous cue");
    r->dispatch(toggle("MIDI Transport").id, "click");
    render();
    EXPECT_TRUE(std::get<DeviceAllenHeathSQ>(devices()[1].kind).midi_transport);
    // The first device was switched back off above and must stay off when the second one is
    // switched on.
    EXPECT_FALSE(std::get<DeviceBehringerWing>(devices()[0].kind).osc_transport);
}

// The choice offers None, the built-in model and then the files of the presets folder. A file the
// device names but the folder lacks stays on offer, so that showing the form does not lose the
// setting.
TEST_F(Page, ThePresetChoiceListsTheFolderAndKeepsAMissingFileChosen) {
    // notes.md must be left out and B.TXT taken in, so the extension is compared without regard to
    // case. b.txt and B.TXT are two entries, which needs a file system that tells them apart.
    for (const char* name : {"b.txt", "a.txt", "B.TXT", "notes.md"}) preset_file(name);
    set_devices({device("o", DeviceOSC{"", "7000", ConsoleModel::None, "Gone"}),
                 device("d", DeviceOSC{"", "7000", ConsoleModel::DigicoS, ""})});
    mount();
    // Names are ordered with capitals first, so B stands before a. Gone is not in the folder and
    // comes after the files found there.
    EXPECT_EQ(choices(open("Preset")),
              "None, DigicoS=DiGiCo S-Series, file:B=B, file:a=a, file:b=b, "
              "file:Gone=Gone (missing)");
    EXPECT_EQ(text_of(cell("Preset")), "Gone (missing)");

    preset_file("Gone.txt");  // appears at the next build of the form
    choose("Preset", "file:a");
    EXPECT_EQ(devices()[0].kind, (ControlDeviceKind{DeviceOSC{"", "7000", ConsoleModel::None, "a"}}));
    // The file exists now, so Gone loses its missing mark and moves to its sorted place between B
    // and a, even though the device no longer names it.
    EXPECT_EQ(choices(open("Preset")),
              "None, DigicoS=DiGiCo S-Series, file:B=B, "
              "file:Gone=Gone, file:a=a, file:b=b");

    click_row("d");
    EXPECT_EQ(text_of(cell("Preset")), "DiGiCo S-Series");
    // Choosing None has to clear a built-in model as well as a file.
    choose("Preset", "None");
    EXPECT_EQ(std::get<DeviceOSC>(devices()[1].kind).preset, ConsoleModel::None);
}

TEST_F(Page, RowsShowTheNameAloneAndReorderByTheList) {
    set_devices({device("a"), device("b"), device("c")});
    // The name has five characters but six bytes in UTF-8, which is what the length check below
    // tells apart.
    store().project().update([](project::Project& p) { p.control_devices[1].name = "Bühne"; });
    mount();
    EXPECT_EQ(rows(), "a b c");
    const Node& selected = *r->dom().query("[id=\"a\"]");
    // The whole class text is compared, runs of spaces included, so a change in how the row joins
    // its classes shows up here too.
    EXPECT_EQ(attr(selected, "class"), "cue-row horizontal    selected      ");
    EXPECT_EQ(attr(*r->dom().query("[id=\"b\"]"), "class"), "cue-row horizontal          ");
    EXPECT_EQ(attr(*inside(*r, *r->dom().query("[id=\"b\"]"), ".marquee-text").at(0), "style"), "")
        << "only the selected name, which may slide, carries its length";
    EXPECT_EQ(inside(*r, selected, "button").size(), 2u) << "the drag handle and the delete button only";
    click_row("b");
    EXPECT_EQ(attr(*inside(*r, *r->dom().query("[id=\"b\"]"), ".marquee-text").at(0), "style"), "--chars: 5")
        << "characters, not bytes";

    click_row("c");
    EXPECT_EQ(form(), "Dev c");
    // Moving index 0 to 2 turns a b c into b c a. The selection stays at index 2, where \"a\" now
    // stands.
    ops_move(0, 2);
    EXPECT_EQ(ids(), "b c a");
    EXPECT_EQ(form(), "Dev a") << "the form follows the position, not the device";
}

// Drags one row down and one row up, and checks the preview while the button is held as well as
// the order after the release.
TEST_F(Page, ARowDraggedByItsHandleMovesTheDevice) {
    // Page and client coordinates are set alike, as on a page that is not scrolled.
    const auto mouse_at = [](double x, double y) {
        reactive::MouseData m;
        m.page_x = m.client_x = x;
        m.page_y = m.client_y = y;
        return m;
    };
    // The shifted fields list the ids of the rows that make room during the drag, in page order;
    // order is the device list after the drop.
    struct Case {
        const char* source;
        const char* target;
        const char* shifted_up;
        const char* shifted_down;
        const char* order;
    };
    // Dragging \"b\" down onto \"d\" lifts c and d by one and puts b in d's place. Dragging \"c\"
    // up onto \"a\" pushes a and b down and puts c first.
    const Case cases[] = {
        {"b", "d", "c d", "", "a c d b"},
        {"c", "a", "", "a b", "c a b d"},
    };
    for (const Case& c : cases) {
        set_devices({device("a"), device("b"), device("c"), device("d")});
        mount();
        const Node& handle = *inside(*r, *r->dom().query(fmt::format("[id=\"{}\"]", c.source)), ".touch-drag").at(0);
        r->dispatch(handle.id, "mousedown", mouse_at(10, 100));
        render();
        r->dispatch(fmt::format("[id=\"{}\"]", c.target), "mouseenter", mouse_at(10, 200));
        render();
        EXPECT_NE(r->dom().query(fmt::format("[id=\"cue-row-ghost-{}\"]", c.source)), nullptr) << c.source;
        std::vector<std::string> up, down;
        // Gathers the rows by the shift class they carry at this moment, before the release ends
        // the preview.
        for (const Node* row : r->dom().query_all(".cue-row")) {
            if (attr(*row, "class").find("shift-up") != std::string::npos) up.push_back(attr(*row, "id"));
            if (attr(*row, "class").find("shift-down") != std::string::npos) down.push_back(attr(*row, "id"));
        }
        EXPECT_EQ(fmt::format("{}", fmt::join(up, " ")), c.shifted_up) << c.source;
        EXPECT_EQ(fmt::format("{}", fmt::join(down, " ")), c.shifted_down) << c.source;
        // The release carries no row and no position, so the place of the drop has to come from
        // the row entered before it.
        key(R"({"type":"mouseup","button":0})");
        EXPECT_EQ(ids(), c.order) << c.source << " onto " << c.target;
        EXPECT_EQ(form(), "Dev " + devices()[0].id) << "a drag picks no row: the first row stays selected";
    }
}

// Covers both ways to delete, which differ in the device they mean: the row's button means that
// row's device, the key means the selected one.
TEST_F(Page, DeletionAsksAndRemovesTheDeviceAskedAbout) {
    set_devices({device("a"), device("b"), device("c")});
    mount();
    // The selected row and the row whose button is pressed differ, so mixing up the two would
    // show.
    click_row("c");
    remove_row("a");
    EXPECT_EQ(alert().title, "Delete Control Device");
    EXPECT_EQ(alert().message, "Are you sure you want to delete this control device?");
    EXPECT_EQ(form(), "Dev c") << "nothing moves until the answer";
    answer_alert(AlertChoice::Cancel);
    EXPECT_EQ(ids(), "a b c");
    EXPECT_EQ(form(), "Dev c");

    remove_row("a");
    // The list is b a c now. Deleting by the old index 0 would remove \"b\"; deleting by id
    // removes \"a\".
    ops_move(0, 1);  // the list changes while the question is open
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(ids(), "b c") << "the device asked about, wherever it stands";
    EXPECT_EQ(form(), "Dev c") << "the button form keeps the selected device";

    // The selected \"c\" stands at index 1 of b c. Once it is gone that index is past the end, so
    // the selection falls back to \"b\", the last row.
    press("Delete");
    EXPECT_EQ(alert().title, "Delete Control Device");
    press("Delete");  // ignored while the question is open
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(ids(), "b") << "the selected one";
    EXPECT_EQ(form(), "Dev b") << "the key form selects the row now at that place, or the last";
}

// The ids hold a quote and a backslash, which would break the scroll script if they were put into
// it unescaped.
TEST_F(Page, KeysMoveTheSelectionClampedAndAreDroppedWhileTyping) {
    set_devices({device("a"), device("quo\"te"), device("back\\slash")});
    mount();
    struct Case {
        const char* code;
        bool ctrl, typing;
        const char* form;
        bool asks;
    };
    // The presses follow one another on one page. The first ArrowUp and the third ArrowDown hit
    // the ends of the list and stay there; keys pressed while typing do nothing; Backspace asks
    // for deletion with Ctrl alone.
    const Case cases[] = {
        {"ArrowUp", false, false, "Dev a", false},
        {"ArrowDown", false, false, "Dev quo\"te", false},
        {"ArrowDown", false, false, "Dev back\\slash", false},
        {"ArrowDown", false, false, "Dev back\\slash", false},
        {"ArrowUp", false, true, "Dev back\\slash", false},
        {"Delete", false, true, "Dev back\\slash", false},
        {"Backspace", false, false, "Dev back\\slash", false},
        {"Backspace", true, false, "Dev back\\slash", true},
    };
    for (const Case& c : cases) {
        press(c.code, c.ctrl, c.typing);
        EXPECT_EQ(form(), c.form) << c.code << " typing " << c.typing;
        EXPECT_EQ(alert().open, c.asks) << c.code << " ctrl " << c.ctrl;
    }
    // The four arrow presses made outside typing give four scrolls, the one stopped at the end
    // included, while the ArrowUp pressed during typing gives none.
    EXPECT_EQ(scrolled(), R"("a" "quo\"te" "back\\slash" "back\\slash")") << "ids reach the script as JSON";
    answer_alert(AlertChoice::Cancel);
}

}  // namespace
