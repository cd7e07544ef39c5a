#pragma once
// The OSC control input's vocabulary: one OSC message (address, first numeric argument) to one
// playback command, or none.
//
//   /go, /stop            the selected cue, or cue n given as a whole-number argument above 1
//   /go/n, /stop/n        cue n (unsigned 32-bit decimal)
//   /next, /previous, /stop_all, /force_stop_all   (no path number)
// The first segment is compared without regard to ASCII case; leading and trailing slashes are
// dropped; a first numeric argument of 0 is a button release and ignored.
#include <optional>
#include <string>

#include "engine/events/transport_command.hpp"
#include "engine/osc/osc_packet.hpp"

namespace tolvane::engine::osc_input {

std::optional<PlaybackAction> osc_playback_action(const osc::OscMessage& message);

// The log form: Go(None), Go(Some(12)), Stop(Some(3)), Next, StopAll, ...
std::string playback_action_debug(const PlaybackAction& action);
// The log form of a value: None, Some(0.0), Some(1.5).
std::string osc_value_debug(const std::optional<double>& value);

}  // namespace tolvane::engine::osc_input
