#pragma once
// Telling each open device which outputs live on it: where each output's channels start, how
// many it has, and its EQ (as a shared snapshot whose identity stays while the EQ is unchanged,
// so the callback keeps that output's filter state), plus the EQ editor's analysis tap. A device
// is sent a command only when its set or its tap changed, and a record is kept only of what its
// command queue accepted, so a refused command is offered again by the next rebuild.
#include <memory>
#include <optional>
#include <string>
#include <span>

#include "engine/output.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

// The caller holds the playback lock.
void rebuild_output_routing(PlaybackManager& manager, std::span<const Output> outputs);

// Takes the lock and rebuilds with the project's outputs as they are then (after an output's EQ
// changed).
runtime::Task<void> refresh_output_routing(PlaybackManager& manager, PlaybackStore& store);

// Puts the EQ editor's tap into the slot (replacing any other) and rebuilds with the project's
// outputs as they are once the lock is held, so the devices get it: only the device under
// `device` (an output's tap), or every open device (a track's: its producer claim lets one of them
// write at a time).
runtime::Task<void> install_eq_analysis_tap_task(PlaybackManager& manager, PlaybackStore& store,
                                                 std::optional<std::string> device, std::shared_ptr<EqTap> tap);

// Removes the EQ editor's tap when it is still `tap`: every device is told, and only the devices
// whose queue accepted that are recorded as without a tap.
runtime::Task<void> clear_eq_analysis_tap_task(PlaybackManager& manager, std::shared_ptr<EqTap> tap);
// The same, for a caller that holds the lock.
void clear_eq_analysis_tap(PlaybackManager& manager, const std::shared_ptr<EqTap>& tap);

}  // namespace tolvane::engine::playback
