// The batch form of several outputs on a real store: what it shows where the outputs agree and
// "Mixed" where they do not, the channel note, the Driver, Device and Channel choices in both
// orders, and choices that arrive after the list changed under the form.
#include "outputs_forms/forms_harness.hpp"
#include "ui/components/outputs/outputs_batch.hpp"

namespace {

using namespace outputs_test;
namespace out = tolvane::ui::components::outputs;

struct Batch : FormsHarness {
    Batch(std::vector<Output> list, std::vector<std::uint64_t> positions) : FormsHarness(".form-grid") {
        set_outputs(std::move(list));
        mount(out::outputs_batch, out::OutputsBatchProps{h.store.get(), std::move(positions)});
    }
    std::string title() const { return form_dom::text_of(*r->dom().query(".text-center")); }
    std::string note() const { return row(""); }
};

Output on_eight(std::string name, OutputLayout mix, std::int32_t offset) {
    return output(std::move(name), "WASAPI", "wasapi:eight", mix, offset);
}

TEST(OutputsBatch, ShowsTheSharedPlacementAndFollowsTheChosenChannelInBothOrders) {
    Batch b({on_eight("A", stereo, 0), on_eight("B", mono, 2), on_eight("C", stereo, 3)}, {0, 1, 2});
    EXPECT_EQ(b.title(), "3 outputs");
    EXPECT_EQ(b.rows(), "Driver, Device, Channel Order, Channel, ");
    EXPECT_EQ(b.row("Driver") + " / " + b.row("Device") + " / " + b.row("Channel Order"), "WASAPI / Eight / Sequential");
    EXPECT_EQ(*b.button_in("Channel Order").attribute("title"),
              "Sequential: one after another in list order, mono and stereo outputs each taking their width (1, 2, "
              "3-4, 5). Same: all on one channel.");
    EXPECT_EQ(b.options("Channel"), "0=1, 1=2, 2=3, 3=4");
    EXPECT_EQ(b.row("Channel"), "1");
    EXPECT_EQ(b.note(), "Channels 1\u20135");

    b.set_outputs({on_eight("A", stereo, 0), on_eight("B", mono, 4), on_eight("C", stereo, 5)});
    EXPECT_EQ(b.row("Channel"), "Mixed");
    EXPECT_EQ(b.note(), "5 channels");
    b.choose("Channel", "2");
    EXPECT_EQ(b.shown_outputs(),
              "A WASAPI wasapi:eight S@2, B WASAPI wasapi:eight M@4, C WASAPI wasapi:eight S@5");
    EXPECT_EQ(b.row("Channel") + " / " + b.note(), "3 / Channels 3\u20137");

    // Same: the order flips without writing; two channels are needed, and the note goes.
    const std::string before = b.shown_outputs();
    b.click("Channel Order");
    EXPECT_EQ(b.shown_outputs(), before);
    EXPECT_EQ(b.rows(), "Driver, Device, Channel Order, Channel");
    EXPECT_EQ(b.row("Channel Order"), "Same");
    EXPECT_EQ(b.options("Channel"), "0=1, 1=2, 2=3, 3=4, 4=5, 5=6, 6=7");
    EXPECT_EQ(b.row("Channel"), "Mixed");
    b.choose("Channel", "4");
    EXPECT_EQ(b.shown_outputs(), "A WASAPI wasapi:eight S@4, B WASAPI wasapi:eight M@4, C WASAPI wasapi:eight S@4");
    EXPECT_EQ(b.row("Channel"), "5");

    // Two Stereo outputs at channel 8 in Same order: in place, but past the last start.
    b.set_outputs({on_eight("A", stereo, 7), on_eight("B", stereo, 7), on_eight("C", stereo, 7)});
    EXPECT_EQ(b.row("Channel"), "");

    // Unparsable values lay the batch out from channel 1; negative starts clamp each output.
    b.click("Channel Order");
    b.choose("Channel", "3a");
    EXPECT_EQ(b.shown_outputs(), "A WASAPI wasapi:eight S@0, B WASAPI wasapi:eight S@2, C WASAPI wasapi:eight S@4");
    b.choose("Channel", "-1");
    EXPECT_EQ(b.shown_outputs(), "A WASAPI wasapi:eight S@0, B WASAPI wasapi:eight S@1, C WASAPI wasapi:eight S@3");
}

TEST(OutputsBatch, DeviceChoiceMovesEveryOutputOntoItWithinItsChannels) {
    struct Case {
        const char* device;
        std::vector<OutputLayout> mixes;
        bool same;
        const char* placed;
    };
    const Case cases[] = {
        {"wasapi:eight", {stereo, stereo, stereo, stereo}, false, "S@0 S@2 S@4 S@6"},
        {"wasapi:eight", {stereo, stereo, stereo, stereo}, true, "S@0 S@0 S@0 S@0"},
        {"wasapi:eight", {stereo, stereo, stereo, stereo, stereo}, false, "S@0 S@2 S@4 S@6 S@6"},
        {"wasapi:eight", {mono, mono, stereo, mono}, false, "M@0 M@1 S@2 M@4"},
        // One channel, or a device the driver does not list: all Mono on channel 1.
        {"wasapi:one", {stereo, mono, stereo}, false, "M@0 M@0 M@0"},
        {"wasapi:gone", {stereo, stereo}, false, "M@0 M@0"},
    };
    for (const Case& c : cases) {
        std::vector<Output> list;
        std::vector<std::uint64_t> positions;
        for (std::size_t i = 0; i < c.mixes.size(); ++i) {
            list.push_back(output(std::string(1, char('A' + i)), "WASAPI", "wasapi:sixteen", c.mixes[i], 9));
            positions.push_back(i);
        }
        Batch b(list, positions);
        if (c.same) b.click("Channel Order");
        b.choose("Device", c.device);
        std::string placed;
        for (const Output& o : b.outputs()) {
            EXPECT_EQ(o.device, c.device);
            EXPECT_EQ(o.type, "WASAPI");
            placed += fmt::format("{}{}@{}", placed.empty() ? "" : " ", o.mix == mono ? "M" : "S", o.offset);
        }
        EXPECT_EQ(placed, c.placed) << c.device << (c.same ? " same" : " sequential");
    }

    // Six Stereo outputs do not fit on four channels: no start is offered, the note says why,
    // and choosing the device still places each as far up as it fits.
    std::vector<Output> six;
    for (char n : std::string("ABCDEF")) six.push_back(output(std::string(1, n), "ASIO", "asio:eight", stereo, 0));
    Batch b(six, {0, 1, 2, 3, 4, 5});
    b.choose("Device", "asio:four");
    EXPECT_EQ(b.options("Channel"), "");
    EXPECT_EQ(b.note(), "Needs 12 channels, the device has 4");
    std::string offsets;
    for (const Output& o : b.outputs()) offsets += std::to_string(o.offset);
    EXPECT_EQ(offsets, "022222");
}

TEST(OutputsBatch, DisagreementShowsMixedAndHidesWhatCannotBeShared) {
    struct Case {
        std::vector<Output> list;
        const char* rows;
        const char* driver;
        const char* device;  // "" when the row is not shown or shows nothing
        const char* note;
    };
    const Case cases[] = {
        {{output("A", "ASIO", "asio:eight"), output("B", "WASAPI", "wasapi:eight")}, "Driver", "Mixed", "", ""},
        // Different drivers naming one device: the placement rows show, with no channels to offer.
        {{output("A", "ASIO", "asio:eight"), output("B", "WASAPI", "asio:eight")},
         "Driver, Channel Order, Channel, ", "Mixed", "", "Needs 4 channels, the device has 0"},
        {{output("A", "ASIO", "asio:eight"), output("B", "ASIO", "asio:four")}, "Driver, Device", "ASIO", "Mixed", ""},
        {{output("A", "ASIO"), output("B", "ASIO")}, "Driver, Device", "ASIO", "", ""},
        {{output("A"), output("B")}, "Driver, Device", "", "", ""},
        // A device the driver no longer lists.
        {{output("A", "ASIO", "asio:gone"), output("B", "ASIO", "asio:gone")},
         "Driver, Device, Channel Order, Channel, ", "ASIO", "", "Needs 4 channels, the device has 0"},
    };
    for (const Case& c : cases) {
        Batch b(c.list, {0, 1});
        const std::string what = b.shown_outputs();
        EXPECT_EQ(b.rows(), c.rows) << what;
        EXPECT_EQ(b.row("Driver"), c.driver) << what;
        if (b.rows().find("Device") != std::string::npos) {
            EXPECT_EQ(b.row("Device"), c.device) << what;
        }
        if (*c.note) {
            EXPECT_EQ(b.options("Channel"), "") << what;
            EXPECT_EQ(b.note(), c.note) << what;
        }
    }
    Batch empty_drivers({output("A"), output("B")}, {0, 1});
    EXPECT_EQ(empty_drivers.options("Device"), "");
    EXPECT_EQ(empty_drivers.options("Driver"), "WASAPI, ASIO, Orrin Link");
}

TEST(OutputsBatch, DriverChoiceResetsOnlyOutputsOnAnotherDriver) {
    Batch b({output("A", "ASIO", "asio:eight", stereo, 2), output("B", "WASAPI", "wasapi:eight", stereo, 4),
             output("C", "ASIO", "asio:eight", mono, 5)},
            {0, 1, 2});
    b.choose("Driver", "ASIO");
    EXPECT_EQ(b.shown_outputs(), "A ASIO asio:eight S@2, B ASIO - S@0, C ASIO asio:eight M@5");
    EXPECT_EQ(b.row("Driver") + " / " + b.row("Device"), "ASIO / Mixed");
}

TEST(OutputsBatch, ChoicesAfterTheListChangedActOnlyOnTheOutputsTheFormShowed) {
    // The form shows B, C and D; before it renders again, A is deleted, so the positions it was
    // given now name C, D and E.
    Batch b({output("A", "WASAPI", "wasapi:eight"), output("B", "WASAPI", "wasapi:eight"),
             output("C", "WASAPI", "wasapi:eight"), output("D", "WASAPI", "wasapi:eight"),
             output("E", "WASAPI", "wasapi:eight")},
            {1, 2, 3});
    const sc::OpenDropdown driver = b.open("Driver");
    const sc::OpenDropdown device = b.open("Device");
    const sc::OpenDropdown channel = b.open("Channel");
    b.store().project().update([](project::Project& p) { p.outputs.erase(p.outputs.begin()); });

    device.on_select({"wasapi:sixteen", "Sixteen"});
    EXPECT_EQ(b.shown_outputs(), "B WASAPI wasapi:sixteen S@0, C WASAPI wasapi:sixteen S@2, "
                                 "D WASAPI wasapi:sixteen S@4, E WASAPI wasapi:eight S@0");
    channel.on_select({"6", "7"});
    EXPECT_EQ(b.shown_outputs(), "B WASAPI wasapi:sixteen S@6, C WASAPI wasapi:sixteen S@8, "
                                 "D WASAPI wasapi:sixteen S@10, E WASAPI wasapi:eight S@0");

    // C is gone too: only the two still there change.
    b.store().project().update([](project::Project& p) { p.outputs.erase(p.outputs.begin() + 1); });
    driver.on_select({"ASIO", "ASIO"});
    EXPECT_EQ(b.shown_outputs(), "B ASIO - S@0, D ASIO - S@0, E WASAPI wasapi:eight S@0");
}

}  // namespace
