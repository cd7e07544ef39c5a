// The "Add several outputs" popup on a real store: what Create adds and where it puts the page's
// selection, the device and channel fields with the room check, the rules of each field, and the
// form's values kept across closing and reopening.
#include <cmath>
#include <limits>

#include "outputs_forms/forms_harness.hpp"
#include "ui/components/outputs/add_outputs_popup.hpp"

namespace {

using namespace outputs_test;
namespace out = tolvane::ui::components::outputs;

struct Popup : FormsHarness {
    explicit Popup(std::vector<Output> existing = {}) : FormsHarness(".popup-form") {
        set_outputs(std::move(existing));
        mount(out::add_outputs_popup, out::AddOutputsPopupProps{h.store.get(), current_row, selected_ids});
        open_popup();
    }
    const Node& popup_button() const { return *r->dom().query("button"); }
    bool is_open() const { return r->dom().query(".popup-form") != nullptr; }
    void open_popup() {
        r->dispatch(popup_button().id, "click");
        render();
    }
    void type_name(const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(in_cell("Name", "input").at(0)->id, "input", form);
        render();
    }
    void press(const char* name) {
        reactive::KeyboardData key;
        key.key = name;
        r->dispatch(in_cell("Name", "input").at(0)->id, "keydown", key);
        render();
    }
    void press_enter() { press("Enter"); }
    std::string name_shown() const { return *in_cell("Name", "input").at(0)->attribute("value"); }
    void count(double value) {
        reactive::FormData form;
        form.value = fmt::format("{}", value);
        r->dispatch(in_cell("Count", "input").at(0)->id, "change", form);
        render();
    }
    std::string count_shown() const {
        return *in_cell("Count", "input").at(0)->attribute("value");
    }
    bool create_disabled() const { return button_in("").attribute("disabled") != nullptr; }
    void create() { click(""); }
    std::string names(std::size_t from = 0) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < outputs().size(); ++i) out.push_back(outputs()[i].name);
        return fmt::format("{}", fmt::join(out, ", "));
    }
    std::vector<std::string> ids(std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < outputs().size(); ++i) out.push_back(outputs()[i].id);
        return out;
    }
};

TEST(AddOutputsPopup, CreatesEightMonoOutputsSelectsThemScrollsToTheFirstAndCloses) {
    Popup p;
    EXPECT_EQ(*p.popup_button().attribute("title"), "Add several outputs");
    EXPECT_EQ(p.rows(), "Name, Count, Mix, Driver, ");
    EXPECT_EQ(p.row("Mix") + " / " + p.row("Driver"), "Mono / None");
    EXPECT_EQ(p.count_shown(), "8");
    EXPECT_EQ(p.options("Driver"), "=None, WASAPI, ASIO, Orrin Link");
    EXPECT_EQ(p.options("Mix"), "Stereo, Mono");

    p.create();
    EXPECT_EQ(p.shown_outputs(),
              "Output 1 - - M@0, Output 2 - - M@0, Output 3 - - M@0, Output 4 - - M@0, Output 5 - - M@0, "
              "Output 6 - - M@0, Output 7 - - M@0, Output 8 - - M@0");
    EXPECT_EQ(p.store().peek().project.settings.defaultoutput, p.outputs()[0].id);
    EXPECT_EQ(p.current_row.peek(), 0u);
    EXPECT_EQ(p.selected_ids.peek(), p.ids(0));
    ASSERT_EQ(p.scrolls().size(), 1u);
    EXPECT_NE(p.scrolls()[0].find(fmt::format("\"{}\"", p.outputs()[0].id)), std::string::npos) << p.scrolls()[0];
    EXPECT_FALSE(p.is_open());

    // The form keeps its values: reopened, it shows what was used, and a second Create follows on.
    p.open_popup();
    EXPECT_EQ(p.count_shown(), "8");
    p.count(1);
    p.create();
    EXPECT_EQ(p.names(8), "Output 9");
    EXPECT_EQ(p.current_row.peek(), 8u);
    EXPECT_TRUE(p.selected_ids.peek().empty()) << "one new output is shown in its own form";
}

