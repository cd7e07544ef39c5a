#pragma once
// Test signals and files for the analysis tests: sines with fades and levels, clicks, chords,
// and a float WAV writer so the real reader decodes them.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace analytics_test {

struct Segment {
    double seconds;
    double dbfs;  // peak level of the sine
};

// Interleaved; every channel carries the same 1 kHz (or `frequency`) sine, level by segment.
inline std::vector<float> sine_segments(std::uint32_t rate, std::uint32_t channels, std::span<const Segment> segments,
                                        std::span<const double> channel_dbfs_offsets = {}, double frequency = 1000.0) {
    std::vector<float> out;
    std::uint64_t n = 0;
    for (const auto& segment : segments) {
        const auto frames = static_cast<std::uint64_t>(std::llround(segment.seconds * rate));
        for (std::uint64_t i = 0; i < frames; ++i, ++n) {
            const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
            for (std::uint32_t c = 0; c < channels; ++c) {
                const double db = segment.dbfs + (c < channel_dbfs_offsets.size() ? channel_dbfs_offsets[c] : 0.0);
                out.push_back(static_cast<float>(std::pow(10.0, db / 20.0) * std::sin(phase)));
            }
        }
    }
    return out;
}

// A cosine of `amplitude` at rate/`divisor`, its samples `offset_degrees` off the crest, with a
// linear fade-in of `fade_seconds`.
inline std::vector<float> offset_sine(std::uint32_t rate, double divisor, double offset_degrees, double amplitude,
                                      double seconds, double fade_seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const auto fade = static_cast<std::size_t>(fade_seconds * rate);
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / divisor + offset_degrees * std::numbers::pi / 180.0;
        const double gain = i < fade ? static_cast<double>(i) / static_cast<double>(fade) : 1.0;
        out[i] = static_cast<float>(amplitude * gain * std::cos(phase));
    }
    return out;
}

// Interleaved stereo: the same mono signal in both channels.
inline std::vector<float> to_stereo(std::span<const float> mono) {
    std::vector<float> out;
    out.reserve(mono.size() * 2);
    for (const float v : mono) {
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// The 44-byte header of a plain WAV file: `format` 1 is PCM, 3 is IEEE float.
inline void write_wav_header(std::ofstream& out, std::uint16_t format, std::uint32_t rate, std::uint16_t channels,
                             std::uint16_t bits, std::uint32_t data_bytes) {
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto frame_bytes = static_cast<std::uint16_t>(channels * bits / 8);
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * frame_bytes);
    u16(frame_bytes);
    u16(bits);
    out.write("data", 4);
    u32(data_bytes);
}

// A 16-bit PCM WAV file whose sample n of channel c is `value(n, c)` (in 16-bit steps).
template <class F>
void write_pcm16_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames,
                     F value) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write_wav_header(out, 1, rate, channels, 16, frames * channels * 2);
    for (std::uint32_t n = 0; n < frames; ++n) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const auto sample = static_cast<std::int16_t>(value(n, c));
            out.write(reinterpret_cast<const char*>(&sample), 2);
        }
    }
}

// A 32-bit float WAV file (WAVE_FORMAT_IEEE_FLOAT).
inline void write_float_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                            std::span<const float> samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto data = static_cast<std::uint32_t>(samples.size() * 4);
    write_wav_header(out, 3, rate, channels, 32, data);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(data));
}

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// Standard output of a command line (tests only run fixed programs on files they made).
inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace analytics_test
