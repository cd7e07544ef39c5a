#include "memory_policy.hpp"

#include <malloc.h>

namespace tolvane {

void keep_freed_memory() noexcept {
    // Fixed values also stop the library from moving its own thresholds as blocks come and go.
    // 32 MiB is the largest mapping threshold the library accepts on 64-bit systems.
    constexpr int kept = 256 << 20;
    constexpr int largest_from_heap = 32 << 20;
    ::mallopt(M_TRIM_THRESHOLD, kept);
    ::mallopt(M_MMAP_THRESHOLD, largest_from_heap);
}

}  // namespace tolvane
