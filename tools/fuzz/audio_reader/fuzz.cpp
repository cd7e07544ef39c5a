// Audio files come from anywhere: the reader must refuse or end any byte sequence cleanly. The
// first input byte picks the file name's extension (the probe's hint), the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/playback/audio_reader.hpp"

namespace {

constexpr const char* extensions[] = {"wav", "flac", "mp3", "ogg", "m4a", "mkv", "caf", "aac", "aiff", "mp2", "webm", "bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    namespace playback = tolvane::engine::playback;
    // With 12 extensions, a first byte of 14 gives index 2, "mp3".
    const char* extension = extensions[data[0] % std::size(extensions)];
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane-fuzz-audio-" + std::to_string(::getpid()) + "." + extension);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        // An input of one byte writes nothing and leaves an empty file, which is a case for the
        // reader too.
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    } else {
        return 0;
    }
    if (auto reader = playback::open_audio_reader(path)) {
        std::size_t samples = 0;
        // The cap bounds the time one input can take, however many blocks the reader yields.
        for (int blocks = 0; blocks < 4096; ++blocks) {
            const auto block = playback::read_audio_block(*reader);
            if (block.empty()) {
                break;
            }
            // This counts samples over all channels, hence the division by the channel count
            // below, with at least 1 to avoid dividing by zero.
            samples += block.size();
        }
        (void)playback::audio_damage_text(*reader, samples / std::max<std::uint32_t>(reader->channels, 1));
        // Near the start, the start itself, far past any likely end, and not a number.
        for (const double seconds : {0.01, 0.0, 1e9, std::nan("")}) {
            if (playback::seek_audio_reader(*reader, seconds)) {
                for (int blocks = 0; blocks < 4; ++blocks) {
                    if (playback::read_audio_block(*reader).empty()) {
                        break;
                    }
                }
            }
        }
        (void)playback::audio_reader_frame_count(*reader);
        (void)samples;
    }
    // The reader's scope has ended here, and a file that failed to open is removed as well.
    std::filesystem::remove(path);
    return 0;
}
