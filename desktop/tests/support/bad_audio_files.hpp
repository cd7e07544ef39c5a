#pragma once
// Audio files an operator may be handed that cannot play, made in a folder of the test's: each
// with the reason the desk gives for it. The reader, the analysis and the play all meet the same
// table. The FIFO is made here too; /dev/zero is named as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/hostile_files.hpp"

namespace test_support {

struct BadAudioFile {
    std::string name;    // what the case is
    std::filesystem::path path;
    std::string reason;  // audio_file_problem's text
};

// A WAV file whose header says what it is told to and that holds `data` bytes of samples.
struct WavHeader {
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    std::uint32_t fmt_length = 16;
    std::uint32_t data = 4096;
};

inline void write_wav(const std::filesystem::path& path, const WavHeader& h) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto frame = static_cast<std::uint16_t>(h.channels * (h.bits / 8));
    out.write("RIFF", 4);
    u32(36 + h.data);
    out.write("WAVEfmt ", 8);
    u32(h.fmt_length);
    u16(h.format);
    u16(h.channels);
    u32(h.rate);
    u32(h.rate * frame);
    u16(frame);
    u16(h.bits);
    out.write("data", 4);
    u32(h.data);
    for (std::uint32_t i = 0; i < h.data; ++i) out.put(static_cast<char>((i * 37) & 0x7f));
}

inline std::vector<BadAudioFile> make_bad_audio_files(const std::filesystem::path& folder) {
    std::vector<BadAudioFile> files;
    const auto wav = [&](const char* name, WavHeader header, const char* reason) {
        write_wav(folder / name, header);
        files.push_back({name, folder / name, reason});
    };
    const std::string unsupported = "unsupported or unrecognized audio format";
    wav("header-only.wav", {.data = 0}, "no audio data");
    std::ofstream(folder / "zero-length.wav").close();
    files.push_back({"zero-length.wav", folder / "zero-length.wav", unsupported});
    std::ofstream(folder / "text.wav") << std::string(200, 'x') << "\nnot audio, only text named like a take\n";
    files.push_back({"text.wav", folder / "text.wav", unsupported});
    wav("65535-channels.wav", {.channels = 65535}, unsupported.c_str());
    wav("300-channels.wav", {.channels = 300}, "channel count or sample rate out of range");
    wav("rate-800k.wav", {.rate = 800'000}, "channel count or sample rate out of range");
    wav("rate-500.wav", {.rate = 500}, "channel count or sample rate out of range");
    wav("rate-0.wav", {.rate = 0}, unsupported.c_str());
    wav("rate-huge.wav", {.rate = 4'000'000'000u}, unsupported.c_str());
    wav("bits-0.wav", {.bits = 0}, "no decodable audio track found");
    wav("fmt-huge.wav", {.fmt_length = 0xFFFFFFF0u}, unsupported.c_str());
    wav("0-channels.wav", {.channels = 0}, unsupported.c_str());
    std::filesystem::create_directories(folder / "folder.wav");
    files.push_back({"folder named x.wav", folder / "folder.wav", "not a regular file"});
    ::mkfifo((folder / "fifo.wav").c_str(), 0600);
    files.push_back({"FIFO", folder / "fifo.wav", "not a regular file"});
    files.push_back({"/dev/zero", "/dev/zero", "not a regular file"});
    files.push_back({"missing", folder / "gone.wav", "file not found"});
    return files;
}

using core::testing::within_deadline;

}  // namespace test_support
