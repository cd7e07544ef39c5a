// WAV headers of picked recordings come from any recorder. Whatever a file holds, a layout read
// from it lies inside the file, covers whole frames and has a sane format.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/split/wav_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("wav", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const auto layout = tolvane::engine::split::read_wav_layout("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (layout) {
        const std::uint64_t frame = layout->frame_bytes();
        if (frame == 0 || layout->data_size % frame != 0) __builtin_trap();
        if (layout->data_offset + layout->data_size > size) __builtin_trap();
        if (layout->sample_rate == 0 || layout->sample_rate > 768'000 || layout->bits_per_sample % 8 != 0) __builtin_trap();
    }
    return 0;
}
