#pragma once
// What the desk knows of audio files that do not play, and why: a verdict per path for the file
// as it was when judged (its fingerprint), so the same file is not decoded again on every pass
// and a file that changed is judged anew. The playback manager keeps the verdicts under its lock;
// a play's report of the files that did not open and the device manager's pass fill them, and
// the pass turns a verdict with a problem into the row's file icon, as for a missing file.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::playback {

struct FileVerdict {
    std::optional<Fingerprint> fingerprint;  // none: the file's metadata could not be read
    std::optional<std::string> problem;      // none: the file plays
    friend bool operator==(const FileVerdict&, const FileVerdict&) = default;
};
using FileVerdicts = std::map<std::string, FileVerdict, std::less<>>;

// The verdict on `path` now: `known` when the file's fingerprint is still the one it was judged
// with, otherwise from audio_file_problem. Blocking (it may decode the file's first block).
FileVerdict judge_audio_file(const std::string& path, const FileVerdict* known = nullptr);

// One track that did not or may not play, for the notice: "Kick (kick.wav: no audio data)".
std::string file_problem_entry(const std::string& display_name, const std::string& path, const std::string& problem);

}  // namespace tolvane::engine::playback
