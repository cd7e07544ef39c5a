// The routing rebuild: what each device is sent, what is recorded, and the analysis tap.
#include <gtest/gtest.h>

#include "engine/playback/routing_rebuild.hpp"
#include "playback_rig.hpp"

namespace playback_test {
namespace {

// Drains a multiplex's command queue (as its mixer would) and returns what was in it.
std::vector<playback::MultiplexCommand> drain(playback::AudioMultiplex& mux) {
    std::vector<playback::MultiplexCommand> out;
    playback::MultiplexCommand command;
    while (mux.commands->try_pop(command)) {
        if (!std::holds_alternative<std::monostate>(command)) out.push_back(std::move(command));
    }
    return out;
}

struct RebuildRig : Rig {
    Device& a;
    Device& b;
    RebuildRig() : a(add_device("A")), b(add_device("B")) {
        auto second = output("A");
        second.id = "out-A2";
        second.offset = -3;
        second.mix = engine::OutputLayout::Mono;
        store.output_list.push_back(second);
    }
    playback::AudioMultiplex& mux(const Device& d) { return *manager.multiplexes.at(d.key); }
    void rebuild() { playback::rebuild_output_routing(manager, store.output_list); }
};

TEST(RoutingRebuild, SendsEachDeviceItsOutputsOnceWithBusesTheFirstTime) {
    RebuildRig rig;
    rig.rebuild();
    auto sent = drain(rig.mux(rig.a));
    ASSERT_EQ(sent.size(), 1u);
    const auto& set = std::get<playback::SetOutputs>(sent[0]);
    ASSERT_EQ(set.outputs.size(), 2u);
    EXPECT_EQ(set.outputs[0].output_id, "out-A");
    EXPECT_EQ(set.outputs[1].output_id, "out-A2");
    EXPECT_EQ(set.outputs[1].first_channel, 0u);
    EXPECT_EQ(set.outputs[1].channel_count, 1u);
    EXPECT_EQ(set.buses.size(), 2u);
    EXPECT_EQ(drain(rig.mux(rig.b)).size(), 1u);

    rig.rebuild();  // nothing changed
    EXPECT_TRUE(drain(rig.mux(rig.a)).empty());
    EXPECT_TRUE(drain(rig.mux(rig.b)).empty());

    // One EQ changes: only its device hears of it, the other output keeps its snapshot, no buses.
    const auto kept = rig.manager.eq_snapshots.at("out-A2");
    rig.output("A").eq.band.push_back(engine::Band{});
    rig.rebuild();
    sent = drain(rig.mux(rig.a));
    ASSERT_EQ(sent.size(), 1u);
    const auto& changed = std::get<playback::SetOutputs>(sent[0]);
    EXPECT_EQ(changed.outputs[1].eq, kept);
    EXPECT_TRUE(changed.buses.empty());
    EXPECT_TRUE(drain(rig.mux(rig.b)).empty());

    // No output uses B any more: it is sent an empty set.
    std::erase_if(rig.store.output_list, [](const engine::Output& o) { return o.device == "wasapi:B"; });
    rig.rebuild();
    sent = drain(rig.mux(rig.b));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::get<playback::SetOutputs>(sent[0]).outputs.empty());
    EXPECT_FALSE(rig.manager.eq_snapshots.contains("out-B"));
}

TEST(RoutingRebuild, ARefusedCommandIsSentAgainByTheNextRebuild) {
    RebuildRig rig;
    while (playback::send_multiplex_command(rig.mux(rig.a), std::monostate{})) {
    }
    rig.rebuild();
    EXPECT_TRUE(rig.manager.delivered_routing.at(rig.a.key).outputs.empty());
    drain(rig.mux(rig.a));
    rig.rebuild();
    const auto sent = drain(rig.mux(rig.a));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<playback::SetOutputs>(sent[0]).buses.size(), 2u);
}

TEST(RoutingRebuild, TheTapGoesWhereItPointsAndItsClearIsRecordedOnlyWhereAccepted) {
    RebuildRig rig;
    auto tap = std::make_shared<playback::EqTap>();
    rig.manager.analysis_tap = playback::AnalysisTap{rig.a.key, tap};
    rig.rebuild();
    EXPECT_EQ(drain(rig.mux(rig.a)).size(), 2u);  // outputs and tap
    EXPECT_EQ(drain(rig.mux(rig.b)).size(), 1u);  // outputs only
    rig.manager.analysis_tap = playback::AnalysisTap{std::nullopt, tap};
    rig.rebuild();
    EXPECT_TRUE(drain(rig.mux(rig.a)).empty());
    EXPECT_EQ(drain(rig.mux(rig.b)).size(), 1u);

    // Clearing while A's queue is full: B is recorded without the tap, A still with it.
    while (playback::send_multiplex_command(rig.mux(rig.a), std::monostate{})) {
    }
    auto clear = rig.executor().spawn(playback::clear_eq_analysis_tap_task(rig.manager, tap));
    rig.drive([&] { return clear.is_finished(); });
    EXPECT_FALSE(rig.manager.analysis_tap);
    EXPECT_TRUE(rig.manager.delivered_routing.at(rig.a.key).tap_delivered);
    EXPECT_FALSE(rig.manager.delivered_routing.at(rig.b.key).tap_delivered);
    drain(rig.mux(rig.a));
    drain(rig.mux(rig.b));
    rig.rebuild();  // the next rebuild takes the tap off A
    const auto sent = drain(rig.mux(rig.a));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(std::get<playback::SetEqTap>(sent[0]).tap);
    EXPECT_TRUE(drain(rig.mux(rig.b)).empty());
}

}  // namespace
}  // namespace playback_test
