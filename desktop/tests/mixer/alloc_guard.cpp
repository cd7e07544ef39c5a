/*
 * Replaces the global operator new and delete with versions on malloc and free that count calls
 * while the current thread is inside an AudioThreadScope. The depth of open scopes is kept per
 * thread, while the count is one atomic shared by all threads.
 */
#include "alloc_guard.hpp"

#include <cstdlib>
#include <new>

namespace tolvane::test {

std::atomic<int> audio_thread_heap_calls{0};
thread_local bool fail_allocations = false;
void note_nothrow() noexcept;
namespace {
// A depth and not a flag, so an inner scope that closes does not end the outer one.
thread_local int guarded = 0;
void note() noexcept {
    if (guarded > 0) audio_thread_heap_calls.fetch_add(1, std::memory_order_relaxed);
}
void* allocate(std::size_t size) {
    note();
    if (fail_allocations) throw std::bad_alloc();
    // malloc(0) may return null, which would be taken for a failure, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* allocate_aligned(std::size_t size, std::align_val_t align) {
    note();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes at 16 become 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace
void note_nothrow() noexcept { note(); }
namespace {
void release(void* p) noexcept {
    // Deleting null touches no heap and is not counted.
    if (p != nullptr) note();
    std::free(p);
}
}  // namespace

AudioThreadScope::AudioThreadScope() { ++guarded; }
AudioThreadScope::~AudioThreadScope() { --guarded; }

}  // namespace tolvane::test

using tolvane::test::allocate;
using tolvane::test::allocate_aligned;
using tolvane::test::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Counts through the noexcept helper and returns null on failure, because this form must not
    // throw.
    tolvane::test::note_nothrow();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    tolvane::test::note_nothrow();
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
