#pragma once
// The EQ graph's numbers, apart from any component: the axes (log frequency from 20 Hz to
// 20 kHz across the width, linear gain from +18 dB at the top to -18 dB at the bottom), the
// response curves drawn from the mixer's own filter design, the grid, the strip's frequency step,
// and the edit rules every change of a band goes through (normalisation, new bands, type and
// slope changes, the wheel, the drag threshold). Pure functions; UI thread or any other.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/eq.hpp"

namespace tolvane::ui::components::eq_editor {

using engine::Band;
using engine::BandType;
using engine::CutKind;
using engine::Equalizer;

inline constexpr float ln_1000 = 6.9077554f;
inline constexpr float graph_gain_db = 18.0f;   // the gain axis runs from -18 to +18 dB
inline constexpr std::size_t max_click_bands = 8;  // clicking the graph adds bands up to this many
inline constexpr std::uint8_t fallback_slope = 12;
inline constexpr double drag_threshold_px = 3.0;
inline constexpr double wheel_slope_step_px = 60.0;

// x of a frequency on a graph W wide (not clamped: outside 20 Hz..20 kHz it leaves the graph).
float freq_x(float freq, float width);
// y of a gain on a graph H high, clamped to the +-18 dB edges.
float gain_y(float gain, float height);
// The frequency under x (clamped to the edges; 20 Hz while the graph has no width).
float freq_at(double x, float width);
// The gain under y, clamped to +-18 dB.
float gain_at(double y, float height);

// Attribute numbers: the shortest text that reads back as the same float, never an exponent.
std::string attr_number(float value);

struct ResponsePaths {
    std::string curve;               // the whole equaliser
    std::vector<std::string> bands;  // each band alone, in band order
    friend bool operator==(const ResponsePaths&, const ResponsePaths&) = default;
};

// The path of a chain's summed response: 161 points across the width at 48 kHz, "M"/"L" with
// one decimal ("M0.0 150.0L5.0 150.0..." for a flat chain on 800 x 300).
std::string response_path(const engine::EqChain& chain, float width, float height);
// The summed curve is what plays (build_eq_chain: nothing while bypassed, only the first enabled
// bands the design takes); each band's curve shows that band whatever its switch. Empty texts
// while the graph has no size.
ResponsePaths response_paths(const Equalizer& eq, float width, float height);

struct GridLabel {
    float value;       // Hz or dB
    std::string_view text;
};
inline constexpr std::array<GridLabel, 10> frequency_grid{{{20, "20"},
                                                           {50, "50"},
                                                           {100, "100"},
                                                           {200, "200"},
                                                           {500, "500"},
                                                           {1000, "1k"},
                                                           {2000, "2k"},
                                                           {5000, "5k"},
                                                           {10000, "10k"},
                                                           {20000, "20k"}}};
inline constexpr std::array<GridLabel, 5> gain_grid{{{-12, "-12"}, {-6, "-6"}, {0, "+0"}, {6, "+6"}, {12, "+12"}}};

// The frequency stepper's step: 5 % of the frequency, at least 1, rounded half away from zero.
double frequency_step(float freq);

// Type groups.
bool wheel_changes_q(BandType type);      // Peak, LowShelf, HighShelf, Notch
bool wheel_steps_slope(BandType type);    // LowCut, HighCut, Tilt
bool gainless(BandType type);             // LowCut, HighCut, Notch: handles on 0 dB, drags keep gain
bool shows_gain(BandType type);           // Peak, LowShelf, HighShelf, Tilt
bool shows_cut(BandType type);            // LowCut, HighCut

// The slopes a band may hold: 12 and 24 for a Linkwitz-Riley cut, 6/12/18/24 for everything else
// (Tilt too, whatever its cut).
std::span<const std::uint8_t> allowed_slopes(const Band& band);

// Before every emission: freq 20..20000, gain +-24, q 0.1..10, a slope outside the allowed list
// becomes 12. A value that is not a number takes the new-band default (1000 Hz, 0 dB, Q 1), so
// no NaN reaches the show, the project file or the drawing.
Band normalised(Band band);
Equalizer normalised(Equalizer eq);

// A band added by a click: Peak, Q 1, slope 12, enabled, Butterworth.
Band new_band(float freq, float gain);
// Type change: shelves get Q 0.707, Peak and Notch Q 1, cuts and Tilt keep their Q.
Band with_type(Band band, BandType type);

std::optional<BandType> band_type_from(std::string_view text);
std::string_view band_type_text(BandType type);
std::optional<CutKind> cut_from(std::string_view text);
std::string_view cut_text(CutKind cut);
// An unsigned decimal 0..255 with an optional leading "+".
std::optional<std::uint8_t> slope_from(std::string_view text);

// A wheel delta in pixels: pixel deltas as given, lines x 20, pages x 100.
double wheel_pixels(double delta_y, std::int64_t delta_mode);

struct WheelOutcome {
    std::optional<Band> band;  // none: nothing to emit
    double accum = 0;          // the wheel travel kept for the next turn
};
// A wheel turn of d pixels (positive down) on a band: Q types scale q by 1.02^(-d/4); slope types
// collect travel until 60 px and then step one slope up (wheel up) or down.
WheelOutcome wheel_band(const Band& band, double d, double accum);

// Whether a move from the press point has left the 3 px square.
bool drag_passes(std::pair<double, double> start, double page_x, double page_y);

}  // namespace tolvane::ui::components::eq_editor
