#pragma once
// Store-free preparation of pasted tracks for the cue they go into: references that would leave
// the pasted set when it comes from another cue, Stop All go tracks that act on their new cue,
// and marker ids renumbered above the cue's so two pastes never share one. The copies already
// carry fresh track ids (the clipboard's paste copy).
#include <vector>

#include "engine/cue.hpp"

namespace tolvane::engine {

// Copies from another cue: a trigger marker or a click end marker that is none of the copies'
// own markers becomes 0, a sync click that is none of the copies becomes empty.
void drop_outside_references(std::vector<Track>& copies);

// Copies about to enter `cue`: Stop All go tracks target it, and the copies' markers get ids
// from next_marker_id(cue) upwards (staying at 4294967295 once there), with the copies' trigger,
// sync and end markers following their markers; other references are left as they are.
void fit_copies_to_cue(std::vector<Track>& copies, const Cue& cue);

// A pasted audio track is new to the analysis: its stored results go, so it is analysed afresh.
void clear_audio_track_analysis(AudioTrack& audio);

}  // namespace tolvane::engine
