#pragma once
// OutputChannelState: one output's entry in a multiplex's output-channel set: where the output
// sits on the device and its running EQ. The set arrives whole with the SetOutputs command.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/eq.hpp"
#include "engine/playback/eq_runtime.hpp"

namespace tolvane::engine::playback {

struct OutputChannelState {
    std::string output_id;
    std::shared_ptr<const Equalizer> eq;  // identity means "unchanged"
    std::uint64_t first_channel = 0;
    std::uint64_t channel_count = 2;  // 2 Stereo, 1 Mono
    EqRuntime eq_runtime;
};

}  // namespace tolvane::engine::playback
