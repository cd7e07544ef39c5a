#pragma once
// A stored track record becomes a track of the show model: the common fields copied (marker
// ids keep their 32 bits), the automatic-name flag derived, the sync trigger set, the first
// source information cleaned, a control track's command parsed.
#include "engine/project/raw_records.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

Track track_from_raw(TrackRaw raw);

}  // namespace tolvane::engine::project
