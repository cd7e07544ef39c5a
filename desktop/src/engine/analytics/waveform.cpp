#include "engine/analytics/waveform.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolvane::engine::analytics {

namespace {

std::uint64_t plus_one(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

// The largest of 0 and the levels; a NaN never wins and never replaces the largest so far. Eight
// running maxima side by side, so a column of hundreds of levels is not one long chain of compares
// (and the eight become one vector compare); the result is the same.
float largest(std::span<const float> levels) {
    constexpr std::size_t lanes = 8;
    float best[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= levels.size(); i += lanes)
        for (std::size_t k = 0; k < lanes; ++k) best[k] = levels[i + k] > best[k] ? levels[i + k] : best[k];
    for (; i < levels.size(); ++i) best[0] = levels[i] > best[0] ? levels[i] : best[0];
    float result = 0;
    for (float b : best) result = b > result ? b : result;
    return result;
}

// `v` with exactly one decimal, rounded to the nearest tenth with an exact tie to the even digit,
// "-" when its sign is set: what "{:.1f}" writes. Ten times a float is exact in a double (24 bits
// of mantissa times four), so rounding that product to an integer rounds the float itself.
void put_tenths(std::string& out, float v) {
    const double tenths = static_cast<double>(v) * 10.0;
    if (!(std::fabs(tenths) < 1e15)) {
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
        out.append(buffer, written.ptr);
        return;
    }
    if (std::signbit(v)) out += '-';
    auto whole = static_cast<std::uint64_t>(std::fabs(std::nearbyint(tenths)));
    const char last = static_cast<char>('0' + whole % 10);
    whole /= 10;
    char digits[20];
    char* at = digits + sizeof digits;
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    out.append(at, digits + sizeof digits);
    out += '.';
    out += last;
}

void put_pair(std::string& out, float x, float y) {
    put_tenths(out, x);
    out += ',';
    put_tenths(out, y);
}

void put_curve(std::string& out, float control_x, float control_y, float end_x, float end_y) {
    out += " Q ";
    put_pair(out, control_x, control_y);
    out += ' ';
    put_pair(out, end_x, end_y);
}

}  // namespace

std::uint64_t to_unsigned_saturating(double v) {
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::vector<PeakPoint> visible_peak_points(std::span<const float> peaks, double content_width, double scroll,
                                           std::uint64_t view_width) {
    std::vector<PeakPoint> points;
    const std::uint64_t c0 = to_unsigned_saturating(std::floor(scroll));
    const std::uint64_t c1 = std::min(to_unsigned_saturating(std::ceil(scroll + static_cast<double>(view_width))),
                                      to_unsigned_saturating(content_width));
    const std::uint64_t n = peaks.size();
    if (c1 <= c0 || n == 0) return points;
    const double m = static_cast<double>(n) / content_width;

    if (m < 1) {
        // One point per level, with one more beyond each end so the outline enters and leaves the
        // drawing with its slope.
        std::uint64_t i0 = to_unsigned_saturating(static_cast<double>(c0) * m);
        if (i0 > 0) --i0;
        const std::uint64_t i1 = std::min(plus_one(to_unsigned_saturating(std::ceil(static_cast<double>(c1) * m))), n);
        if (i0 >= i1) return points;
        points.reserve(i1 - i0);
        for (std::uint64_t i = i0; i < i1; ++i)
            points.push_back(
                PeakPoint{static_cast<float>((static_cast<double>(i) + 0.5) / m), peaks[static_cast<std::size_t>(i)]});
        return points;
    }

    points.reserve(c1 - c0);
    for (std::uint64_t c = c0; c < c1; ++c) {
        const std::uint64_t lo = std::min(to_unsigned_saturating(static_cast<double>(c) * m), n - 1);
        std::uint64_t hi = to_unsigned_saturating(static_cast<double>(c + 1) * m);
        hi = hi <= lo ? lo + 1 : std::min(hi, n);
        const float value = largest(peaks.subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
        points.push_back(PeakPoint{static_cast<float>(c) + 0.5f, value});
    }
    return points;
}

std::vector<PeakVertex> peak_vertices(std::span<const PeakPoint> points, float height, float level) {
    const float half = height * 0.5f;
    // A NaN level gives a NaN scale, and so the thinnest outline.
    const float scale = level / std::max(level, 0.01f);
    std::vector<PeakVertex> vertices;
    vertices.reserve(points.size());
    for (const PeakPoint& p : points) {
        float a = p.value * scale * half * 0.85f;
        if (!(a >= 0.5f)) a = 0.5f;
        vertices.push_back(PeakVertex{p.x, half - a, a + half});
    }
    return vertices;
}

std::string waveform_path_text(std::span<const PeakVertex> v) {
    std::string out;
    if (v.empty()) return out;
    out.reserve(v.size() * 64);
    const std::size_t n = v.size();
    out += "M ";
    put_pair(out, v[0].x, v[0].top);
    for (std::size_t k = 1; k < n; ++k)
        put_curve(out, v[k - 1].x, v[k - 1].top, (v[k - 1].x + v[k].x) * 0.5f, (v[k - 1].top + v[k].top) * 0.5f);
    out += " L ";
    put_pair(out, v[n - 1].x, v[n - 1].top);
    out += " L ";
    put_pair(out, v[n - 1].x, v[n - 1].bottom);
    for (std::size_t k = n - 1; k >= 1; --k)
        put_curve(out, v[k].x, v[k].bottom, (v[k - 1].x + v[k].x) * 0.5f, (v[k - 1].bottom + v[k].bottom) * 0.5f);
    out += " L ";
    put_pair(out, v[0].x, v[0].bottom);
    out += " Z";
    return out;
}

}  // namespace tolvane::engine::analytics