TEST(AddOutputsPopup, TypedNameIsTrimmedAndEnterCreatesAfterTheHighestNumberInUse) {
    struct Case {
        const char* typed;
        std::vector<std::string> existing;
        const char* added;
    };
    const Case cases[] = {
        {"Output", {"Output 1", "output 7", "Output +3", "Output 2b", "Output", "Outputs 9"}, "Output 8, Output 9"},
        {"  Stage  ", {"STAGE 4", "Main"}, "Stage 5, Stage 6"},
        {"   ", {"Main"}, "Output 1, Output 2"},
        {"output", {"Output 2"}, "output 3, output 4"},
    };
    for (const Case& c : cases) {
        std::vector<Output> existing;
        for (const std::string& n : c.existing) existing.push_back(output(n));
        Popup p(existing);
        p.type_name(c.typed);
        p.count(2);
        p.press_enter();
        EXPECT_EQ(p.names(existing.size()), c.added) << "typed '" << c.typed << "'";
        EXPECT_EQ(p.current_row.peek(), existing.size());
        EXPECT_EQ(p.selected_ids.peek(), p.ids(existing.size()));
        EXPECT_FALSE(p.is_open());
    }
}

// Escape in the name field closes the popup and drops what was typed since it opened; a name kept
// from an earlier opening stays.
TEST(AddOutputsPopup, EscapeInTheNameFieldClosesThePopupAndDropsTheNameTypedSinceItOpened) {
    Popup p;
    p.type_name("Stage");
    p.open_popup();  // closes it
    p.open_popup();
    EXPECT_EQ(p.name_shown(), "Stage");
    p.type_name("Monitors");
    p.press("Escape");
    EXPECT_FALSE(p.is_open());
    EXPECT_TRUE(p.outputs().empty()) << "Escape creates nothing";
    p.open_popup();
    EXPECT_EQ(p.name_shown(), "Stage");
}

TEST(AddOutputsPopup, CountIsRoundedAndKeptWithinOneTo128) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::int32_t> cases[] = {
        {0, 1},   {-5, 1},    {1.4, 1},    {1.5, 2},     {2.5, 3}, {127.5, 128},
        {500, 128}, {nan, 1}, {inf, 128}, {-inf, 1}, {3e12, 128}, {-3e12, 1},
    };
    for (const auto& [input, count] : cases) EXPECT_EQ(out::output_count_from_input(input), count) << input;

    // Through the stepper, as typed: "-5" is one output.
    Popup p;
    p.count(-5);
    EXPECT_EQ(p.count_shown(), "1");
    p.create();
    EXPECT_EQ(p.names(), "Output 1");
}

TEST(AddOutputsPopup, DeviceChannelsAreOfferedForTheWholeBlockAndCreateLaysItOut) {
    Popup p;
    p.choose("Driver", "ASIO");
    EXPECT_EQ(p.rows(), "Name, Count, Mix, Driver, Device, ");
    EXPECT_EQ(p.options("Device"), "asio:eight=ASIO Eight, asio:four=ASIO Four");
    p.choose("Mix", "Stereo");
    p.choose("Device", "asio:eight");
    p.count(4);
    EXPECT_EQ(p.rows(), "Name, Count, Mix, Driver, Device, Channels, ");
    EXPECT_EQ(p.options("Channels"), "0=1\u20138");
    EXPECT_EQ(p.row("Channels"), "1\u20138");
    p.create();
    EXPECT_EQ(p.shown_outputs(),
              "Output 1 ASIO asio:eight S@0, Output 2 ASIO asio:eight S@2, Output 3 ASIO asio:eight S@4, "
              "Output 4 ASIO asio:eight S@6");

    // Three from channel 5 would run past channel 8: the block starts where it still fits.
    p.open_popup();
    p.count(3);
    p.choose("Channels", "4");
    EXPECT_EQ(p.row("Channels"), "3\u20138");
    p.create();
    EXPECT_EQ(describe({p.outputs().begin() + 4, p.outputs().end()}),
              "Output 5 ASIO asio:eight S@2, Output 6 ASIO asio:eight S@4, Output 7 ASIO asio:eight S@6");

    // Five Stereo outputs need ten channels: no Create, by button or Enter.
    p.open_popup();
    p.count(5);
    EXPECT_EQ(p.row("Channels"), "Needs 10 channels, the device has 8");
    EXPECT_TRUE(p.create_disabled());
    p.create();
    p.press_enter();
    EXPECT_EQ(p.outputs().size(), 7u);
    EXPECT_TRUE(p.is_open());
}

