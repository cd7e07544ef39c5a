// The outputs panel's option lists: which drivers and devices are offered and in what order, the
// Mix, Channel and Backup choices, the add popup's and batch form's channel texts, and the
// audio-link buffer lengths, which must match the peer's single-precision arithmetic.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "engine/state/output_choices.hpp"
#include "state/state_harness.hpp"

namespace project_ops_test {
namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::state;

// "value=label" of each option, comma separated.
std::string shown(const OptionList& options) {
    // An option whose value equals its label is shown once, so "ASIO" stands for both. An empty
    // value shows as "=None".
    std::vector<std::string> parts;
    for (const auto& o : options) parts.push_back(o.value == o.label ? o.value : o.value + "=" + o.label);
    return fmt::format("{}", fmt::join(parts, ", "));
}

// Fills the store with two hosts and one link peer before each test. ASIO is written ahead of
// WASAPI so that the order tests can tell a fixed order from the stored one.
struct OutputChoiceDevices : ::testing::Test {
    state_test::Harness h;
    AppStore& store() { return *h; }
    void SetUp() override {
        store()
            .field(&GlobalStore::output_devices, StoreField::output_devices)
            .write({{HostKind::Asio, {{"asio:jack", "JACK", 16}}},
                    {HostKind::Wasapi, {{"wasapi:eight", "Eight", 8}, {"wasapi:one", "One", 1}}}});
        // Peers live in a store field of their own, yet the lookups below present them as devices
        // of the "Orrin Link" driver.
        store().field(&GlobalStore::link_peers, StoreField::link_peers).write({{"peer-1", "Stage Left", 2}});
    }
};

TEST_F(OutputChoiceDevices, DriversCompareIgnoringAsciiCaseAndDevicesExactly) {
    struct Case {
        const char* driver;
        const char* device;
        // Depends on the driver alone: a device text that matches nothing still leaves the
        // driver's whole list.
        std::size_t listed;
        // Zero stands for no match. Device ids compare exactly, so "PEER-1" yields 0 where
        // "peer-1" yields 2.
        std::uint16_t channels;
    };
    const Case cases[] = {
        {"WASAPI", "wasapi:eight", 2, 8},
        {"wasapi", "wasapi:one", 2, 1},
        {"asio", "asio:jack", 1, 16},
        {"orrin link", "peer-1", 1, 2},
        {"Orrin Link", "PEER-1", 1, 0},
        {"WASAPI", "WASAPI:EIGHT", 2, 0},
        {"", "wasapi:eight", 0, 0},
        {"MIDI", "x", 0, 0},
        {"WASAPI", "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {}", c.driver, c.device));
        EXPECT_EQ(devices_for_host(store(), c.driver).size(), c.listed);
        EXPECT_EQ(device_channel_count(store(), c.driver, c.device), c.channels);
    }
    const auto link = devices_for_host(store(), "Orrin Link");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0], (DeviceEntry{"peer-1", "Stage Left", 2})) << "the peer's id is the device an output stores";
}

TEST_F(OutputChoiceDevices, HostsComeInOneOrderWithTheAudioLinkLast) {
    // WASAPI comes first although the store holds ASIO first.
    EXPECT_EQ(shown(driver_options(store())), "WASAPI, ASIO, Orrin Link");
    // The audio link is offered even when no audio host is present.
    EXPECT_EQ(shown(output_host_options({})), "Orrin Link");
    EXPECT_EQ(shown(output_host_options({{HostKind::Asio, {}}})), "ASIO, Orrin Link")
        << "a host present without devices is still offered";
    const DropdownOption fixed[] = {
        {"Art-Net", "Art-Net (UDP 6454)"}, {"MIDI", "MIDI (MTC)"}, {"Orrin Link", "Orrin Link"}};
    // The fixed entries keep their order and come first. "Orrin Link" is already among them, so it
    // is not added again after the audio hosts.
    EXPECT_EQ(shown(timecode_host_options(fixed, store().peek().output_devices)),
              "Art-Net=Art-Net (UDP 6454), MIDI=MIDI (MTC), Orrin Link, WASAPI, ASIO");
}

TEST_F(OutputChoiceDevices, BackupNeverOffersTheEditedOutput) {
    store().project().update([](project::Project& p) {
        for (const char* name : {"A", "B", "C"}) {
            p.outputs.push_back(new_output(name));
            // Known ids replace the generated ones so that the option values can be written out
            // below.
            p.outputs.back().id = std::string("id-") + name;
        }
    });
    // The edited output is left out by its id. The first entry has an empty value and means no
    // backup.
    EXPECT_EQ(shown(backup_output_options(store(), "id-B")), "=None, id-A=A, id-C=C");
    store().project().update([](project::Project& p) { p.outputs.resize(1); });
    // With the edited output as the only one left, the choice of no backup still remains.
    EXPECT_EQ(shown(backup_output_options(store(), "id-A")), "=None");
}

