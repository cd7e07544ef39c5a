#pragma once
// The timecode (LTC) lists the device manager hands out in each pass: to every open device the
// generators of the timecode outputs on it, to every audio-link session the decoders of the
// timecode inputs it carries. Built from the project's outputs and timecode sources; a source
// whose clock does not exist yet is left out until a later pass. A list goes out only when it
// differs from the last one its device accepted, so a steady show sends nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/timecode/clock.hpp"

namespace tolvane::engine::playback {

struct PlaybackManager;

// One LTC generator on a device. Equal when every field is, the clock by identity.
struct LtcOutputTarget {
    timecode::ClockHandle clock;
    std::uint64_t first_channel = 0;
    std::uint64_t channel_count = 2;  // 1 for a mono output
    FrameRate frame_rate = FrameRate::Fps25;
    friend bool operator==(const LtcOutputTarget&, const LtcOutputTarget&) = default;
};

// One LTC decoder fed by an audio-link session's incoming audio.
struct LtcInputTarget {
    timecode::ClockHandle clock;
    std::uint16_t channel = 0;
    FrameRate frame_rate = FrameRate::Fps25;
    friend bool operator==(const LtcInputTarget&, const LtcInputTarget&) = default;
};

using ClockFinder = std::function<timecode::ClockHandle(std::string_view source_id)>;
// Hands a device's audio-link session its decoder list; false when the multiplex carries no
// session (the list is then not recorded as delivered).
using LtcInputSender =
    std::function<bool(const std::string& device_key, std::uint32_t sample_rate, const std::vector<LtcInputTarget>& targets)>;

// Device key -> generators, in timecode-source order: every output source whose `output` names an
// output of the list (the first with that id).
std::map<std::string, std::vector<LtcOutputTarget>, std::less<>> ltc_output_lists(const std::vector<Output>& outputs,
                                                                                  const std::vector<TimecodeSource>& sources,
                                                                                  const ClockFinder& find_clock);
// "Orrin Link-<device>" -> decoders of the input sources on the audio link.
std::map<std::string, std::vector<LtcInputTarget>, std::less<>> ltc_input_lists(const std::vector<TimecodeSource>& sources,
                                                                                const ClockFinder& find_clock);

// The desk's LtcInputSender: decoders fresh for each source's rate at the session's sample rate,
// handed to the open audio-link multiplex of that key through its hand-over queue. False when the
// key has no open audio-link session or a list is still waiting there. Called under the playback
// lock (deliver_ltc_lists).
LtcInputSender hand_over_ltc_inputs(PlaybackManager& manager);

// Under the playback lock: sends every open multiplex its generator list (SetTimecodeOutputs)
// and its session its decoder list, where they changed. A full command queue leaves the last
// accepted list in place, so the next pass sends again.
void deliver_ltc_lists(PlaybackManager& manager,
                       const std::map<std::string, std::vector<LtcOutputTarget>, std::less<>>& outputs,
                       const std::map<std::string, std::vector<LtcInputTarget>, std::less<>>& inputs,
                       const LtcInputSender& send_inputs);

}  // namespace tolvane::engine::playback
