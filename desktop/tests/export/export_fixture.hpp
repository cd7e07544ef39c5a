#pragma once
// A scratch folder per test and a small show built in it: cues of audio tracks pointing at files
// the test writes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/export/project_package.hpp"
#include "engine/project/project.hpp"
#include "support/read_file.hpp"
#include "support/temp_folder.hpp"

namespace export_test {

namespace fs = std::filesystem;
using namespace tolvane::engine;

// A scratch folder of the test's own: `s / "rel"` names a path in it, `s.file(rel, bytes)` writes one.
using Scratch = test_support::TempFolder;

inline Track audio_track(std::string id, std::string path, std::string relpath = {}) {
    Track t;
    t.id = id;
    t.name = std::move(id);
    AudioTrack a;
    a.path = std::move(path);
    a.relpath = std::move(relpath);
    t.kind = std::move(a);
    return t;
}

inline Cue cue_of(std::string id, std::vector<Track> tracks) {
    Cue c;
    c.id = id;
    c.name = std::move(id);
    c.tracks = std::move(tracks);
    return c;
}

// The package "Show" of a show whose one cue "1" plays `files` (name, bytes), each written as
// media/{name} in `s`.
inline exporting::ProjectPackage package_of(const Scratch& s,
                                            const std::vector<std::pair<std::string, std::string>>& files) {
    project::Project p;
    std::vector<Track> tracks;
    for (const auto& [name, bytes] : files) tracks.push_back(audio_track(name, s.file("media/" + name, bytes).string()));
    p.cues.push_back(cue_of("1", std::move(tracks)));
    return exporting::prepare_project_package(p, "Show");
}

// Deterministic content of `size` bytes that differs per `seed`.
inline std::string content(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace export_test
