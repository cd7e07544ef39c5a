#pragma once
// A project prepared to leave the desk, as an archive or sent to another desk: its text with
// every audio path pointing into one audio folder, the distinct audio files with their names in
// that folder, the files that were not found, and the byte count to copy. Prepared on a worker
// of the blocking pool (it reads file metadata); the result is a plain value.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/project/project.hpp"

namespace tolvane::engine::exporting {

struct PackageFile {
    std::filesystem::path source;  // as the track holds it
    std::string entry_name;        // "{export name}-audio_files/{unique name}"
    friend bool operator==(const PackageFile&, const PackageFile&) = default;
};

struct ProjectPackage {
    std::string project_text;
    std::vector<PackageFile> files;     // one per distinct file, in order of first use
    std::vector<std::string> missing;   // path texts of files not found, each once, in order
    std::uint64_t total_bytes = 0;      // sizes of `files` when prepared
};

// "{export name}-audio_files".
std::string audio_folder_name(std::string_view export_name);

// Works on its own copy of `project`: each audio track whose file exists gets path and relpath
// set to its entry name (files shared by tracks are listed once; names that clash, ignoring
// case, become "Intro 2.wav", "Intro 3.wav", ...); a missing file keeps its path, loses its
// relpath and is listed in `missing`. `export_name` must already be a safe file name.
ProjectPackage prepare_project_package(const project::Project& project, std::string_view export_name);

}  // namespace tolvane::engine::exporting
