#pragma once
// Stored device records become the model's devices. Never fails: an unrecognised text takes its
// default (with a warning for timecode sources and control devices), so a later save writes the
// default in its place.
#include <vector>

#include "engine/devices.hpp"
#include "engine/project/raw_records.hpp"

namespace tolvane::engine::project {

std::vector<MidiDevice> midi_devices_from_raw(std::vector<MidiDeviceRaw> raw);
std::vector<TimecodeSource> timecode_sources_from_raw(std::vector<TimecodeSourceRaw> raw);
std::vector<ControlDevice> control_devices_from_raw(std::vector<ControlDeviceRaw> raw);

}  // namespace tolvane::engine::project
