#pragma once
// The files a process test gives the desk and reads back: a mono 16-bit WAV written from a sample
// function, the saved project's text, one attribute of one of its elements, and the desk's log
// (with what it says of web process deaths).
// Header only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "../tests/support/read_file.hpp"

namespace process_test_support {

using test_support::read_file;

// A mono 16-bit PCM WAV file of `frames` frames at `rate`; `sample` gives each frame's value in
// -1..1 (clipped there).
inline void write_mono_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t frames,
                           const std::function<double(std::uint32_t frame)>& sample) {
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::uint32_t data = frames * 2;
    out << "RIFF";
    put(36 + data, 4);
    out << "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // one channel
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    out << "data";
    put(data, 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const double value = std::fmax(-1.0, std::fmin(1.0, sample(f)));
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))), 2);
    }
}

// A quiet 440 Hz tone (about -12 dBFS), mono at 48 kHz, `frames` long.
inline void write_quiet_tone(const std::filesystem::path& path, std::uint32_t frames) {
    constexpr std::uint32_t rate = 48000;
    write_mono_wav(path, rate, frames, [](std::uint32_t f) { return 8000.0 / 32767 * std::sin(f * 2 * M_PI * 440 / rate); });
}

// How often `part` stands in `text`, overlaps included.
inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What a desk has logged: the files of the log folder in its configuration folder `config`, one
// after another.
inline std::string desk_log(const std::filesystem::path& config) {
    std::string all;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(config / "logs", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind)) all += read_file(it->path());  // a test's named pipe is no log
    }
    return all;
}

// The lines that say a web content process died, from every log folder under `root` (the desks a
// test ran there): empty when none did. A desk started as its users start it must never lose its
// web process: every window blinks, loses its state and drops the operator's input meanwhile.
inline std::string web_process_deaths(const std::filesystem::path& root) {
    std::string found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().parent_path().filename() != "logs" || !it->is_regular_file()) continue;
        const std::string text = read_file(it->path());
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t to = std::min(text.find('\n', from), text.size());
            const std::string_view line(text.data() + from, to - from);
            if (line.find("web content process died") != std::string_view::npos) (found += line) += '\n';
            from = to + 1;
        }
    }
    return found;
}

// The value of `attribute` in the element of `tag` whose id is `id`; none when there is no such
// element or it has no such attribute.
inline std::optional<std::string> element_attribute(const std::string& text, const std::string& tag,
                                                    const std::string& id, const std::string& attribute) {
    const std::string open = "<" + tag + " ";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::string element = text.substr(at, text.find('>', at) - at);
        if (element.find(" id=\"" + id + "\"") == std::string::npos) continue;
        const auto value = element.find(" " + attribute + "=\"");
        if (value == std::string::npos) return std::nullopt;
        const auto from = value + attribute.size() + 3;
        return element.substr(from, element.find('"', from) - from);
    }
    return std::nullopt;
}

}  // namespace process_test_support
