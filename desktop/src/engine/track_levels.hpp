#pragma once
// Track levels as the editors and the analysis set them: a linear gain (1.0 is 0 dB) shown in dB
// down to -60, and the true-peak ceiling, the largest gain that keeps a file's measured true peak
// at or below -1 dBTP. Pure functions; any thread.
#include <optional>

namespace tolvane::engine {

// The quietest level shown; a gain at or below it is silence.
inline constexpr double silent_level_db = -60.0;

// 20·log10(gain), raised to -60; -60 for a gain of 0 or less, or one that is not a number.
double level_db(double gain) noexcept;
// 10^(db/20); 0 at -60 dB or below. A level that is not a number gives NaN.
double gain_for_db(double db) noexcept;
// Where a volume fader stands for a gain: its square root; 0 for a gain of 0 or less, or NaN.
double fader_position(double gain) noexcept;

// 1.0 without a true peak (an unknown or NaN one counts as none); otherwise 10^(h/20) with
// h = -1 - peak limited to +30 dB, and 0 when h is -60 or lower.
double true_peak_ceiling(std::optional<double> true_peak_dbtp) noexcept;
// `wanted` when the ceiling is not a number or `wanted` is below it, else the ceiling.
double capped_gain(double wanted, double ceiling) noexcept;

}  // namespace tolvane::engine