TEST(OutputChoices, MixAndChannelChoicesFollowTheDeviceWidth) {
    struct Case {
        std::uint16_t channels;
        const char* mix;
        // Differs from the editor's list only at width 0, where the popup offers both layouts and
        // the editor just Mono.
        const char* add_popup_mix;
        const char* mono_channels;
        // The value is the zero-based first channel, the label the one-based pair. Pairs overlap,
        // so width 4 gives three of them, and widths below 2 give none.
        const char* stereo_channels;
    };
    const Case cases[] = {
        {0, "Mono", "Stereo, Mono", "", ""},
        {1, "Mono", "Mono", "0=1", ""},
        {2, "Stereo, Mono", "Stereo, Mono", "0=1, 1=2", "0=1-2"},
        {4, "Stereo, Mono", "Stereo, Mono", "0=1, 1=2, 2=3, 3=4", "0=1-2, 1=2-3, 2=3-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(shown(output_mix_options(c.channels)), c.mix);
        EXPECT_EQ(shown(new_output_mix_options(c.channels)), c.add_popup_mix);
        EXPECT_EQ(shown(output_channel_options(OutputLayout::Mono, c.channels)), c.mono_channels);
        EXPECT_EQ(shown(output_channel_options(OutputLayout::Stereo, c.channels)), c.stereo_channels);
    }
    // On 8 channels the last pair starts at index 6, since index 7 would need a ninth channel.
    EXPECT_EQ(output_channel_options(OutputLayout::Stereo, 8).back(), (DropdownOption{"6", "7-8"}));
    EXPECT_EQ(mix_from_text("Mono"), OutputLayout::Mono);
    EXPECT_EQ(mix_from_text("mono"), OutputLayout::Stereo) << "only the exact text is Mono";
}

TEST(OutputChoices, PopupAndBatchChannelTexts) {
    const auto sixteen = popup_channel_options(16, 8);
    // A block of 8 on 16 channels can start at 16 - 8 + 1 = 9 places, values 0 to 8. These labels
    // use an en dash where the editor's pairs use a hyphen.
    ASSERT_EQ(sixteen.size(), 9u);
    EXPECT_EQ(sixteen.front(), (DropdownOption{"0", "1\u20138"}));
    EXPECT_EQ(sixteen.back(), (DropdownOption{"8", "9\u201316"}));
    EXPECT_EQ(popup_channel_options(8, 1).at(2), (DropdownOption{"2", "3\u20133"})) << "one mono output on channel 3";
    // A block wider than the device has no place to start, so the list is empty; the subtraction
    // must not wrap around.
    EXPECT_TRUE(popup_channel_options(8, 16).empty());
    EXPECT_TRUE(popup_channel_options(0, 1).empty());
    // The batch list follows the same rule, 4 - 2 + 1 = 3 starts, but labels each with its first
    // channel only.
    EXPECT_EQ(shown(batch_channel_options(4, 2)), "0=1, 1=2, 2=3");
    EXPECT_TRUE(batch_channel_options(4, 12).empty());

    // The shortage is reported whatever the flag says: this call passes false and the last one
    // true. When the channels fit, the flag picks between the range and the plain count.
    EXPECT_EQ(batch_channel_note(12, 4, false, 0), "Needs 12 channels, the device has 4");
    EXPECT_EQ(batch_channel_note(5, 8, true, 0), "Channels 1\u20135");
    EXPECT_EQ(batch_channel_note(5, 8, false, 0), "5 channels");
    EXPECT_EQ(batch_channel_note(2, 0, true, 0), "Needs 2 channels, the device has 0") << "an unlisted device";
}

TEST(OutputChoices, BufferSizesMatchThePeersSinglePrecisionTable) {
    // ms: samples / label at 48000, 44100 and 22050 Hz.
    const char* expected[] = {
        "12=0.25 ms, 24=0.5 ms, 48=1 ms, 72=1.5 ms, 96=2 ms, 144=3 ms, 240=5 ms, 480=10 ms, 960=20 ms, "
        "2400=50 ms, 4800=100 ms, 9600=200 ms",
        "11=0.25 ms, 22=0.5 ms, 44=1 ms, 66=1.5 ms, 88=2 ms, 132=2.99 ms, 221=5.01 ms, 441=10 ms, 882=20 ms, "
        "2205=50 ms, 4410=100 ms, 8820=200 ms",
        "6=0.27 ms, 11=0.5 ms, 22=1 ms, 33=1.5 ms, 44=2 ms, 66=2.99 ms, 110=4.99 ms, 221=10.02 ms, 441=20 ms, "
        "1103=50.02 ms, 2205=100 ms, 4410=200 ms",
    };
    const std::uint32_t rates[] = {48000, 44100, 22050};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(make_buffer_size_choices(rates[i], 1, 100000)), expected[i]) << rates[i];

    // Both limits are inclusive: 480 passes as minimum and maximum at once.
    EXPECT_EQ(shown(make_buffer_size_choices(48000, 480, 480)), "480=10 ms");
    EXPECT_TRUE(make_buffer_size_choices(48000, 500, 100).empty()) << "a minimum above the maximum";
    const auto silent = make_buffer_size_choices(0, 0, 10);
    ASSERT_EQ(silent.size(), 12u) << "a rate of 0 divides by 1";
    // Zero samples lie within the limits 0 to 10, and equal entries are not merged, so the twelve
    // lengths stay as twelve identical options.
    for (const auto& o : silent) EXPECT_EQ(o, (DropdownOption{"0", "0 ms"}));
}

TEST(OutputChoices, TrimmedMilliseconds) {
    // Values are rounded to two decimals before trailing zeros go, so 100.004 becomes 100.00 and
    // then 100. Only zeros after the decimal point may go: 10 must not shrink to 1.
    const std::pair<float, const char*> cases[] = {
        {2.0833333f, "2.08 ms"}, {5.0f, "5 ms"}, {0.5f, "0.5 ms"},
        {10.0f, "10 ms"},        {0.0f, "0 ms"}, {100.004f, "100 ms"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_trimmed_float(value), text) << value;
}

}  // namespace
}  // namespace project_ops_test
