#pragma once
// The store side of editing one cue's tracks: new tracks of each kind appended with their
// starting values, and audio files added as tracks (their path and analysis follow when the main
// window applies the TrackChange these send). UI thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// The output a multitrack import gives each of its tracks.
struct OutputChoice {
    std::string id;
    std::string name;
    double volume = 1.0;
};

std::size_t insert_new_track(AppStore& store, std::size_t cue);
void append_control_track(AppStore& store, std::size_t cue);
void append_go_track(AppStore& store, std::size_t cue);
void append_click_track(AppStore& store, std::size_t cue);

// The lower-cased extension of an accepted audio file and its stem; none when the file is not
// one ("song.aif", ".wav", no extension, not valid text).
std::optional<std::string> accepted_audio_stem(const std::filesystem::path& path);
void add_audio_track_from_file(AppStore& store, const std::filesystem::path& path, std::optional<OutputChoice> output,
                               std::size_t cue);

}  // namespace tolvane::engine::state
