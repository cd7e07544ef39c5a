#include "process/memory_policy.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace tolvane {

void keep_freed_memory() noexcept {
    // Fixed values also stop the library from moving its own thresholds as blocks come and go.
    // 32 MiB is the largest mapping threshold the library accepts on 64-bit systems.
    constexpr int kept = 256 << 20;
    constexpr int largest_from_heap = 32 << 20;
    ::mallopt(M_TRIM_THRESHOLD, kept);
    ::mallopt(M_MMAP_THRESHOLD, largest_from_heap);

    // The heap's first 256 MiB are reserved at once and asked for in huge pages, which the system
    // grants where it can (elsewhere they stay in small pages, only slower); pages are only
    // backed once written. Past them, the heap grows 64 MiB at a time.
    constexpr std::size_t reserved = std::size_t{256} << 20;
    constexpr std::size_t step = std::size_t{64} << 20;
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    ::mallopt(M_TOP_PAD, static_cast<int>(reserved));
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // A block larger than what the heap has left grows it by the pad; freed, the pad stays there.
    // (Through a volatile pointer: the compiler may drop a block that nothing uses.)
    void* volatile block = std::malloc(huge_page);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const auto begin = (before + huge_page - 1) & ~(huge_page - 1);
    if (after > begin) ::madvise(reinterpret_cast<void*>(begin), after - begin, MADV_HUGEPAGE);
    ::mallopt(M_TOP_PAD, static_cast<int>(step));
}

}  // namespace tolvane
