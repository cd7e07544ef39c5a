// Designing equaliser chains, as the mixer does inside its audio callback.
#include <benchmark/benchmark.h>

#include "engine/eq.hpp"

namespace bench_eq_design {

namespace {

using namespace tolvane::engine;

// Times filter design at 48 kHz at two scales, a whole eight-band equaliser and one lone band,
// with the input settings prepared before the timed loop so that only the design work is measured.
Equalizer full_equalizer() {
    Equalizer eq;
    const BandType types[] = {BandType::LowCut, BandType::LowShelf, BandType::Peak, BandType::Peak,
                              BandType::Notch,  BandType::Tilt,     BandType::HighShelf, BandType::HighCut};
    float freq = 40.0f;
    for (const BandType type : types) {
        Band band;
        band.type = type;
        band.freq = freq;
        band.gain = 4.0f;
        band.slope = 24;
        band.cut = CutKind::LinkwitzRiley;
        eq.band.push_back(band);
        // Spaces the bands by a constant ratio: 40, 88, 193.6 Hz and so on to about 9977 Hz for
        // the eighth, below the 24 kHz Nyquist limit.
        freq *= 2.2f;
    }
    return eq;
}

void BM_BuildEqChain(benchmark::State& state) {
    const Equalizer eq = full_equalizer();
    for (auto _ : state) {
        EqChain chain = build_eq_chain(eq, 48000.0f);
        // Without this the compiler could drop the unused result and the work behind it.
        benchmark::DoNotOptimize(chain);
    }
}
BENCHMARK(BM_BuildEqChain);

void BM_SinglePeakBand(benchmark::State& state) {
    // Only the gain is set below; type and frequency keep Band's defaults.
    Band band;
    band.gain = 6.0f;
    for (auto _ : state) {
        // Constructed anew each pass, so no result carries over; its construction and destruction
        // count in the time.
        EqChain chain;
        band_biquads(band, 48000.0f, chain);
        benchmark::DoNotOptimize(chain);
    }
}
BENCHMARK(BM_SinglePeakBand);

}  // namespace

}  // namespace bench_eq_design
