/*
 * Drives the Timecode tab through simulated choices and clicks, then checks the project, the
 * rendered form and the clocks. A test seeds its sources with set_sources, which also registers
 * their clocks, mounts the page and reads back through helpers such as source_at, form_rows,
 * choices and position. A write made straight to the store needs a render before the form is read,
 * and periodic updates need virtual time moved by r->advance. Interface listings run on a blocking
 * pool in real time, so they are polled with render_until. The clock registry belongs to the
 * process, so the fixture empties it on destruction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <string>
#include <vector>

#include "timecode_sources/timecode_page_harness.hpp"
#include "ui/components/timecode_sources/timecode_source_edits.hpp"

namespace timecode_page_test {
namespace {

using clocks::AdapterAddress;

TEST_F(TimecodePage, AnEmptyProjectAddsTimecode1AndShowsItsFormAtOnceAndAddingKeepsTheShownSource) {
    mount();
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(form(), "-");
    add_device();
    ASSERT_EQ(sources().size(), 1u);
    EXPECT_EQ(source_at(0).name, "Timecode 1");
    EXPECT_EQ(source_at(0).control, TimecodeControl::Remote);
    EXPECT_EQ(form(), "Timecode 1");
    EXPECT_EQ(form_rows(), "Kind, Frame Rate, Audio Output, Art-Net, MIDI (MTC), Control, Position, Test");
    // A source is shown by now, so this add must not move the form: "Timecode 2" joins the list
    // while the form stays on "Timecode 1".
    add_device();
    EXPECT_EQ(source_at(1).name, "Timecode 2");
    EXPECT_EQ(form(), "Timecode 1");
}

TEST_F(TimecodePage, TheRowsOfAnInputFollowItsDriver) {
    TimecodeSource in = source("a", TimecodeKind::Input);
    set_sources({in});
    mount();
    // An empty driver gets the same rows as an audio driver. MIDI swaps Device for its own MIDI
    // Device row and has no Channel; Art-Net has neither a device nor a channel.
    const struct {
        std::string driver, rows;
    } cases[] = {
        {"", "Kind, Frame Rate, Driver, Device, Channel, Freewheel, Position"},
        {"WASAPI", "Kind, Frame Rate, Driver, Device, Channel, Freewheel, Position"},
        {"MIDI", "Kind, Frame Rate, Driver, MIDI Device, Freewheel, Position"},
        {"Orrin Link", "Kind, Frame Rate, Driver, Device, Channel, Freewheel, Position"},
        {"Art-Net", "Kind, Frame Rate, Driver, Freewheel, Position"},
    };
    for (const auto& c : cases) {
        // Writes the driver directly instead of choosing it in the form, so the rows are tested
        // apart from the resets that a choice brings. Nothing shows until the render that follows.
        store().project().update([&](project::Project& p) { p.timecodes[0].host = c.driver; });
        render();
        EXPECT_EQ(form_rows(), c.rows) << c.driver;
    }
}

// Device and channel start out non-empty, so a field that an edit clears can be told from one that
// was never set.
TEST_F(TimecodePage, EditsResetTheFieldsThatDependOnThem) {
    TimecodeSource in = source("a", TimecodeKind::Input);
    in.host = "MIDI";
    in.device = "m1";
    in.channel = 5;
    set_sources({in});
    mount();

    choose("MIDI Device", "m2");  // a MIDI device keeps the channel
    EXPECT_EQ(source_at(0).device, "m2");
    EXPECT_EQ(source_at(0).channel, 5);
    choose("Kind", "Output");  // the kind keeps driver and device, not the channel
    EXPECT_EQ(source_at(0).kind, TimecodeKind::Output);
    EXPECT_EQ(source_at(0).host, "MIDI");
    EXPECT_EQ(source_at(0).device, "m2");
    EXPECT_EQ(source_at(0).channel, 0);
    // An output has no Driver row, so the kind must go back to Input before a driver can be
    // chosen.
    choose("Kind", "Input");
    choose("Driver", "Orrin Link");  // a driver clears device and channel
    EXPECT_EQ(source_at(0).host, "Orrin Link");
    EXPECT_EQ(source_at(0).device, "");
    // The whole text must be a number that fits 16 bits. A leading plus is accepted; a trailing
    // letter, a leading space, a lone plus and 65536, one past the largest value, all give 0.
    const struct {
        std::string typed;
        std::uint16_t channel;
    } channels[] = {{"3", 3}, {"+7", 7}, {"65535", 65535}, {"3a", 0}, {"", 0}, {"+", 0}, {"65536", 0}, {" 4", 0}};
    // The order of the entries matters: "3a" comes right after 65535, so the 0 read there shows
    // that a bad entry resets the channel instead of leaving the old one in place.
    for (const auto& c : channels) {
        choose("Channel", c.typed);
        EXPECT_EQ(source_at(0).channel, c.channel) << '"' << c.typed << '"';
    }
    // The loop ends with channel 0, so a non-zero one is chosen first; otherwise the clearing by
    // the peer could not be seen.
    choose("Channel", "7");
    choose("Device", "peer-1");  // a peer clears the channel
    EXPECT_EQ(source_at(0).device, "peer-1");
    EXPECT_EQ(source_at(0).channel, 0);

    // An unknown rate falls back to 25 fps. It comes after 30, so the fallback differs from the
    // rate already saved.
    for (const auto& [value, rate] : std::vector<std::pair<std::string, FrameRate>>{
             {"24", FrameRate::Fps24}, {"29.97 DF", FrameRate::Fps2997Df}, {"30", FrameRate::Fps30},
             {"bogus", FrameRate::Fps25}}) {
        choose("Frame Rate", value);
        EXPECT_EQ(source_at(0).fps, rate) << value;
    }
}

// Choices read as value=label, or as one word where both are the same. The source starts on a peer
// that is not in the store, with a channel saved for it.
TEST_F(TimecodePage, ChoicesOfTheFormFromTheProjectTheDevicesAndTheLinkPeers) {
    TimecodeSource in = source("a", TimecodeKind::Input);
    in.host = "Orrin Link";
    in.device = "gone-peer";
    in.channel = 7;
    set_sources({in});
    // One WASAPI device with two channels. It adds nothing to the Device choices while the driver
    // is Orrin Link and is used once WASAPI is chosen below.
    store().field(&GlobalStore::input_devices, StoreField::input_devices)
        .write(DeviceTable{{HostKind::Wasapi, {{"wasapi:mic", "Mic", 2}}}});
    mount();
    EXPECT_EQ(choices(open("Frame Rate")), "24=24 fps, 25=25 fps, 29.97 DF=29.97 fps DF, 30=30 fps");
    EXPECT_EQ(choices(open("Driver")), "Art-Net=Art-Net (UDP 6454), MIDI=MIDI (MTC), Orrin Link, WASAPI");
    EXPECT_EQ(choices(open("Device")), "gone-peer=Not seen now");
    // The saved channel alone, never a list up to it.
    EXPECT_EQ(choices(open("Channel")), "7=8");

    // The peer appears with four channels. Values count from 0 and labels from 1, so they read 0=1
    // to 3=4; the saved channel 7 lies beyond them and is kept as an extra choice, 7=8.
    store().field(&GlobalStore::link_peers, StoreField::link_peers)
        .write(std::vector<LinkPeerEntry>{{"gone-peer", "Stage box", 4}});
    render();
    EXPECT_EQ(choices(open("Device")), "gone-peer=Stage box");
    EXPECT_EQ(choices(open("Channel")), "0=1, 1=2, 2=3, 3=4, 7=8");

    // Choosing a driver clears device and channel, so the saved 7 is no longer offered and the
    // microphone's two channels stand alone.
    choose("Driver", "WASAPI");
    choose("Device", "wasapi:mic");
    EXPECT_EQ(choices(open("Device")), "wasapi:mic=Mic");
    EXPECT_EQ(choices(open("Channel")), "0=1, 1=2");
    // A device missing from the table has no known channels. The saved channel is 0 by now, and
    // unlike the 7 above it is not added as a choice, so the list is empty.
    store().project().update([&](project::Project& p) { p.timecodes[0].device = "wasapi:unplugged"; });
    render();
    EXPECT_EQ(choices(open("Channel")), "");
}

TEST_F(TimecodePage, TheArtNetInterfaceIsChosenAmongTheListedAddressesAndAGoneOneStaysSaved) {
    // The loopback and the IPv6 address are expected to be left out. The two addresses of eth0 are
    // given in the opposite order to the one expected in the choices, so the sorting is tested
    // too.
    adapters->set(std::vector<AdapterAddress>{{"eth0", "192.168.1.5", true, std::nullopt},
                                              {"lo", "127.0.0.1", true, std::nullopt},
                                              {"eth0", "10.0.0.2", true, std::nullopt},
                                              {"eth0", "fe80::1", false, std::nullopt}});
    TimecodeSource out = source("a");
    out.artnetiface = "wlan9";
    set_sources({out});
    mount();
    EXPECT_EQ(form_rows(), "Kind, Frame Rate, Audio Output, Art-Net, MIDI (MTC), Control, Position, Test");
    // The Interface row exists only while Art-Net is on, so this click has to come before the row
    // is opened.
    click_in("Art-Net");
    EXPECT_TRUE(source_at(0).artnet);
    // Waits twice: first until the pool has run a listing, then until its result has reached the
    // form, which takes further renders.
    ASSERT_TRUE(render_until([&] { return adapters->listings >= 1; }));
    ASSERT_TRUE(render_until([&] { return choices(open("Interface")).find("eth0") != std::string::npos; }));
    EXPECT_EQ(choices(open("Interface")),
              "=All, wlan9=wlan9 (disconnected), eth0=eth0 (10.0.0.2), eth0=eth0 (192.168.1.5)");
    // The value is the adapter's name without its address, so both eth0 entries save the same
    // thing. The name wlan9 is no longer saved and drops out of the choices.
    choose("Interface", "eth0");
    EXPECT_EQ(source_at(0).artnetiface, "eth0");

    // The next listing, 3 s after the last: the adapter is gone; its name stays saved.
    adapters->set(std::nullopt);
    // Virtual time makes the next listing due, but the job itself still runs on the pool, hence
    // the polling after it. A failed listing leaves just "All" and the saved name.
    r->advance(tc::interface_period);
    ASSERT_TRUE(render_until([&] { return choices(open("Interface")) == "=All, eth0=eth0 (disconnected)"; }));
    EXPECT_EQ(source_at(0).artnetiface, "eth0");

    // Turning Art-Net off hides the row but must not clear the saved interface.
    click_in("Art-Net");
    EXPECT_EQ(form_rows(), "Kind, Frame Rate, Audio Output, Art-Net, MIDI (MTC), Control, Position, Test");
    EXPECT_EQ(source_at(0).artnetiface, "eth0");
}

TEST_F(TimecodePage, TestStartRunsTheClockFromZeroAndStopIdlesItUnlessACueRunsIt) {
    set_sources({source("a")});
    mount();
    EXPECT_EQ(position(), "00:00:00:00 idle");
    EXPECT_FALSE(test_buttons_disabled());

    const auto clock = clocks::find_timecode_clock("a");
    ASSERT_NE(clock, nullptr);
    // At 25 fps, 90000 frames are 3600 seconds. With the clock left there, a start that merely
    // resumed would read at least 90000, while the check below wants less than one second, 25
    // frames.
    clocks::clock_set_position(*clock, 90000, 0);  // left at 01:00:00:00 by an earlier test run
    click_in("Test", 0);
    const auto frame = clocks::clock_current_frame(*clock);
    ASSERT_TRUE(frame.has_value());
    EXPECT_LT(*frame, 25);
    r->advance(std::chrono::milliseconds(40));
    EXPECT_EQ(position().find("idle"), std::string::npos);
    // The clock is running, so its last digits are not fixed; the prefix only requires less than
    // ten seconds.
    EXPECT_TRUE(position().starts_with("00:00:0"));
    click_in("Test", 1);
    r->advance(std::chrono::milliseconds(40));
    EXPECT_EQ(position(), "00:00:00:00 idle");

    // A cue takes the clock: within one check the buttons lock, and a click that arrives anyway
    // leaves the cue's clock alone.
    clocks::clock_start_for_cue(*clock, "cue-1", 5000);
    r->advance(tc::cue_run_period);
    EXPECT_TRUE(test_buttons_disabled());
    // Dispatches straight to the second button, Stop, although it is disabled. The clock must
    // still belong to the cue and stand at frame 5000 or later; a stopped clock would count as 0
    // and fail.
    r->dispatch(inside(*r, cell("Test"), "button").at(1)->id, "click");
    EXPECT_TRUE(clocks::clock_owned_by_other(*clock, ""));
    EXPECT_GE(clocks::clock_current_frame(*clock).value_or(0), 5000);
    clocks::stop_cue_timecode("a", "cue-1");
    r->advance(tc::cue_run_period);
    EXPECT_FALSE(test_buttons_disabled());
}

TEST_F(TimecodePage, ThePositionShowsTheRegistryClockInItsOwnRate) {
    TimecodeSource df = source("a");
    df.fps = FrameRate::Fps2997Df;
    TimecodeSource f24 = source("b");
    f24.fps = FrameRate::Fps24;
    set_sources({df, f24, source("c")});
    mount();
    // At 29.97 DF, two frame numbers are skipped each minute except every tenth: frame 1800 reads
    // 00:01:00;02, and ten minutes are 18000 - 9 * 2 = 17982 frames. At 24 fps, 2073600 frames are
    // exactly 24 hours and wrap to zero. A running clock at frame 0 is not idle.
    const struct {
        std::string id;
        std::optional<std::int64_t> frame;  // none: stopped
        std::string shown;
    } cases[] = {
        {"a", std::nullopt, "00:00:00;00 idle"}, {"a", 1800, "00:01:00;02"}, {"a", 17982, "00:10:00;00"},
        {"b", 2073600, "00:00:00:00"},           {"c", 90000, "01:00:00:00"}, {"c", 0, "00:00:00:00"},
        {"gone", std::nullopt, "00:00:00:00 idle"},
    };
    for (const auto& c : cases) {
        const auto at = std::find_if(sources().begin(), sources().end(), [&](const auto& s) { return s.id == c.id; });
        if (at != sources().end()) {
            click_row(c.id);
            const auto clock = clocks::find_timecode_clock(c.id);
            if (c.frame) clocks::clock_set_position(*clock, *c.frame, 0);
            else clocks::timecode_stop(c.id);
        } else {
            // No source has the id "gone", so the third one is renamed without registering a clock
            // for it; the display must then read zero and idle. This case has to stay last,
            // because it takes away source c.
            store().project().update([&](project::Project& p) { p.timecodes[2].id = c.id; });
        }
        r->advance(std::chrono::milliseconds(40));
        EXPECT_EQ(position(), c.shown) << c.id << " " << c.frame.value_or(-1);
    }
}

// The cue refers to both sources, one in each field, so clearing too much shows up as well as
// clearing too little. The form moves on to the remaining source.
TEST_F(TimecodePage, AConfirmedDeletionRemovesTheSourceAndOnlyTheCuesReferencesToIt) {
    set_sources({source("a"), source("b")});
    Cue cue = make_cue("c1");
    cue.tcrunsource = "a";
    cue.tctriggersource = "b";
    h.set_cues({cue});
    mount();
    press("Delete");
    EXPECT_EQ(alert().title, "Delete Timecode Source");
    EXPECT_EQ(alert().message, "Are you sure you want to delete this timecode source?");
    answer_alert(AlertChoice::Confirm);
    EXPECT_EQ(rows(), "b");
    EXPECT_EQ(store().peek().project.cues.at(0).tcrunsource, "");
    EXPECT_EQ(store().peek().project.cues.at(0).tctriggersource, "b");
    EXPECT_EQ(form(), "TC b");
}

TEST_F(TimecodePage, SwitchingTheControlModeMovesTheCuesReferencesButNeverOverwritesAnotherSource) {
    set_sources({source("A"), source("B")});
    auto cue = [](std::string id, std::string run, std::string trigger) {
        Cue c = make_cue(std::move(id));
        c.tcrunsource = std::move(run);
        c.tctriggersource = std::move(trigger);
        return c;
    };
    // The five cues cover A alone in either field, A beside B in either field, and B alone, which
    // must stay untouched by both switches.
    h.set_cues({cue("runs A", "A", ""), cue("triggered by A", "", "A"), cue("runs A, triggered by B", "A", "B"),
                cue("runs B", "B", ""), cue("runs B, triggered by A", "B", "A")});
    mount();
    // Writes each cue as run/trigger, so the starting state reads "A/ /A A/B B/ B/A".
    auto refs = [&] {
        std::vector<std::string> out;
        for (const Cue& c : store().peek().project.cues) out.push_back(c.tcrunsource + "/" + c.tctriggersource);
        return fmt::format("{}", fmt::join(out, " "));
    };

    // Remote to Cue Triggered: triggers by A become runs of A, unless the cue runs another source.
    EXPECT_EQ(row("Control"), "Remote");
    click_in("Control");
    EXPECT_EQ(source_at(0).control, TimecodeControl::CueTriggered);
    EXPECT_EQ(row("Control"), "Cue Triggered");
    // The second cue's trigger becomes a run. The fifth already runs B, so its trigger by A is
    // dropped instead of replacing B, and the notification names that cue alone.
    EXPECT_EQ(refs(), "A/ A/ A/B B/ B/");
    ASSERT_EQ(store().peek().notifications.size(), 1u);
    EXPECT_EQ(store().peek().notifications.back().text,
              "TC A is now Cue Triggered; these cues keep the other timecode source they had and no longer use it: "
              "\"runs B, triggered by A\"");

    // And back: runs of A become triggers by A, unless the cue is triggered by another source.
    click_in("Control");
    EXPECT_EQ(source_at(0).control, TimecodeControl::Remote);
    // Switching back does not restore the start: both runs of A turn into triggers, the third cue
    // loses its run because B triggers it, and the fifth stays without the A it lost before.
    EXPECT_EQ(refs(), "/A /A /B B/ B/");
    EXPECT_EQ(store().peek().notifications.size(), 2u);
    EXPECT_NE(store().peek().notifications.back().text.find("\"runs A, triggered by B\""), std::string::npos);

    // Input sources have no Control row, and a late click on it writes nothing.
    choose("Kind", "Input");
    EXPECT_EQ(form_rows().find("Control"), std::string::npos);
    // Calls the toggle directly, as the row is gone for an input; it must return false and leave
    // the control mode as it was.
    EXPECT_FALSE(tc::toggle_control(store(), "A"));
    EXPECT_EQ(source_at(0).control, TimecodeControl::Remote);
}

}  // namespace
}  // namespace timecode_page_test
