// The EQ window's tap installer on virtual devices: an output's tap goes to its own device only,
// a track's to every open device; the removal takes it off all of them.
#include <gtest/gtest.h>

#include "engine/playback/routing_rebuild.hpp"

#include "../playback/playback_rig.hpp"

namespace {

using namespace playback_test;

// The taps a multiplex's queue holds (as its mixer would take them): true for a tap, false for
// the removal.
std::vector<bool> taps_sent(playback::AudioMultiplex& mux) {
    std::vector<bool> out;
    playback::MultiplexCommand command;
    while (mux.commands->try_pop(command)) {
        if (const auto* tap = std::get_if<playback::SetEqTap>(&command)) out.push_back(tap->tap != nullptr);
    }
    return out;
}

struct TapRig : Rig {
    Device& a = add_device("A");
    Device& b = add_device("B");
    void run(runtime::Task<void> task) {
        executor().spawn(std::move(task)).detach();
        executor().run_ready();
    }
    playback::AudioMultiplex& mux(const Device& d) { return *manager.multiplexes.at(d.key); }
};

TEST(EqTapInstall, OutputTapReachesItsDeviceOnlyAndTrackTapsEveryDevice) {
    TapRig rig;
    auto output_tap = std::make_shared<playback::EqTap>();
    rig.run(playback::install_eq_analysis_tap_task(rig.manager, rig.store, rig.a.key, output_tap));
    EXPECT_EQ(taps_sent(rig.mux(rig.a)), std::vector<bool>{true});
    EXPECT_TRUE(taps_sent(rig.mux(rig.b)).empty());

    // A track's tap replaces it everywhere; the track's device is whichever plays it.
    auto track_tap = std::make_shared<playback::EqTap>();
    track_tap->target_kind = playback::EqTapTargetKind::Track;
    rig.run(playback::install_eq_analysis_tap_task(rig.manager, rig.store, std::nullopt, track_tap));
    EXPECT_EQ(taps_sent(rig.mux(rig.a)), std::vector<bool>{true});
    EXPECT_EQ(taps_sent(rig.mux(rig.b)), std::vector<bool>{true});
    EXPECT_EQ(rig.manager.delivered_routing.at(rig.b.key).tap, track_tap.get());

    // The old window's removal leaves the new tap; the new one's takes it off every device.
    rig.run(playback::clear_eq_analysis_tap_task(rig.manager, output_tap));
    EXPECT_TRUE(taps_sent(rig.mux(rig.a)).empty());
    rig.run(playback::clear_eq_analysis_tap_task(rig.manager, track_tap));
    EXPECT_EQ(taps_sent(rig.mux(rig.a)), std::vector<bool>{false});
    EXPECT_EQ(taps_sent(rig.mux(rig.b)), std::vector<bool>{false});
    EXPECT_FALSE(rig.manager.analysis_tap);
}

}  // namespace
