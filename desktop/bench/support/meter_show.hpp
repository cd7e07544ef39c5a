#pragma once
// The show the device meters' benches measure: 8 devices of 16 channels as the level meters
// publish them, and two outputs on each device.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"

namespace bench_meters {

inline constexpr std::size_t device_count = 8;
inline constexpr std::size_t channel_count = 16;
inline constexpr std::size_t outputs_per_device = 2;

inline std::string device_id(std::size_t d) { return "wasapi:device" + std::to_string(d); }

// Every channel a little above the one before, from `level` on the 0..1 scale.
inline std::vector<tolvane::engine::playback::MeterView> meter_views(float level) {
    std::vector<tolvane::engine::playback::MeterView> views;
    for (std::size_t d = 0; d < device_count; ++d) {
        tolvane::engine::playback::MeterView v{device_id(d), "Device " + std::to_string(d), {}};
        for (std::size_t c = 0; c < channel_count; ++c) {
            const float x = std::clamp(level + 0.01f * static_cast<float>(c), 0.0f, 1.0f);
            v.channels.push_back({x, std::min(1.0f, x + 0.05f), false, -60.0f + 60.0f * x});
        }
        views.push_back(std::move(v));
    }
    return views;
}

// The outputs and the meters at half scale.
inline tolvane::engine::state::GlobalStore meter_show() {
    tolvane::engine::state::GlobalStore initial;
    for (std::size_t d = 0; d < device_count; ++d) {
        for (std::size_t k = 0; k < outputs_per_device; ++k) {
            tolvane::engine::Output o;
            o.id = "out-" + std::to_string(d) + "-" + std::to_string(k);
            o.name = "Output " + std::to_string(d * outputs_per_device + k + 1);
            o.device = device_id(d);
            initial.project.outputs.push_back(std::move(o));
        }
    }
    initial.meter_views = meter_views(0.5f);
    return initial;
}

}  // namespace bench_meters
