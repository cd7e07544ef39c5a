/*
 * Works out which outputs belong to each open device and queues a command only where that differs
 * from what the device last accepted. A rebuild groups the outputs by device key, gives each an EQ
 * snapshot, then compares outputs and tap separately with the delivered record, which moves on
 * only after a successful send. The task functions take the playback lock first, because the
 * snapshots, the records and the tap slot are shared manager state.
 */
#include "engine/playback/routing_rebuild.hpp"

#include <map>
#include <vector>

namespace tolvane::engine::playback {

namespace {

struct Routing {
    std::string output_id;
    std::shared_ptr<const Equalizer> eq;
    std::uint64_t first_channel = 0;
    std::uint64_t channel_count = 2;
};

std::shared_ptr<const Equalizer> snapshot_for(PlaybackManager& manager, const Output& output) {
    // A new id gets an empty slot here. The snapshot is replaced only when the EQ differs by
    // value, so later checks can compare pointers: moving an output from channel 0 to 2 resends it
    // with the same EQ object.
    auto& slot = manager.eq_snapshots[output.id];
    if (!slot || !(*slot == output.eq)) slot = std::make_shared<const Equalizer>(output.eq);
    return slot;
}

// Compares position by position, so the same outputs in another order count as a change.
bool same_as_delivered(const std::vector<Routing>& group, const std::vector<DeliveredOutput>& delivered) {
    if (group.size() != delivered.size()) return false;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const Routing& r = group[i];
        if (!(DeliveredOutput{r.output_id, r.first_channel, r.channel_count, r.eq.get()} == delivered[i])) return false;
    }
    return true;
}

void deliver_outputs(AudioMultiplex& mux, DeliveredRouting& record, const std::vector<Routing>& group) {
    if (same_as_delivered(group, record.outputs)) return;
    SetOutputs command;
    command.outputs.reserve(group.size());
    for (const Routing& r : group) {
        OutputChannelState state{r.output_id, r.eq, r.first_channel, r.channel_count, new_eq_runtime()};
        install_eq_chain(state.eq_runtime, build_eq_chain(*r.eq, static_cast<float>(mux.sample_rate)));
        command.outputs.push_back(std::move(state));
    }
    // Buses are sent only when the group outgrows the largest count accepted so far: going from 2
    // outputs to 3 sends three new buffers, going back to 1 sends none. The count rises after the
    // send succeeds, so a refused command's successor carries them again.
    const bool with_buses = mux.delivered_scratch_buffers < group.size();
    if (with_buses) {
        command.buses.resize(group.size());
        for (auto& bus : command.buses) bus.reserve(mux.largest_block->load());
    }
    if (!send_multiplex_command(mux, std::move(command))) return;
    if (with_buses) mux.delivered_scratch_buffers = group.size();
    record.outputs.clear();
    for (const Routing& r : group) record.outputs.push_back({r.output_id, r.first_channel, r.channel_count, r.eq.get()});
}

void deliver_tap(AudioMultiplex& mux, DeliveredRouting& record, const std::shared_ptr<EqTap>& tap) {
    // Nothing to send when the recorded tap is the wanted one, or when none is recorded and none
    // is wanted.
    if (record.tap_delivered ? record.tap == tap.get() : !tap) return;
    if (!send_multiplex_command(mux, SetEqTap{tap})) return;
    record.tap_delivered = tap != nullptr;
    record.tap = tap.get();
}

}  // namespace

void rebuild_output_routing(PlaybackManager& manager, std::span<const Output> outputs) {
    std::map<std::string, std::vector<Routing>, std::less<>> groups;
    for (const Output& output : outputs) {
        groups[device_key(output.type, output.device)].push_back(
            {output.id, snapshot_for(manager, output), output.offset > 0 ? static_cast<std::uint64_t>(output.offset) : 0,
             output.mix == OutputLayout::Mono ? 1u : 2u});
    }
    std::erase_if(manager.eq_snapshots, [&](const auto& entry) {
        for (const Output& output : outputs) {
            if (output.id == entry.first) return false;
        }
        return true;
    });
    // An open device without outputs is compared with an empty list, so one that lost its last
    // output is still told.
    static const std::vector<Routing> nothing;
    for (auto& [key, mux] : manager.multiplexes) {
        const auto group = groups.find(key);
        std::shared_ptr<EqTap> tap;
        // A tap without a device matches every open one. Where it doesn't match, `tap` stays null,
        // which takes a previously delivered tap off that device.
        if (manager.analysis_tap && (!manager.analysis_tap->device || *manager.analysis_tap->device == key)) {
            tap = manager.analysis_tap->tap;
        }
        DeliveredRouting& record = manager.delivered_routing[key];
        deliver_outputs(*mux, record, group == groups.end() ? nothing : group->second);
        deliver_tap(*mux, record, tap);
    }
}

runtime::Task<void> refresh_output_routing(PlaybackManager& manager, PlaybackStore& store) {
    auto guard = co_await manager.lock();
    // Read once the lock is held: of several refreshes in a row, the last to run applies the
    // newest outputs, whatever order they asked in.
    const std::vector<Output> outputs = store.outputs();
    rebuild_output_routing(manager, outputs);
}

runtime::Task<void> install_eq_analysis_tap_task(PlaybackManager& manager, PlaybackStore& store,
                                                 std::optional<std::string> device, std::shared_ptr<EqTap> tap) {
    auto guard = co_await manager.lock();
    manager.analysis_tap = AnalysisTap{std::move(device), std::move(tap)};
    const std::vector<Output> outputs = store.outputs();
    rebuild_output_routing(manager, outputs);
}

runtime::Task<void> clear_eq_analysis_tap_task(PlaybackManager& manager, std::shared_ptr<EqTap> tap) {
    auto guard = co_await manager.lock();
    clear_eq_analysis_tap(manager, tap);
}

void clear_eq_analysis_tap(PlaybackManager& manager, const std::shared_ptr<EqTap>& tap) {
    // A late clear for a tap that has since been replaced leaves the newer one in place.
    if (!manager.analysis_tap || manager.analysis_tap->tap != tap) return;
    manager.analysis_tap.reset();
    for (auto& [key, mux] : manager.multiplexes) {
        // Only a device whose queue took the removal is known to be without the tap.
        if (send_multiplex_command(*mux, SetEqTap{})) {
            auto& record = manager.delivered_routing[key];
            record.tap_delivered = false;
            record.tap = nullptr;
        }
    }
}

}  // namespace tolvane::engine::playback
