#pragma once
// The control kind of a track: a command for a control or MIDI device.
#include <string>

#include "engine/control_command.hpp"

namespace tolvane::engine {

struct ControlTrack {
    std::string device{};      // id of the ControlDevice (or MIDI device); empty for none
    ControlCommand command{};  // no command by default
    friend bool operator==(const ControlTrack&, const ControlTrack&) = default;
};

}  // namespace tolvane::engine
