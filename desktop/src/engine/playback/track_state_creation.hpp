#pragma once
// Opening a track's audio off the calling thread: the slow part (file, decoder, seek, converter,
// first fill) runs as one job on the blocking pool of the caller's executor while the calling
// task waits suspended; the result comes back on that executor as a PreparedTrack.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/duration.hpp"
#include "engine/playback/track_file_open.hpp"
#include "engine/playback/track_start.hpp"
#include "engine/playback/track_state.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

// Opens a track's file in place of open_track_file_task, on the blocking pool as that would: a
// benchmark answers at once with it to time the manager's own part of a play, a test hangs in it.
using TrackFileOpener = std::function<std::optional<OpenedTrack>(const TrackFileOpenJob&)>;

// What the playback manager asks to open: the state made by new_track_state and its first sample.
struct TrackOpenRequest {
    std::string path;
    std::optional<ClickParameters> click;
    core::Duration decode_ahead;
    std::shared_ptr<TrackState> track_state;
    std::uint64_t first_sample = 0;
    TrackFileOpener opener;  // empty: open_track_file_task
    FileRecord recorded;     // what the track's analysis recorded of its file
};

// None when the track cannot play (logged). Await it from a task whose executor has a blocking
// pool. The blocking job gets copies only and never touches the TrackState. When the awaiting
// task is dropped, the job still runs to its end and its track is released unplayed.
runtime::Task<std::optional<PreparedTrack>> spawn_track_state_creation(TrackOpenRequest request);

}  // namespace tolvane::engine::playback
