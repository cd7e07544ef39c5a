#pragma once
// The edited track of the waveform benches, so that the drag and the page benchmarks measure the
// same drawing: a three-hour stereo file at 48 kHz analysed into 506,250 levels, 60 s fades, 21
// envelope points and 12 markers spread over the file. Each bench adds what only it needs (a file
// on disk, an output, a trim) and wraps it in its own track.
//
// Also the store the benches build over their show, made where g++ 12 does not warn.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/state/global_store.hpp"
#include "engine/tracks/audio_track.hpp"
#include "random_peaks.hpp"

namespace bench_desk {

constexpr std::uint32_t three_hour_rate = 48000;
constexpr std::uint64_t three_hours_frames = 3ull * 3600 * three_hour_rate;
constexpr std::uint64_t three_hour_frames_per_peak = 1024;
constexpr std::size_t three_hour_peak_count = three_hours_frames / three_hour_frames_per_peak;  // 506,250
constexpr std::size_t three_hour_envelope_points = 21;

// The three-hour audio, read from `path`.
inline tolvane::engine::AudioTrack three_hour_audio(std::string path) {
    using core::Duration;
    tolvane::engine::AudioTrack audio;
    audio.path = std::move(path);
    tolvane::engine::SourceInfo info;
    info.channels = 2;
    info.samplerate = three_hour_rate;
    info.frames = three_hours_frames;
    audio.sourceinfo = info;
    audio.peaks = random_peaks(three_hour_peak_count, three_hour_frames_per_peak, three_hour_rate);
    audio.fadein = Duration::from_secs(60);
    audio.fadeout = Duration::from_secs(60);
    for (std::size_t i = 0; i < three_hour_envelope_points; ++i) {
        // 500 s apart from 100 s on, alternating between 0 and -6 dB.
        audio.envelope.push_back({100.0f + 500.0f * static_cast<float>(i), i % 2 == 0 ? 0.0f : -6.0f});
    }
    for (std::uint32_t i = 0; i < 12; ++i) {
        audio.markers.push_back({static_cast<std::int32_t>(i + 1), Duration::from_secs(400 + 800 * i)});
    }
    return audio;
}

// Never inlined: g++ 12 reports a false "maybe uninitialized" in the record's temporary otherwise.
[[gnu::noinline]] inline std::unique_ptr<tolvane::engine::state::AppStore> make_store(
    tolvane::engine::state::GlobalStore initial, tolvane::engine::state::Services services) {
    return std::make_unique<tolvane::engine::state::AppStore>(std::move(initial), std::move(services));
}

}  // namespace bench_desk
