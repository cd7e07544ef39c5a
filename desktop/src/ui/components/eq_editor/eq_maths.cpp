/*
 * Holds the editor's calculations, free of signals and events. One group maps between pixels and
 * values, with frequency logarithmic from 20 Hz to 20 kHz across the width and gain linear around
 * the middle. Another samples the filters' response at fixed points and writes it as SVG path
 * text. The rest are the rules for bands: which type uses which control, how values are brought
 * into range, how option text is read, and what a wheel turn or a small drag does.
 */
#include "ui/components/eq_editor/eq_maths.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "engine/auto_names.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::eq_editor {

namespace {

constexpr float design_rate = 48000.0f;  // the curves show the design at one fixed rate
// 161 points make 160 equal steps, so at a width of 800 the samples lie 5 pixels apart.
constexpr int curve_points = 161;
constexpr std::array<std::uint8_t, 4> full_slopes{6, 12, 18, 24};
constexpr std::array<std::uint8_t, 2> lr_slopes{12, 24};

// The curve's sample points: x and the cosines and sines of w and 2w at its frequency, the same
// for every curve of one graph width.
struct CurvePoint {
    double x, c1, s1, c2, s2;
};

// Needs a width above zero, as x is divided by it. Point 80 is the middle: 20 * 1000^0.5, about
// 632 Hz.
std::array<CurvePoint, curve_points> curve_points_for(float width) {
    std::array<CurvePoint, curve_points> points{};
    const double w = width;
    for (int i = 0; i < curve_points; ++i) {
        const double x = w * i / (curve_points - 1);
        const double f = 20.0 * std::pow(1000.0, std::min(1.0, x / w));
        const double omega = 2 * std::numbers::pi * f / design_rate;
        points[static_cast<std::size_t>(i)] = {x, std::cos(omega), std::sin(omega), std::cos(2 * omega),
                                               std::sin(2 * omega)};
    }
    return points;
}

// The level of a chain at one point, in dB: the sections' floored power ratios multiplied, so one
// logarithm serves them all.
double chain_db(const engine::EqChain& chain, const CurvePoint& p) {
    // An empty chain leaves the ratio at 1 and gives 0 dB.
    double ratio = 1;
    for (std::uint32_t i = 0; i < chain.count; ++i) {
        const engine::EqSection& s = chain.sections[i];
        // Real and imaginary parts of the numerator, then the denominator, on the unit circle,
        // with the leading denominator coefficient taken as 1. The sign of the imaginary parts is
        // left out because they are only squared.
        const double nr = s.b0 + s.b1 * p.c1 + s.b2 * p.c2, ni = s.b1 * p.s1 + s.b2 * p.s2;
        const double dr = 1 + s.a1 * p.c1 + s.a2 * p.c2, di = s.a1 * p.s1 + s.a2 * p.s2;
        const double n = nr * nr + ni * ni, d = dr * dr + di * di;
        // The inner floor avoids a division by zero, the outer one a logarithm of zero at the
        // bottom of a notch; a single section thus ends at -200 dB.
        ratio *= std::max(n / std::max(d, 1e-20), 1e-20);
    }
    // The factor is 10 and not 20, because the ratio is already one of squared magnitudes.
    return 10 * std::log10(ratio);
}

// One decimal, as printf's "%.1f" writes it. Curve coordinates lie inside the graph: for those the
// tenths are rounded once (ties to even) and written as digits, far quicker than a general
// conversion; anything else takes the general one.
void append_one_decimal(std::string& out, double value) {
    char buffer[32];
    if (value >= 0 && value < 1e9) {
        // 12.34 becomes 123 tenths and is written "12.3"; 0.25 is a tie and goes to the even 2,
        // "0.2". NaN and negative values fail the range test above and never reach the unsigned
        // cast.
        const auto tenths = static_cast<std::uint64_t>(std::nearbyint(value * 10));
        auto end = std::to_chars(buffer, buffer + sizeof buffer, tenths / 10).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + tenths % 10);
        out.append(buffer, end);
        return;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    out.append(buffer, end);
}

std::string curve_path(const engine::EqChain& chain, const std::array<CurvePoint, curve_points>& points, float height) {
    std::string path;
    // Nearly 16 characters a point; a point such as "L1000.0 123.4" takes 13, so the string
    // normally does not grow while being filled.
    path.reserve(2560);
    for (const CurvePoint& p : points) {
        path += path.empty() ? 'M' : 'L';
        append_one_decimal(path, p.x);
        path += ' ';
        // gain_y clamps, so a level outside the graph's range runs along its edge.
        append_one_decimal(path, gain_y(static_cast<float>(chain_db(chain, p)), height));
    }
    return path;
}

// NaN needs its own test, since std::clamp would hand it back unchanged.
float clamp_or(float value, float low, float high, float otherwise) {
    return std::isnan(value) ? otherwise : std::clamp(value, low, high);
}

}  // namespace

