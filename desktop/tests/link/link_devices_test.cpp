// The audio link in the device manager: the status line of a session, a pass that opens an
// output on a fake peer as a link session beside a sound card, hands it an LTC decoder and sets
// the decoder's clock from the peer's return audio, and a peer the show names that finds the
// registry full of strangers.
#include "engine/playback/link_devices.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/link/discovery.hpp"

#include "link/ltc_signal.hpp"
#include "orrinlink/testing/fake_peer.hpp"
#include "playback/playback_rig.hpp"

namespace tolvane::engine::playback {
namespace {

using namespace std::chrono_literals;
using orrinlink::testing::FakePeer;
using orrinlink::testing::FakePeerOptions;

TEST(LinkStatus, Texts) {
    link::LinkSessionSnapshot quiet;
    link::LinkSessionSnapshot late;
    late.report_present = true;
    late.report.flags = 0x21;
    late.report.value8 = 3;   // late
    late.report.value9 = 12;  // missing
    late.report.value7 = static_cast<std::uint32_t>(1250);
    link::LinkSessionSnapshot behind = late;
    behind.report.value7 = static_cast<std::uint32_t>(-2049);
    link::LinkSessionSnapshot no_flag = late;
    no_flag.report.flags = 0x01;
    link::LinkSessionSnapshot flag_without_report = late;
    flag_without_report.report_present = false;

    struct Case {
        std::uint64_t since_tick_ms;
        std::optional<std::string> address;
        link::LinkSessionSnapshot snapshot;
        std::string text;
    };
    const Case cases[] = {
        {0, "10.0.0.5", quiet, "Connected"},
        {2000, "10.0.0.5", quiet, "Connected"},
        {2001, "10.0.0.5", quiet, "Connected, but 10.0.0.5 isn't playing audio"},
        {2001, std::nullopt, late, "Connected, but the far end isn't playing audio"},
        {10, "10.0.0.5", late, "Late 3 · missing 12 · margin 1.2 ms"},
        {10, "10.0.0.5", behind, "Late 3 · missing 12 · margin -2.0 ms: late, raise the Latency"},
        {10, "10.0.0.5", no_flag, "Connected"},
        {10, "10.0.0.5", flag_without_report, "Connected"},
    };
    for (const auto& c : cases) EXPECT_EQ(link_status_text(c.since_tick_ms, c.address, c.snapshot), c.text);
}

// The output "out-link" ("Stage") on the peer `key`, and a device manager over `rig` whose link
// outputs open as sessions on the peers of `registry` (other hosts through `others`).
struct LinkOutputRig {
    LinkOutputRig(playback_test::Rig& r, link::LinkPeerRegistry& registry, const std::string& key, DeviceOpener others = {})
        : rig(r), peers(registry) {
        Output output;
        output.id = "out-link";
        output.name = "Stage";
        output.type = "Orrin Link";
        output.device = key;
        rig.store.output_list.push_back(output);
        context.manager = &rig.manager;
        context.services = rig.services;
        context.opening.registry = &opens;
        context.opening.opener = std::move(others);
        LinkSessionEnvironment env;
        env.registry = &registry;
        env.spawn_feeder = spawn_retire_feeder;
        env.stats_interval = 50ms;
        attach_link_devices(context, peers, std::move(env));
    }
    // One pass of the device manager, to its end.
    void pass() {
        auto handle = rig.executor().spawn(manage_output_devices(context, state));
        rig.drive_clock([&] { return handle.is_finished(); });
        ASSERT_TRUE(handle.is_finished());
    }
    playback_test::Rig& rig;
    DeviceOpenRegistry opens;
    DeviceManagerContext context;
    DeviceLoopState state;
    RegistryLinkPeers peers;
};

TEST(LinkDevices, APassOpensALinkOutputThatShowsItsStatusAndReadsLtcFromItsPeer) {
    FakePeerOptions options;
    options.return_channels = 2;
    FakePeer peer(options);
    link::LinkPeerRegistry registry;
    {
        auto& p = registry.peers["peer-key"];
        p.name = "stage";
        p.addr = peer.data_address();
        p.channels = 2;
        p.return_channels = 2;
        p.sample_rate = 48000;
        p.last_seen = link::Clock::now() + 60s;  // present however slowly the test runs
        p.alive = std::make_shared<std::atomic<bool>>(true);
    }
    const auto clock = std::make_shared<timecode::TimecodeClock>(timecode::TimecodeFps::Fps25, 0);

    playback_test::Rig rig;
    rig.add_host_device("A");
    LinkOutputRig devices(rig, registry, "peer-key", host_device_opener(rig.env()));
    devices.context.find_clock = [clock](std::string_view id) { return id == "ltc-in" ? clock : nullptr; };
    TimecodeSource source;
    source.id = "ltc-in";
    source.kind = TimecodeKind::Input;
    source.host = "Orrin Link";
    source.device = "peer-key";
    source.channel = 1;
    rig.store.timecode_list.push_back(source);

    const std::string key = "Orrin Link-peer-key";
    const auto pass = [&] { devices.pass(); };
    // The handshake takes real time; an open that outlasts a pass is adopted by a later one.
    for (int i = 0; i < 40 && !(rig.manager.multiplexes.contains(key) && rig.manager.multiplexes.contains("WASAPI-wasapi:A")); ++i) {
        pass();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rig.manager.multiplexes.contains(key));
    ASSERT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:A"));
    EXPECT_GT(peer.claims(), 0u);
    pass();
    const OutputStatus status = rig.store.output_status("out-link");
    EXPECT_FALSE(status.unavailable);
    EXPECT_EQ(status.link_status, "Connected");
    EXPECT_EQ(status.sample_format, "32-bit float");
    EXPECT_EQ(rig.store.output_status("out-A").link_status, "");
    EXPECT_EQ(rig.manager.delivered_routing.at(key).ltc_inputs.size(), 1u);
    // The session publishes each accepted tick's lead (and its time) in the link info.
    const auto& info = *rig.manager.multiplexes.at(key)->link_info;
    const auto published = std::chrono::steady_clock::now() + 20s;
    while (info.lead_frames.load() == 0 && std::chrono::steady_clock::now() < published) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(info.lead_frames.load(), options.lead);

    // The session takes the decoder at its next wake; the peer plays LTC back until its clock runs.
    constexpr std::int64_t first = 3600;
    const auto signal = link_test::ltc_signal(first, 400);
    std::vector<float> frames(2 * 256);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::uint64_t position = 0;
    while (!clock->running.load() && std::chrono::steady_clock::now() < deadline && position + 256 <= signal.size()) {
        for (std::size_t f = 0; f < 256; ++f) frames[2 * f + 1] = signal[position + f];
        peer.send_return_audio(position, 2, 256, frames);
        position += 256;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(clock->running.load());
    const auto frame = timecode::clock_current_frame(*clock);
    ASSERT_TRUE(frame);
    EXPECT_GE(*frame, first);
    EXPECT_LE(*frame, first + 400 + 25 * 20);
}

// Strangers announcing 64 ids fill the registry before the show's peer is heard: it still gets a
// place, its output opens, and the GO after that sounds at the peer.
TEST(LinkDevices, APeerTheShowNamesOpensAmongStrangersAndItsCueSoundsOnTheNextGo) {
    FakePeer peer({});
    link::LinkPeerRegistry registry;
    // Present however slowly the test runs.
    const auto later = link::Clock::now() + 60s;
    const auto announce = [](std::uint8_t first, std::uint16_t data_port) {
        orrinlink::Announce a;
        a.peer_id[0] = first;
        a.peer_id[15] = 0x5A;
        a.instance = 1;
        a.sample_rate = 48000;
        a.data_port = data_port;
        a.channels = 2;
        a.flags = 1;
        return a;
    };
    for (std::uint8_t i = 0; i < 64; ++i)
        link::apply_announce(registry, announce(i, 40000), orrinlink::LinkAddress::ipv4(0xC0A80100u + i, 1), later);
    const auto stage = announce(0xEE, peer.data_port());
    const std::string key = link::peer_id_text(stage.peer_id);

    playback_test::Rig rig;
    LinkOutputRig devices(rig, registry, key);
    rig.add_cue("c", {rig.audio_track("t", "link", 5.0)});
    const auto pass = [&] { devices.pass(); };
    const std::string device = link::link_device_name(key);
    pass();
    EXPECT_FALSE(rig.manager.multiplexes.contains(device)) << "the peer has not been heard";
    EXPECT_TRUE(rig.store.output_status("out-link").unavailable);
    rig.play(0);
    EXPECT_EQ(rig.manager.guarded_tracks.size(), 0u) << "the GO before plays nothing";

    const auto heard = link::apply_announce(registry, stage, orrinlink::LinkAddress::loopback_v4(1), later);
    EXPECT_TRUE(heard.appeared) << "the named peer got a place";
    for (int i = 0; i < 40 && !rig.manager.multiplexes.contains(device); ++i) {
        pass();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rig.manager.multiplexes.contains(device)) << "the output opened";
    rig.play(0);
    EXPECT_EQ(rig.manager.guarded_tracks.size(), 1u) << "the GO after it plays";
    EXPECT_TRUE(peer.wait_until(
        [&] {
            const std::uint64_t at = peer.position();
            const auto got = peer.received(at > 24000 ? at - 24000 : 0, 24000, 0);
            return std::any_of(got.begin(), got.end(), [](float v) { return !std::isnan(v) && v > 0.1f; });
        },
        20s))
        << "the peer heard the cue";
}

}  // namespace
}  // namespace tolvane::engine::playback
