/*
 * Judges whether an audio file plays, reusing an earlier verdict while the fingerprint still
 * matches, and words a failure for the notice.
 */
#include "engine/playback/file_problems.hpp"

#include <filesystem>

#include "engine/playback/audio_reader.hpp"

namespace tolvane::engine::playback {

FileVerdict judge_audio_file(const std::string& path, const FileVerdict* known) {
    FileVerdict verdict;
    verdict.fingerprint = file_fingerprint(path);
    // An absent fingerprint never counts as a match, so a file with unreadable metadata is judged
    // afresh each time.
    if (known && known->fingerprint && known->fingerprint == verdict.fingerprint) return *known;
    verdict.problem = audio_file_problem(path);
    return verdict;
}

std::string file_problem_entry(const std::string& display_name, const std::string& path, const std::string& problem) {
    const std::string file = std::filesystem::path(path).filename().string();
    if (file.empty() || file == display_name) return display_name + " (" + problem + ")";
    return display_name + " (" + file + ": " + problem + ")";
}

}  // namespace tolvane::engine::playback
