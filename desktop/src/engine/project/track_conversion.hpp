#pragma once
// A stored track record is read straight into a track of the show model. Before its fields are
// read, the track's kind takes the values of absent attributes (start_*); once they are read,
// finish_* derives the automatic-name flag, sets the sync trigger, cleans the first source
// information, parses a control track's command, and repairs the stored values a track cannot
// hold (levels and times outside the engine's bounds, envelopes out of order). Each finish_* says
// which kinds of value it limited.
#include <optional>

#include "engine/cue.hpp"
#include "engine/project/raw_records.hpp"
#include "engine/project/read_repairs.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

// Each makes `track` (a fresh one) the kind it names, with the values of absent attributes.
AudioTrack& start_audio_track(Track& track);
ControlTrack& start_control_track(Track& track);
GoTrack& start_go_track(Track& track);
ClickTrack& start_click_track(Track& track);

// `sourceinfo`: the first `sourceinfo` record of the track, if any (its texts are taken).
LimitedValues finish_audio_track(Track& track, AudioTrack& audio, std::optional<SourceInfoRaw>& sourceinfo);
LimitedValues finish_control_track(Track& track, ControlTrack& control, const StoredCommandText& command);
LimitedValues finish_go_track(Track& track, GoTrack& go);
LimitedValues finish_click_track(Track& track, ClickTrack& click);

// A cue's own values: its crossfades, and the start and end of its autostart window.
LimitedValues limit_cue_values(Cue& cue);

}  // namespace tolvane::engine::project
