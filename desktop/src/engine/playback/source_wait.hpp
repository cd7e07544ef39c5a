#pragma once
// A play's wait for the source information of the tracks it may play. When an analysis replaces
// what a track already had (a stored analysis that is not current, a changed file), the track has
// no source information from the moment the analysis starts computing until its result is
// applied. A play that reaches the track in that moment (a GO taken just before, whose play then
// waited for an output to open) cannot place it: the track's length is unknown, and with it the
// cue's play length and the starts of the tracks that follow. So the play waits for the result,
// as it waits for a slow file open (up to `file_open_limit`), and then plans the cue whole.
//
// A track without source information whose analysis is over (its file is missing or unreadable)
// is not waited for: the play skips it and reports the file. UI thread.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/cue_timing.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

// The index of the cue `cue_id` in the store's list now; none once it is gone. A play that waited
// finds its cue again by id, since the list may have changed meanwhile.
std::optional<std::size_t> cue_index(const PlaybackStore& store, const std::string& cue_id);

// The ids of the audio tracks of `cue` that the play may play (the one track of a preview, else
// those whose tag conditions hold) which are being analysed without source information.
std::vector<std::string> tracks_awaiting_source(const Cue& cue, std::optional<std::size_t> single_track,
                                                const TagTest& tag_test);

// Looks at the cue `cue_id` of the store every 20 ms until none of its tracks awaits its source,
// the cue is gone, or `file_open_limit` has passed. Returns the ids of the tracks still waiting
// then, each logged and told to the operator as a file that took too long to open.
runtime::Task<std::vector<std::string>> wait_for_sources(PlaybackStore& store, std::string cue_id,
                                                         std::optional<std::size_t> single_track, TagTest tag_test);

}  // namespace tolvane::engine::playback
