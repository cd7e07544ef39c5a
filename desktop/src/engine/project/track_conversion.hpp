#pragma once
// A stored track record is read straight into a track of the show model. Before its fields are
// read, the track's kind takes the values of absent attributes (start_*); once they are read,
// finish_* derives the automatic-name flag, sets the sync trigger, cleans the first source
// information, parses a control track's command, and repairs the stored values a track cannot
// hold (levels that are not finite, envelopes out of order).
#include <optional>

#include "engine/project/raw_records.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

// Each makes `track` (a fresh one) the kind it names, with the values of absent attributes.
AudioTrack& start_audio_track(Track& track);
ControlTrack& start_control_track(Track& track);
GoTrack& start_go_track(Track& track);
ClickTrack& start_click_track(Track& track);

// `sourceinfo`: the first `sourceinfo` record of the track, if any (its texts are taken).
void finish_audio_track(Track& track, AudioTrack& audio, std::optional<SourceInfoRaw>& sourceinfo);
void finish_control_track(Track& track, ControlTrack& control, const StoredCommandText& command);
void finish_go_track(Track& track);
void finish_click_track(ClickTrack& click);

}  // namespace tolvane::engine::project
