#pragma once
// The first call of every background worker thread (analysis, its two workers, export, send,
// bounce, split): lowers the calling thread so that the work gives way to playback and the UI.
// It never fails its caller; a step the system refuses is logged and the work goes on.
#include "platform/thread_priority.hpp"

namespace tolvane::engine::analytics {

// Background mode first; failing that, WARN "background mode not set: {}" and the lowest
// priority; failing that too, WARN "background priority not set: {}".
void set_background_priority(platform::ThreadPriority& priority = platform::system_thread_priority());

}  // namespace tolvane::engine::analytics
