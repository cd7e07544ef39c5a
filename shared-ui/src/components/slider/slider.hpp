#pragma once
// The horizontal fader of both user interfaces: a native range input inside a touch area. The
// owner's value is the truth; each new value during a drag is reported through `on_change` and
// the owner passes it back. During a drag the slider shows its own copy, so the thumb and the
// fill follow the pointer at once. A mouse drags the range input; touch and pen pointers are
// handled by the touch area with its own geometry. An optional ceiling (`limit`) stops the value
// short of the right end while the scale still runs to `max`.
#include <optional>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

// Compared in field order: numbers numerically (a NaN is never equal), the handler by identity.
struct SliderProps {
    double value = 0;
    double min = 0;
    double max = 1;
    std::optional<double> limit;  // ceiling of reported values and of the fill; none: `max`
    reactive::Callback<double> on_change;
    friend bool operator==(const SliderProps&, const SliderProps&) = default;
};

reactive::Element default_slider(const SliderProps& props);

// The geometry the slider's handlers share, for a render's props.
namespace slider_geometry {

// Width of the range input's thumb in pixels under a mouse (slider.css, --slider-thumb-width); a
// touch screen's thumb is wider, and a touch drag reads its width from the page.
inline constexpr double thumb_width = 22;

// `limit` no higher than `max` (when `max` is NaN, `limit` itself); `max` without a limit.
double ceiling(const SliderProps& props);
// Percentage of the track filled for the value `shown`, stopped at the ceiling. A scale without
// a width (`min` equal to `max`) or any other input without a finite result fills nothing.
double fill(const SliderProps& props, double shown);
// Distance of the thumb centre from the track's left edge for a track `width` pixels wide and a
// thumb `thumb` pixels wide.
double thumb_centre(double width, double fill, double thumb = thumb_width);
// The value under a touch at viewport x, for a drag that keeps `grab_offset` from the thumb
// centre, on a track at `track_left` `track_width` pixels wide; within min..ceiling.
double value_at(const SliderProps& props, double x, double grab_offset, double track_left, double track_width,
                double thumb = thumb_width);

}  // namespace slider_geometry

}  // namespace shared_ui::components
