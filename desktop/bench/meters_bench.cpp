// One meter tick: peaks taken from 8 devices of 16 channels, ballistics, clip events.
#include <benchmark/benchmark.h>

#include <bit>

#include "engine/playback/meters.hpp"

namespace bench_meters_bench {

namespace {

namespace playback = tolvane::engine::playback;

// Each timed pass writes new peaks into the shared meters, moves them through `take` into the
// plain `devices` arrays, then ticks the ballistics on those, so the refill's cost is part of the
// result.
void BM_MeterTick8Devices16Channels(benchmark::State& state) {
    std::vector<std::shared_ptr<playback::PeakMeters>> meters;
    std::vector<std::string> labels;
    std::vector<playback::DevicePeaks> devices;
    for (int d = 0; d < 8; ++d) {
        meters.push_back(std::make_shared<playback::PeakMeters>(16));
        labels.push_back("Device " + std::to_string(d));
        devices.push_back({"wasapi:device" + std::to_string(d), std::vector<float>(16)});
    }
    playback::MeterBallistics ballistics;
    // Simulated time: the ballistics see 50 ms between ticks however fast the loop runs.
    runtime::TimePoint now{std::chrono::hours(1)};
    ballistics.start(now);
    std::vector<playback::ClipEvent> clips;
    float value = 0.01f;
    for (auto _ : state) {
        for (auto& m : meters) {
            // The slots hold a float's bits as an integer; a numeric conversion would store 0 for
            // 0.01.
            for (std::size_t i = 0; i < 16; ++i) (*m)[i].store(std::bit_cast<std::uint32_t>(value));
        }
        // Climbs 10% a pass from 0.01 to about 0.97 in 48 steps, then restarts, staying below 1.0.
        value = value > 0.9f ? 0.01f : value * 1.1f;
        for (std::size_t d = 0; d < devices.size(); ++d) {
            for (std::size_t i = 0; i < 16; ++i) devices[d].peaks[i] = meters[d]->take(i);
        }
        now += std::chrono::milliseconds(50);
        // Emptied each pass so events can't pile up across iterations; the vector's capacity is
        // kept.
        clips.clear();
        auto views = ballistics.tick(devices, labels, now, false, clips);
        benchmark::DoNotOptimize(views);
    }
}
BENCHMARK(BM_MeterTick8Devices16Channels)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_meters_bench
