#pragma once
// Pieces of the small shows the window tests put in the store before the shell runs: a record the
// test needs only by its id and name, and the two cues the cue text windows open on. Plain values;
// the test puts them in its project.
#include <string>
#include <utility>
#include <vector>

#include "engine/cue.hpp"

namespace small_show {

// An output, a device or a group of `id`, called `name`, everything else as a new one has it.
template <class Record>
Record named(const char* id, const char* name) {
    Record r;
    r.id = id;
    r.name = name;
    return r;
}

// The preshow cue "c-pre" ("Preshow music") and the blackout cue "c-bo" holding `blackout_text`,
// the one the test selects and its window shows.
inline std::vector<tolvane::engine::Cue> preshow_and_blackout(std::string blackout_text) {
    tolvane::engine::Cue preshow;
    preshow.id = "c-pre";
    preshow.text = "Preshow music";
    tolvane::engine::Cue blackout;
    blackout.id = "c-bo";
    blackout.text = std::move(blackout_text);
    return {preshow, blackout};
}

}  // namespace small_show