// Gives 0 at 20 Hz and the full width at 20 kHz; freq_at is the inverse.
float freq_x(float freq, float width) { return width * std::log(freq / 20.0f) / ln_1000; }

// SVG's y grows downwards, so a boost lies above the middle: at height 300, 0 dB is at 150 and
// graph_gain_db at 0.
float gain_y(float gain, float height) {
    const float half = height / 2;
    return half - std::clamp(gain, -graph_gain_db, graph_gain_db) / graph_gain_db * half;
}

// Written as a negated comparison so that a NaN width is caught as well. Positions outside the
// graph stop at 20 Hz or 20 kHz, which lets a drag leave the element.
float freq_at(double x, float width) {
    if (!(width > 0)) return 20.0f;
    const double t = std::clamp(x / width, 0.0, 1.0);
    return static_cast<float>(20.0 * std::pow(1000.0, t));
}

float gain_at(double y, float height) {
    const double half = height / 2.0;
    if (!(half > 0)) return 0.0f;
    // A position never yields more than 18 dB either way, although normalised accepts bands up to
    // 24 dB.
    return static_cast<float>(std::clamp((half - y) / half * graph_gain_db, -18.0, 18.0));
}

std::string attr_number(float value) { return shared_ui::utility::shortest(value); }

std::string response_path(const engine::EqChain& chain, float width, float height) {
    return curve_path(chain, curve_points_for(width), height);
}

ResponsePaths response_paths(const Equalizer& eq, float width, float height) {
    ResponsePaths paths;
    if (!(width > 0) || !(height > 0)) {
        // One empty path per band, so the list still matches the band indices before the first
        // measurement.
        paths.bands.assign(eq.band.size(), std::string());
        return paths;
    }
    const auto points = curve_points_for(width);
    paths.curve = curve_path(engine::build_eq_chain(eq, design_rate), points, height);
    paths.bands.reserve(eq.band.size());
    for (const Band& band : eq.band) {
        // A fresh chain for each band, so its curve shows that band alone; the sample points are
        // shared by all curves.
        engine::EqChain alone;
        engine::band_biquads(band, design_rate, alone);
        paths.bands.push_back(curve_path(alone, points, height));
    }
    return paths;
}

// Five per cent of the frequency in whole hertz, at least 1: 1000 Hz steps by 50, 20 Hz by 1.
double frequency_step(float freq) { return std::round(std::max(0.05 * static_cast<double>(freq), 1.0)); }

bool wheel_changes_q(BandType type) {
    return type == BandType::Peak || type == BandType::LowShelf || type == BandType::HighShelf ||
           type == BandType::Notch;
}
// No type is in both this list and wheel_changes_q, so the wheel has one meaning per band.
bool wheel_steps_slope(BandType type) {
    return type == BandType::LowCut || type == BandType::HighCut || type == BandType::Tilt;
}
bool gainless(BandType type) { return type == BandType::LowCut || type == BandType::HighCut || type == BandType::Notch; }
// The counterpart of gainless across the seven types; a new type needs a place in both.
bool shows_gain(BandType type) {
    return type == BandType::Peak || type == BandType::LowShelf || type == BandType::HighShelf || type == BandType::Tilt;
}
bool shows_cut(BandType type) { return type == BandType::LowCut || type == BandType::HighCut; }

std::span<const std::uint8_t> allowed_slopes(const Band& band) {
    // Linkwitz-Riley filters come in multiples of 12 dB per octave, and the list offers 12 and 24.
    // A tilt ignores the cut kind, which may be left over from an earlier type.
    if (band.cut == CutKind::LinkwitzRiley && band.type != BandType::Tilt) return lr_slopes;
    return full_slopes;
}

// Brings a band into range before it reaches the owner; NaN turns into a default instead of a
// limit. A slope of 18 on a Linkwitz-Riley cut is not in its list and becomes fallback_slope.
Band normalised(Band band) {
    band.freq = clamp_or(band.freq, 20.0f, 20000.0f, 1000.0f);
    band.gain = clamp_or(band.gain, -24.0f, 24.0f, 0.0f);
    band.q = clamp_or(band.q, 0.1f, 10.0f, 1.0f);
    const auto slopes = allowed_slopes(band);
    if (std::find(slopes.begin(), slopes.end(), band.slope) == slopes.end()) band.slope = fallback_slope;
    return band;
}

