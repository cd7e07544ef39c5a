#pragma once
// The fade shapes shared by audio tracks, go tracks, crossfades and the stop fade-out.
#include <cmath>
#include <cstdint>

namespace tolvane::engine {

// Stored by name ("EqualPower", ...) in settings and by index (0..3) where the formats say so.
enum class FadeCurve : std::uint8_t { EqualPower = 0, Linear = 1, Exponential = 2, SCurve = 3 };

// Gain factor at fade position x (0 = silent end, 1 = full level); x is clamped to [0, 1].
inline double fade_curve_gain(FadeCurve curve, double x) noexcept {
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    switch (curve) {
        case FadeCurve::EqualPower: return std::sqrt(x);
        case FadeCurve::Linear: return x;
        case FadeCurve::Exponential: return (std::pow(0.001, 1.0 - x) - 0.001) / 0.999;
        case FadeCurve::SCurve: return x * x * (3.0 - 2.0 * x);
    }
    return x;
}

}  // namespace tolvane::engine
