#pragma once
// `Project`: the whole show as one project file holds it, plus the few values that only live
// while it is open.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/output.hpp"

namespace tolvane::engine::project {

struct ProjectSettings {
    std::string name;           // never written: set from the file name on every load
    std::string defaultoutput;  // id of the default output; empty for none
    friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

struct Project {
    std::string version;         // as stored; the writer always writes its own
    std::string versiondisplay;  // as stored
    ProjectSettings settings;
    std::vector<Cue> cues;
    std::vector<Output> outputs;
    std::vector<ControlDevice> control_devices;
    std::vector<TimecodeSource> timecodes;
    std::vector<MidiDevice> mididevices;
    std::vector<Tag> tags;
    std::vector<Group> groups;

    // Not stored in the file.
    std::string project_folder;          // the folder it was loaded from; empty for a new project
    std::uint32_t next_cue_number = 0;   // the largest cue number when loaded
    bool outputs_migrated = false;       // outputs of the retired bridge type were migrated on load

    friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace tolvane::engine::project
