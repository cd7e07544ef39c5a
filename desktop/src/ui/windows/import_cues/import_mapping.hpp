#pragma once
// What the Import Cues window shows of the other project's outputs and devices and where it first
// sends them: the name a source reference is shown under, and the first guess of its target in the
// open project (the first output or device of exactly that name, else a copy). Plain functions of
// the two projects' records; the window calls them on the UI thread.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/project/project.hpp"

namespace tolvane::ui::windows::import_cues {

// The target that stands for "add a copy of the source's output or device".
inline constexpr std::string_view import_new = "__import_new__";

using ImportMapping = std::map<std::string, std::string>;  // source id -> target id or import_new

// The source output's name (empty stays empty); for an id the source project does not list, the
// first non-empty name a track recorded beside it; else the id itself.
std::string output_display_name(const engine::project::Project& source, const std::string& id);
// The source control device's name, else its MIDI device's, else the id itself.
std::string device_display_name(const engine::project::Project& source, const std::string& id);

// Every output the source's cues use, sent to the first open output of the same name (byte for
// byte), else to import_new.
ImportMapping initial_output_mapping(const engine::project::Project& source,
                                     std::span<const engine::Output> outputs);
// The same for the devices, control devices looked at before MIDI devices.
ImportMapping initial_device_mapping(const engine::project::Project& source,
                                     std::span<const engine::ControlDevice> controls,
                                     std::span<const engine::MidiDevice> midis);

}  // namespace tolvane::ui::windows::import_cues
