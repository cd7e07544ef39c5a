#pragma once
// A stored track record becomes a track of the show model: the common fields copied (marker
// ids keep their 32 bits), the automatic-name flag derived, the sync trigger set, the first
// source information cleaned, a control track's command parsed, and the stored values a track
// cannot hold (levels that are not finite, envelopes out of order) repaired.
#include "engine/project/raw_records.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

// Each fills `track` (a fresh one) and takes the stored record apart: its strings and lists are
// moved out.
void track_from_raw(AudioTrackRaw& raw, Track& track);
void track_from_raw(ControlTrackRaw& raw, Track& track);
void track_from_raw(GoTrackRaw& raw, Track& track);
void track_from_raw(ClickTrackRaw& raw, Track& track);

}  // namespace tolvane::engine::project
