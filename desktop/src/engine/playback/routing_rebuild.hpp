#pragma once
// Telling each open device which outputs live on it: where each output's channels start, how
// many it has, and its EQ (as a shared snapshot whose identity stays while the EQ is unchanged,
// so the callback keeps that output's filter state), plus the EQ editor's analysis tap. A device
// is sent a command only when its set or its tap changed, and a record is kept only of what its
// command queue accepted, so a refused command is offered again by the next rebuild.
#include <memory>
#include <span>

#include "engine/output.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

// The caller holds the playback lock.
void rebuild_output_routing(PlaybackManager& manager, std::span<const Output> outputs);

// Takes the lock and rebuilds with the project's outputs (after an output's EQ changed).
runtime::Task<void> refresh_output_routing(PlaybackManager& manager, PlaybackStore& store);

// Removes the EQ editor's tap when it is still `tap`: every device is told, and only the devices
// whose queue accepted that are recorded as without a tap.
runtime::Task<void> clear_eq_analysis_tap_task(PlaybackManager& manager, std::shared_ptr<EqTap> tap);

}  // namespace tolvane::engine::playback
