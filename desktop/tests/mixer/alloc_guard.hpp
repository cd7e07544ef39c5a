#pragma once
// Counts heap allocations and releases made by the current thread while an AudioThreadScope is
// open: the test replaces the global operator new and delete, so any allocation the mixer makes
// inside a callback is seen, not guessed from review.
#include <atomic>

namespace tolvane::test {

extern std::atomic<int> audio_thread_heap_calls;

// While set on this thread, allocations throw std::bad_alloc (a mixer failure on demand).
extern thread_local bool fail_allocations;

class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

}  // namespace tolvane::test
