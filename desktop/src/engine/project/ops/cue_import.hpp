#pragma once
// Copying chosen cues of another project into the open one (the Import Cues window). The outputs
// and devices the cues use are mapped by the operator onto the open project's, or copied (or
// made up when the other project lacks them), so that no copied track names an id the open
// project does not have; cues and tracks get fresh ids and the next cue numbers; tags are never
// copied. UI thread; every change is a store write.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

// The distinct non-empty output ids of the audio and click tracks of the chosen cues, first met
// first (cues in the order of `indices`; indices outside the list are skipped).
std::vector<std::string> output_refs_of_cues(const std::vector<Cue>& cues, const std::vector<std::size_t>& indices);
// The same for the devices of control tracks.
std::vector<std::string> control_device_refs_of_cues(const std::vector<Cue>& cues,
                                                     const std::vector<std::size_t>& indices);

struct CueImport {
    std::vector<std::size_t> indices;                 // into the source's cues, any order
    std::map<std::string, std::string> output_map;    // source output id -> open project's
    std::map<std::string, std::string> device_map;    // source device id -> open project's
};

// The copies go to the insert position in source order; a track-change message per copied audio
// track follows them to the main window.
void import_cues_from_project(AppStore& store, const project::Project& source,
                              const std::filesystem::path& source_path, CueImport choice);

}  // namespace tolvane::engine::project_ops
