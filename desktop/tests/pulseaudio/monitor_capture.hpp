#pragma once
// What the private sound server's monitor sources give back, for the tests that play to a null
// sink: a recording with parec, and the level and pitch of a steady tone in it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace playback_test {

// `frames` stereo 32-bit float frames at 48 kHz from `source` (a monitor), recorded with parec;
// fewer when parec delivered less.
inline std::vector<float> capture_monitor(const std::string& source, std::size_t frames) {
    const std::string command = "parec --device=" + source + " --format=float32le --rate=48000 --channels=2 --latency-msec=20";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::vector<float> samples(frames * 2);
    samples.resize(std::fread(samples.data(), sizeof(float), samples.size(), pipe));
    ::pclose(pipe);
    return samples;
}

// A steady tone on the left channel of frames [from, to) of a recording. A bursty start or a busy
// machine can leave short gaps in the capture, so level and pitch are medians: of the RMS over
// 10 ms windows (480 frames from `from`) and of the periods between rising zero crossings.
struct ToneMeasure {
    double rms = 0;               // median window RMS
    double period = 0;            // median period, in frames
    std::size_t periods = 0;      // how many periods were measured
};

inline ToneMeasure measure_tone(const std::vector<float>& captured, std::size_t from, std::size_t to) {
    std::vector<double> window_rms;
    std::vector<std::size_t> periods;
    std::size_t last_rise = 0;
    double sum_squares = 0.0;
    for (std::size_t f = from; f < to; ++f) {
        const float left = captured[2 * f];
        sum_squares += static_cast<double>(left) * left;
        if ((f - from) % 480 == 479) {
            window_rms.push_back(std::sqrt(sum_squares / 480.0));
            sum_squares = 0.0;
        }
        if (captured[2 * (f - 1)] < 0.0f && left >= 0.0f) {
            if (last_rise != 0) periods.push_back(f - last_rise);
            last_rise = f;
        }
    }
    const auto median = [](auto values) {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    ToneMeasure measured;
    measured.periods = periods.size();
    if (!window_rms.empty()) measured.rms = median(window_rms);
    if (!periods.empty()) measured.period = static_cast<double>(median(periods));
    return measured;
}

}  // namespace playback_test
