#pragma once
// The plays the system starts on its own (from the cue manager): a follow-on or autoplay start
// (`play_cue_auto`), the next pass of a looping cue (`play_cue_loop_pass`), and the looping retry
// (`retry_looping_cue`), which waits, once a second, until a looping cue that played nothing has
// a track whose output (or its backup) is live again, and ends silently when the cue is stopped,
// deleted, no longer looping or playing again.
#include <cstddef>
#include <string>

#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

runtime::Task<void> play_cue_auto(PlaybackManager& manager, PlaybackServices services, std::size_t index);
runtime::Task<void> play_cue_loop_pass(PlaybackManager& manager, PlaybackServices services, std::size_t index);
runtime::Task<void> retry_looping_cue(PlaybackManager& manager, PlaybackServices services, std::string cue_id);

}  // namespace tolvane::engine::playback
