#pragma once
// The edits of one cue's track list that the Edit Cue window makes: selecting rows, moving them
// alone or as a block, audio files dropped at a row, copy and paste, deletion with the playback of
// the deleted tracks faded out, and a marker dropped where a track plays. The cue is named by id
// and found again at the moment of the edit, so an edit never lands in a cue that took another's
// place. UI thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::state {

// Rows of the track list the window has selected.
struct TrackRowSelection {
    std::uint64_t selected = 0;
    std::vector<std::uint64_t> multi;  // ascending; empty when only `selected` is selected
    friend bool operator==(const TrackRowSelection&, const TrackRowSelection&) = default;
};

// A click on `row`; `range` extends a range from `selected` (which stays the anchor).
TrackRowSelection click_track_row(const TrackRowSelection& selection, std::uint64_t row, bool range);

// Row `from` dragged onto row `to`: a row of the multi-selection moves the whole block, any other
// row moves alone. The selection after the move (unchanged when nothing moved).
TrackRowSelection move_cue_tracks(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                                  std::uint64_t from, std::uint64_t to);

// Audio files appended to the cue as tracks, in order; files that are not audio are left out and
// named in one notification. The number of tracks added.
std::size_t append_audio_files(AppStore& store, const std::string& cue_id,
                               const std::vector<std::filesystem::path>& files);
// Files dropped on the list at `row` (none, or at/after the last row: appended). The new tracks
// stand at the drop row in drop order and the same track stays selected.
TrackRowSelection drop_audio_files(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                                   const std::vector<std::filesystem::path>& files, std::optional<std::uint64_t> row);

// Clones of the rows the copy concerns (the multi-selection when `row` is in it, else `row`) onto
// the clipboard with the cue's id; an empty clipboard when none of them exists.
void copy_cue_tracks(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                     std::uint64_t row);
// Fresh copies of the clipboard's tracks inserted at `position` (none or past the end: appended),
// their marker ids renumbered above the cue's and references kept consistent; the pasted audio
// tracks are analysed again. Answers the selected row after the paste (the same track).
std::uint64_t paste_cue_tracks(AppStore& store, const std::string& cue_id, std::uint64_t selected,
                               std::optional<std::uint64_t> position);

// The rows a delete request on `row` concerns, as track ids in ascending row order; empty when the
// cue is gone or no such track exists.
std::vector<std::string> tracks_to_delete(AppStore& store, const std::string& cue_id,
                                          const TrackRowSelection& selection, std::uint64_t row);
// Waits for the confirmation's answer; on "Delete" removes each track (its playback faded out
// first) keeping `selected_track` on the same track, then hands the final selected row to
// `reveal`. Ends at once without an answer, and stops when the cue goes away.
runtime::Task<void> delete_confirmed_tracks(AppStore& store, std::string cue_id, std::vector<std::string> track_ids,
                                            reactive::Signal<std::uint64_t> selected_track,
                                            AlertReplyReceiver answer, std::function<void(std::int64_t)> reveal);
// Fades out the track's playback (its preview and its play within the cue) with the stop-fade
// settings, then removes it from the cue (found again by id) and prunes sync-click references.
runtime::Task<void> remove_cue_track(AppStore& store, std::string cue_id, std::string track_id);

// The next free marker id of the cue for a new marker; none when the ids have reached the top,
// with the warning posted. Every command that adds a marker asks here, so they refuse alike
// rather than one of them giving two markers the same id.
std::optional<std::uint32_t> free_marker_id_or_warn(AppStore& store, const Cue& cue);

// A marker at the position the track's audio plays now, with the next free marker id of the cue.
// False when the track does not play, or no id is free (a warning is posted then).
bool add_marker_at_playhead(AppStore& store, const std::string& cue_id, const std::string& track_id);

}  // namespace tolvane::engine::state
