#pragma once
// Audio files become cues and tracks: one cue per file (top bar, drops, DeZuVodo), one cue for
// all files, or tracks of an existing cue with their outputs found or created (the multitrack
// window). Files not named as audio are skipped without a message; files named as audio that hold
// none the desk can play are refused with a notice, before any cue is made (playable_audio_files).
// UI thread; nothing here opens a file on it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

// A spec's output text that asks for an output found or created by its name.
inline constexpr std::string_view import_new_output = "__import_new__";

struct MultitrackTrackSpec {
    std::filesystem::path path;
    std::string output;  // an output id, or import_new_output
    std::string output_name;
};

struct AddedCues {
    bool created = false;
    std::uint64_t last_index = 0;
    std::size_t count = 0;  // the cues made
};

// The files of `files` named as audio whose audio the desk can play, in their order. Each is
// asked of the store's audio_file_problem service in one blocking job (a file listed twice once);
// the refused ones get one warning notice naming each with its reason. The cues are then made from
// the result in one turn by the operations below.
runtime::Task<std::vector<std::filesystem::path>> playable_audio_files(AppStore& store,
                                                                       std::vector<std::filesystem::path> files);

// One cue per audio file, named after the file's stem. With `start` the first goes there and the
// others follow it; without, each goes to the insert position. The selection is left alone.
AddedCues add_files_as_cues(AppStore& store, const std::vector<std::filesystem::path>& files,
                            std::optional<std::uint64_t> start);
// playable_audio_files, then add_files_as_cues, in the form the import store hands dropped files
// on with.
state::AddFilesAsCues files_as_cues_for_drops(AppStore& store);
// One "New cue" holding every audio file; none when no file is audio. At the insert position
// (selection untouched), or after the current cue and then selected and shown. Returns the
// number of tracks made.
std::size_t add_files_as_one_cue(AppStore& store, const std::vector<std::filesystem::path>& files, bool at_insert_position);

// The number of channels of an audio file; none when it does not open. Blocking.
using ChannelCount = std::function<std::optional<std::uint32_t>(const std::filesystem::path&)>;
std::optional<std::uint32_t> audio_file_channels(const std::filesystem::path& path);

// Adds one track for each of `specs` to the cue `cue_id` (wherever it is once the files are
// open; none when it is gone), all with `volume`. A spec asking for a new
// output takes the first output whose name matches ignoring case (full Unicode), or a new one:
// Mono when its file has one channel, else Stereo. The files of the outputs that may be created
// are opened in one blocking job first; the outputs and tracks are then made in one turn.
runtime::Task<void> add_multitrack_files(AppStore& store, std::string cue_id, std::vector<MultitrackTrackSpec> specs,
                                         double volume,
                                         ChannelCount channels = &audio_file_channels);

}  // namespace tolvane::engine::project_ops
