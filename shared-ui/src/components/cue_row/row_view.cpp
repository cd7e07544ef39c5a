#include "components/cue_row/row_view.hpp"

#include <iterator>

#include <fmt/format.h>

namespace shared_ui::components {

WavePoints wave_polygon_points(std::span<const float> peaks) {
    WavePoints result;
    result.count = peaks.size();
    if (peaks.empty()) return result;
    result.points.reserve(peaks.size() * 24);
    auto out = std::back_inserter(result.points);
    // A single-precision multiply and a separate add (two roundings, never fused), so the three
    // decimals come out the same on every build.
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const float scaled = -0.7f * peaks[i];
        fmt::format_to(out, "{},{:.3f} ", i, 1.0f + scaled);
    }
    fmt::format_to(out, "{},1 ", peaks.size());
    for (std::size_t i = peaks.size(); i-- > 0;) {
        const float scaled = 0.7f * peaks[i];
        fmt::format_to(out, "{},{:.3f} ", i, 1.0f + scaled);
    }
    return result;
}

}  // namespace shared_ui::components
