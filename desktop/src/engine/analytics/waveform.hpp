#pragma once
// The outline of an audio file's waveform as the Edit Cue window draws it: the analysed block
// levels reduced to one point per visible pixel column of the zoomed content (or one point per
// level where the content has more columns than the file has levels), each point made a vertex
// mirrored about the mid-line, and the vertices written as the text of one SVG path of smoothed
// quadratic curves. Only the visible part of the file is read, whatever its length.
//
// Pure functions; x is in CSS pixels of the zoomed content, 0 at the start of the file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvane::engine::analytics {

struct PeakPoint {
    float x = 0;
    float value = 0;  // a level of the analysis, 0..1
    friend bool operator==(const PeakPoint&, const PeakPoint&) = default;
};

struct PeakVertex {
    float x = 0;
    float top = 0;
    float bottom = 0;
    friend bool operator==(const PeakVertex&, const PeakVertex&) = default;
};

// A pixel count from a double: toward zero, 0 for negative values and NaN, the largest value for
// anything above it.
std::uint64_t to_unsigned_saturating(double v);

// The points of the columns from floor(scroll) to ceil(scroll + view_width) (at most the content's
// whole columns) over `peaks` laid across `content_width`; empty when no column or level is there.
// A column covering several levels takes the largest (NaN never wins, never below 0).
std::vector<PeakPoint> visible_peak_points(std::span<const float> peaks, double content_width, double scroll,
                                           std::uint64_t view_width);

// The vertices of a drawing `height` px high: the loudest block of a file whose `level` (the
// loudest block before normalisation) is at least 0.01 reaches 85 % of the half height, quieter
// files are drawn smaller, and no vertex is thinner than 1 px.
std::vector<PeakVertex> peak_vertices(std::span<const PeakPoint> points, float height, float level);

// The SVG path text of the vertices (empty for none): the top edge left to right and the bottom
// edge back, each point the control point of a curve ending halfway to the next, every number
// with one decimal (nearest tenth, ties to even).
std::string waveform_path_text(std::span<const PeakVertex> vertices);

}  // namespace tolvane::engine::analytics
