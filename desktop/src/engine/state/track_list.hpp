#pragma once
// The store side of editing one cue's tracks: new tracks of each kind appended with their
// starting values, audio files added as tracks (their path and analysis follow when the main
// window applies the TrackChange these send), and two actions of the audio track editor. UI
// thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// The output a multitrack import gives each of its tracks.
struct OutputChoice {
    std::string id;
    std::string name;
    double volume = 1.0;
};

// The track list of the cue at `cue`.
reactive::Lens<std::vector<Track>> tracks_of(AppStore& store, std::size_t cue);

std::size_t insert_new_track(AppStore& store, std::size_t cue);
void append_control_track(AppStore& store, std::size_t cue);
void append_go_track(AppStore& store, std::size_t cue);
void append_click_track(AppStore& store, std::size_t cue);

// The lower-cased extension of an accepted audio file and its stem; none when the file is not
// one ("song.aif", ".wav", no extension, not valid text).
std::optional<std::string> accepted_audio_stem(const std::filesystem::path& path);
void add_audio_track_from_file(AppStore& store, const std::filesystem::path& path, std::optional<OutputChoice> output,
                               std::size_t cue);

// "Reset automation": the audio track's envelope emptied, and a playing instance follows at once
// (unity envelope gain). Other kinds: nothing.
void reset_track_automation(AppStore& store, const reactive::Lens<Track>& track);
// "Rename from file": the audio track's name becomes its file's stem ("Intro Music.mp3" ->
// "Intro Music", ".hidden" stays ".hidden"); `autoname` is left alone. Nothing happens for other
// kinds, a path without a file name (empty, ending in ".."), or a stem that is not valid text.
void rename_track_from_file(const reactive::Lens<Track>& track);

}  // namespace tolvane::engine::state
