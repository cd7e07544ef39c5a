#pragma once
// `Project`: the whole show as one project file holds it, plus the few values that only live
// while it is open.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/project/read_repairs.hpp"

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
    ReadRepairs repairs;                 // what the reader changed as it read the file

    Project() = default;
    Project(const Project&) = default;
    Project(Project&&) = default;
    Project& operator=(const Project&) = default;
    Project& operator=(Project&&) = default;
    // A large show's tracks are far apart in memory and long out of the cache when it is closed:
    // each cue's tracks are asked for two cues before they are freed.
    ~Project() {
        for (std::size_t c = 0; c < cues.size(); ++c) {
            if (c + 2 < cues.size()) {
                const auto& ahead = cues[c + 2].tracks;
                const auto* const room = reinterpret_cast<const char*>(ahead.data());
                for (std::size_t at = 0; at < ahead.size() * sizeof(Track); at += 64) __builtin_prefetch(room + at);
            }
            cues[c].tracks.clear();
        }
    }

    friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace tolvane::engine::project
