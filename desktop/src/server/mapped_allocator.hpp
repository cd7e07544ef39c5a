#pragma once
// An allocator for what clients make the server hold in bulk (request bodies, connection
// buffers, upload chunks): each block of `mapped_block` bytes or more is a mapping of its own, so
// it goes back to the system the moment it is freed. The desk's heap keeps what it frees
// (memory_policy.hpp), and a heap of a server thread only shrinks from its top, so blocks from
// the heap would leave what a burst of clients sent resident. Smaller blocks come from the heap.
// Any thread; stateless.
#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <string>

namespace tolvane::server {

inline constexpr std::size_t mapped_block = 64 * 1024;

template <class T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() noexcept = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mapped_block) return static_cast<T*>(::operator new(bytes));
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mapped_block)
            ::operator delete(block);
        else
            ::munmap(block, bytes);
    }
    friend bool operator==(const MappedAllocator&, const MappedAllocator&) noexcept { return true; }
};

// A request body read whole.
using BodyText = std::basic_string<char, std::char_traits<char>, MappedAllocator<char>>;

}  // namespace tolvane::server
