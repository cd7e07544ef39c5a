/*
 * Two builders turn the project's timecode sources into target lists keyed by `device_key`, and
 * `deliver_ltc_lists` compares these with `manager.delivered_routing` to decide what to send.
 * Targets hold only a clock handle and plain settings, so two passes can be compared with `!=`;
 * generators and decoders carry running state and are made at the moment of sending. A list is
 * recorded after its send succeeded, so a refused one still differs on the next call and is tried
 * again.
 */
#include "engine/playback/ltc_lists.hpp"

#include <algorithm>

#include "engine/playback/ltc_stage.hpp"
#include "engine/playback/playback_manager.hpp"

namespace tolvane::engine::playback {
namespace {

// Used both to match a source's `host` and to build its device key, so `resync_frames` recognises
// the keys that `ltc_input_lists` makes.
constexpr std::string_view link_host = "Orrin Link";

// How far a generator lets its clock jump before it starts a new word sequence: an audio-link
// device's clock arrives over the network and jitters more.
std::int64_t resync_frames(std::string_view device_key) {
    // The hyphen is part of the test, so another host whose name merely begins with the same words
    // gets 2, not 5.
    return device_key.starts_with(std::string(link_host) + "-") ? 5 : 2;
}

}  // namespace

std::map<std::string, std::vector<LtcOutputTarget>, std::less<>> ltc_output_lists(const std::vector<Output>& outputs,
                                                                                  const std::vector<TimecodeSource>& sources,
                                                                                  const ClockFinder& find_clock) {
    std::map<std::string, std::vector<LtcOutputTarget>, std::less<>> lists;
    // Calling an empty `std::function` would throw. The empty map counts as "nothing wanted" in
    // `deliver_ltc_lists`, which then clears lists delivered earlier.
    if (!find_clock) return lists;
    for (const TimecodeSource& source : sources) {
        if (source.kind != TimecodeKind::Output) continue;
        const auto output = std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) { return o.id == source.output; });
        if (output == outputs.end()) continue;
        auto clock = find_clock(source.id);
        if (!clock) continue;
        LtcOutputTarget target;
        target.clock = std::move(clock);
        // The offset is a channel index from 0: 2 starts at the third channel. Values below 1
        // become 0 before the unsigned cast, where -1 would turn into a huge index and
        // `run_ltc_stage` would skip the entry.
        target.first_channel = output->offset < 1 ? 0 : static_cast<std::uint64_t>(output->offset);
        target.channel_count = output->mix == OutputLayout::Mono ? 1 : 2;
        target.frame_rate = source.fps;
        // Outputs sharing a device gather under one key. Their order counts in the later
        // comparison, so reordering sources sends the list again, though matching generators carry
        // on.
        lists[device_key(output->type, output->device)].push_back(std::move(target));
    }
    return lists;
}

std::map<std::string, std::vector<LtcInputTarget>, std::less<>> ltc_input_lists(const std::vector<TimecodeSource>& sources,
                                                                                const ClockFinder& find_clock) {
    std::map<std::string, std::vector<LtcInputTarget>, std::less<>> lists;
    if (!find_clock) return lists;
    for (const TimecodeSource& source : sources) {
        if (source.kind != TimecodeKind::Input || source.host != link_host) continue;
        auto clock = find_clock(source.id);
        if (!clock) continue;
        lists[device_key(link_host, source.device)].push_back({std::move(clock), source.channel, source.fps});
    }
    return lists;
}

// The returned function keeps a reference to `manager`, so it must not outlive it.
LtcInputSender hand_over_ltc_inputs(PlaybackManager& manager) {
    return [&manager](const std::string& key, std::uint32_t sample_rate, const std::vector<LtcInputTarget>& targets) {
        const auto found = manager.multiplexes.find(key);
        if (found == manager.multiplexes.end() || !found->second->ltc_inputs) return false;
        LtcInputList list;
        list.reserve(targets.size());
        // The trailing `{}` leaves `last_frame` empty, so a delivered list starts with no frame
        // anchored.
        for (const LtcInputTarget& target : targets)
            list.push_back({target.clock, target.channel, timecode::make_ltc_decoder(target.frame_rate, sample_rate), {}});
        return found->second->ltc_inputs->try_push(std::move(list));
    };
}

void deliver_ltc_lists(PlaybackManager& manager,
                       const std::map<std::string, std::vector<LtcOutputTarget>, std::less<>>& outputs,
                       const std::map<std::string, std::vector<LtcInputTarget>, std::less<>>& inputs,
                       const LtcInputSender& send_inputs) {
    // Stand for a key missing from the maps. A device that lost its last timecode source is thus
    // compared with an empty list and gets an empty command, which stops its generators.
    static const std::vector<LtcOutputTarget> no_outputs;
    static const std::vector<LtcInputTarget> no_inputs;
    for (const auto& [key, mux] : manager.multiplexes) {
        // Creates an empty record for a multiplex seen for the first time; if nothing is wanted
        // there, both comparisons are equal and nothing is sent.
        DeliveredRouting& record = manager.delivered_routing[key];
        const auto out = outputs.find(key);
        const auto& wanted_outputs = out == outputs.end() ? no_outputs : out->second;
        if (wanted_outputs != record.ltc_outputs) {
            SetTimecodeOutputs command;
            for (const LtcOutputTarget& target : wanted_outputs) {
                command.outputs.push_back({target.clock, target.first_channel, target.channel_count, target.frame_rate,
                                           timecode::make_ltc_generator(target.frame_rate, mux->sample_rate, resync_frames(key))});
            }
            if (send_multiplex_command(*mux, std::move(command))) record.ltc_outputs = wanted_outputs;
        }
        const auto in = inputs.find(key);
        const auto& wanted_inputs = in == inputs.end() ? no_inputs : in->second;
        // The order of the tests matters: the sender builds decoders, so it runs only for a
        // changed list, and an empty sender leaves the record as it was.
        if (wanted_inputs != record.ltc_inputs && send_inputs && send_inputs(key, mux->sample_rate, wanted_inputs)) {
            record.ltc_inputs = wanted_inputs;
        }
    }
}

}  // namespace tolvane::engine::playback
