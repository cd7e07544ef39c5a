#pragma once
// The circles of a show's Play Cue go tracks along which no time passes: a cue whose go track at
// its very start plays it again from its start, or cue 1 playing 2 which plays 1 again, each at
// once and from the start. Playback refuses to start a cue of such a circle again at the moment it
// started (playback/go.hpp); these find them in the show itself, to say so when it is opened, when
// its cues are imported and in the go track's form. A circle along which a cue plays for a while
// (a go track at 60 s playing its cue from 30 s) vamps as asked and is none of these. A play from
// a later point skips the go tracks at or before it, so a go track that fires at once is one at 0
// s of a play from the start. Times are taken with every track in (tag conditions are not
// weighed: a circle that only closes with some tags on is one all the same). Pure functions; any
// thread.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cue.hpp"

namespace tolvane::engine {

// One circle for each knot of cues whose go tracks reach one another at once, in list order of
// the knot's first cue: the cue indices from that cue along those go tracks back to it ({3, 3}:
// cue 3 plays itself; {0, 4, 0}: cue 0 plays cue 4, which plays cue 0). The shortest such way is
// given.
std::vector<std::vector<std::size_t>> go_cycles(std::span<const Cue> cues);

// The shortest such circle through the go track `track_id` of cue `cue` ({cue, ..., cue}); empty
// when the track closes none or is not there.
std::vector<std::size_t> go_circle_through(std::span<const Cue> cues, std::size_t cue, std::string_view track_id);

}  // namespace tolvane::engine
