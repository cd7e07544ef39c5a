#pragma once
// What the desk tells the operator of a show it opens (and of one whose cues it imports) that
// would otherwise only reach the log: the values the reader limited, the ids it gave anew and the
// stored analyses it dropped (project::ReadRepairs), go tracks that play in a circle, and tracks
// whose output the show does not list, which play nothing. Each is one notice, none when there is
// nothing to say. Pure functions of the show.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/project.hpp"

namespace tolvane::engine::state {

// "Some values of this show were beyond what the desk plays and are limited: 2 track volumes
// (first in cue 003 Intro), 1 output volume (Main). Saving the show keeps the limited values."
std::optional<std::string> limited_values_notice(const project::Project& project);
// "Some records of this show had an id that another one has, and have a new one: 1 cue (012 Outro),
// 2 tracks (first in cue 004 Bells). …"
std::optional<std::string> renamed_ids_notice(const project::Project& project);
// "The stored analysis of 1 audio track did not read (Tone in cue 003 Intro): its file is analyzed
// again.": source information holding a value that does not read, dropped by the reader.
std::optional<std::string> dropped_analyses_notice(const project::Project& project);
// "Go tracks of this show play in a circle: 001 Intro → 002 Outro → 001 Intro. …"; at most three
// circles are named. `cues` are a whole show, or the cues just imported with `whose` "the imported
// cues".
std::optional<std::string> go_circles_notice(std::span<const Cue> cues, std::string_view whose = "this show");
// "2 tracks play on an output this show does not list, and stay silent (first: Tone in cue 001
// Intro). …": audio and click tracks whose output id is empty or names no output of the show.
std::optional<std::string> unlisted_outputs_notice(const project::Project& project);

// The notices of a show just opened, in that order.
std::vector<std::string> opened_show_notices(const project::Project& project);

}  // namespace tolvane::engine::state
