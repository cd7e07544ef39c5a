#pragma once
// The circles that a show's Play Cue go tracks make: a cue that plays itself, or cue 1 playing 2
// which plays 1 again. Playback refuses to start a cue of such a circle again while it has not
// ended (playback/go.hpp); these find them in the show itself, to say so when it is opened, when
// its cues are imported and in the go track's form. Tag conditions are not weighed: a circle that
// only closes with some tags on is one all the same. Pure functions; any thread.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/cue.hpp"

namespace tolvane::engine {

// One circle for each knot of cues whose go tracks reach one another, in list order of the knot's
// first cue: the cue indices from that cue along Play Cue go tracks back to it ({3, 3}: cue 3
// plays itself; {0, 4, 0}: cue 0 plays cue 4, which plays cue 0). The shortest such way is given.
std::vector<std::vector<std::size_t>> go_cycles(std::span<const Cue> cues);

// The shortest way of at least one go track from cue `from` to cue `to` (`from` and `to` included:
// {from, ..., to}); empty when there is none or an index is outside the list.
std::vector<std::size_t> go_path(std::span<const Cue> cues, std::size_t from, std::size_t to);

}  // namespace tolvane::engine