TEST(AddOutputsPopup, ChannelChoiceIsKeptButStartStaysWithinTheDevice) {
    Popup p;
    p.choose("Driver", "WASAPI");
    p.choose("Device", "wasapi:sixteen");
    p.count(8);
    EXPECT_EQ(p.options("Channels"),
              "0=1\u20138, 1=2\u20139, 2=3\u201310, 3=4\u201311, 4=5\u201312, 5=6\u201313, 6=7\u201314, "
              "7=8\u201315, 8=9\u201316");
    p.count(2);
    p.choose("Channels", "6");
    EXPECT_EQ(p.row("Channels"), "7\u20138");
    p.count(16);
    EXPECT_EQ(p.row("Channels"), "1\u201316");
    p.count(4);
    EXPECT_EQ(p.row("Channels"), "7\u201310") << "the chosen first channel was kept";

    // Channel values as the page may report them: signed decimals, anything else is channel 1.
    const std::pair<const char*, const char*> values[] = {
        {"3", "4\u20137"}, {"+3", "4\u20137"}, {"-1", "1\u20134"}, {"x", "1\u20134"}, {"", "1\u20134"},
        {"3a", "1\u20134"}, {"99999999999", "1\u20134"},
    };
    for (const auto& [value, shown] : values) {
        p.choose("Channels", value);
        EXPECT_EQ(p.row("Channels"), shown) << "'" << value << "'";
    }
    p.choose("Channels", "4");
    p.create();
    EXPECT_EQ(p.shown_outputs(),
              "Output 1 WASAPI wasapi:sixteen M@4, Output 2 WASAPI wasapi:sixteen M@5, "
              "Output 3 WASAPI wasapi:sixteen M@6, Output 4 WASAPI wasapi:sixteen M@7");
}

TEST(AddOutputsPopup, DeviceAndDriverChoicesResetWhatDependsOnThem) {
    Popup p;
    p.choose("Mix", "Stereo");
    p.choose("Driver", "WASAPI");
    p.choose("Device", "wasapi:sixteen");
    p.choose("Channels", "3");
    EXPECT_EQ(p.row("Mix"), "Stereo");

    // A one-channel device turns the block Mono and offers no Stereo; a choice starts at channel 1.
    p.count(1);
    p.choose("Device", "wasapi:one");
    EXPECT_EQ(p.row("Mix"), "Mono");
    EXPECT_EQ(p.options("Mix"), "Mono");
    EXPECT_EQ(p.row("Channels"), "1\u20131");

    // Another driver forgets the device: the block is created without driver or device.
    p.choose("Driver", "ASIO");
    EXPECT_EQ(p.rows(), "Name, Count, Mix, Driver, Device, ");
    EXPECT_EQ(p.row("Device"), "");
    p.count(2);
    p.create();
    EXPECT_EQ(p.shown_outputs(), "Output 1 - - M@0, Output 2 - - M@0");

    // "Mono" is compared exactly; any other value is Stereo. The audio-link peers are devices too.
    p.open_popup();
    p.choose("Mix", "mono");
    EXPECT_EQ(p.row("Mix"), "Stereo");
    p.choose("Driver", "Orrin Link");
    EXPECT_EQ(p.options("Device"), "peer-a=Peer A, peer-b=Peer B");
}

TEST(AddOutputsPopup, DeviceListChangingWhileOpenUpdatesTheRoomCheck) {
    Popup p;
    p.choose("Driver", "WASAPI");
    p.choose("Device", "wasapi:eight");
    EXPECT_EQ(p.row("Channels"), "1\u20138");
    EXPECT_FALSE(p.create_disabled());

    // Unplugged: the device has no channels any more, and nothing can be created on it.
    p.set_devices(HostKind::Wasapi, {{"wasapi:sixteen", "Sixteen", 16}});
    EXPECT_EQ(p.row("Device"), "");
    EXPECT_EQ(p.row("Channels"), "Needs 8 channels, the device has 0");
    EXPECT_TRUE(p.create_disabled());
    p.create();
    EXPECT_TRUE(p.outputs().empty());

    p.set_devices(HostKind::Wasapi, {{"wasapi:eight", "Eight", 8}});
    EXPECT_EQ(p.row("Channels"), "1\u20138");
    p.create();
    EXPECT_EQ(p.outputs().size(), 8u);
}

}  // namespace