Equalizer normalised(Equalizer eq) {
    for (Band& band : eq.band) band = normalised(band);
    return eq;
}

Band new_band(float freq, float gain) {
    Band band;
    band.type = BandType::Peak;
    band.freq = freq;
    band.gain = gain;
    band.q = 1.0f;
    band.slope = fallback_slope;
    band.enabled = true;
    band.cut = CutKind::Butterworth;
    return band;
}

// Only shelves, peaks and notches get a starting Q; 0.707 is about 1/sqrt(2), the Butterworth
// value. Cuts and tilts keep the old one. The slope may not suit the new type until normalised has
// run.
Band with_type(Band band, BandType type) {
    band.type = type;
    if (type == BandType::LowShelf || type == BandType::HighShelf) band.q = 0.707f;
    if (type == BandType::Peak || type == BandType::Notch) band.q = 1.0f;
    return band;
}

namespace {
// band_type_from searches this list, so a type left out could be shown but not read back.
constexpr std::array<BandType, 7> all_types{BandType::Peak,    BandType::LowShelf, BandType::HighShelf, BandType::LowCut,
                                            BandType::HighCut, BandType::Notch,    BandType::Tilt};
}

std::optional<BandType> band_type_from(std::string_view text) {
    for (BandType type : all_types) {
        if (engine::eq_band_type_label(type) == text) return type;
    }
    return std::nullopt;
}

std::string_view band_type_text(BandType type) { return engine::eq_band_type_label(type); }

std::optional<CutKind> cut_from(std::string_view text) {
    if (text == "Butterworth") return CutKind::Butterworth;
    if (text == "LinkwitzRiley") return CutKind::LinkwitzRiley;
    return std::nullopt;
}

// Must return the very words cut_from accepts, or a choice would not survive the round trip.
std::string_view cut_text(CutKind cut) { return cut == CutKind::LinkwitzRiley ? "LinkwitzRiley" : "Butterworth"; }

std::optional<std::uint8_t> slope_from(std::string_view text) {
    // std::from_chars does not accept a plus sign, so one is removed here; a second sign is
    // refused below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits a byte: "+12" gives 12, while "12x" and "256" give
    // none. Whether the slope suits the band is left to normalised.
    if (error != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The DOM's delta modes: 1 counts lines, 2 counts pages, and anything else is taken as pixels.
double wheel_pixels(double delta_y, std::int64_t delta_mode) {
    if (delta_mode == 1) return delta_y * 20;
    if (delta_mode == 2) return delta_y * 100;
    return delta_y;
}

WheelOutcome wheel_band(const Band& band, double d, double accum) {
    if (wheel_changes_q(band.type)) {
        Band next = band;
        // Exponential, so equal turns change Q by equal factors: d = 100 takes 1.0 to about 0.61,
        // and d = -100 takes it to about 1.64.
        next.q = static_cast<float>(std::clamp(band.q * std::pow(1.02, -0.25 * d), 0.1, 10.0));
        return {next, accum};
    }
    if (!wheel_steps_slope(band.type)) return {std::nullopt, accum};
    const double s = d + accum;
    // Too little travel for a step: the sum is returned for the next call, and opposite turns
    // cancel out.
    if (std::fabs(s) < wheel_slope_step_px) return {std::nullopt, s};
    const auto slopes = band.type == BandType::Tilt ? std::span<const std::uint8_t>(full_slopes) : allowed_slopes(band);
    const auto at = std::find(slopes.begin(), slopes.end(), band.slope);
    // A slope missing from the list counts as the first entry.
    const std::ptrdiff_t j = at == slopes.end() ? 0 : at - slopes.begin();
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(slopes.size()) - 1;
    // Negative travel goes to the next steeper slope, positive to the next gentler one, stopping
    // at the ends. One call moves one entry at most, and the rest of the travel is dropped with
    // the reset to zero.
    const std::ptrdiff_t next_index = s < 0 ? std::min(j + 1, last) : std::max<std::ptrdiff_t>(j - 1, 0);
    Band next = band;
    next.slope = slopes[static_cast<std::size_t>(next_index)];
    return {next, 0.0};
}

bool drag_passes(std::pair<double, double> start, double page_x, double page_y) {
    // Reaching the threshold on one axis is enough; the drag is held back only while both
    // distances are below it.
    return !(std::fabs(page_x - start.first) < drag_threshold_px && std::fabs(page_y - start.second) < drag_threshold_px);
}

}  // namespace tolvane::ui::components::eq_editor
