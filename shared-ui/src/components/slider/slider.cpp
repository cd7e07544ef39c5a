/*
 * Renders a range input inside a touch area and runs two drags over it: a mouse moves the native
 * input, whose input events carry the value, while the touch area's handlers turn touches into
 * values from a measured track. Both paths write the same two signals, the local copy of the value
 * and the dragging flag, and report through `on_change`. Measurements arrive asynchronously, so
 * they live in a TouchState that is kept across renders and shared with the tasks.
 */
#include "components/slider/slider.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "runtime/task.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {

namespace slider_geometry {

double ceiling(const SliderProps& props) { return props.limit ? std::fmin(*props.limit, props.max) : props.max; }

// With min 0, max 1 and a limit of 0.75, a shown value of 0.9 is cut to 0.75 and fills 75%.
double fill(const SliderProps& props, double shown) {
    double percent = (std::fmin(shown, ceiling(props)) - props.min) / (props.max - props.min) * 100;
    // Equal ends leave no scale to fill (0/0); the style text must never carry NaN.
    return std::isfinite(percent) ? percent : 0.0;
}

// The thumb stays inside the track at both ends, so its centre travels only `width - thumb`
// pixels: on a track of 222 with a thumb of 22 it runs from 11 to 211, and is at 111 for a fill of
// 50.
double thumb_centre(double width, double fill, double thumb) { return thumb / 2 + (width - thumb) * fill / 100; }

double value_at(const SliderProps& props, double x, double grab_offset, double track_left, double track_width,
                double thumb) {
    // The inverse of thumb_centre: on a track at 100, 222 wide with a thumb of 22, a touch at 220
    // held 9 off the centre gives (220 - 9 - 100 - 11) / 200 = 0.5. The floor of 1 keeps the
    // divisor positive when the track is no wider than the thumb.
    double t = (x - grab_offset - track_left - thumb / 2) / std::max(track_width - thumb, 1.0);
    t = std::clamp(t, 0.0, 1.0);
    return std::fmin(props.min + (props.max - props.min) * t, ceiling(props));
}

}  // namespace slider_geometry

namespace {

namespace geometry = slider_geometry;
using ElementHandle = std::shared_ptr<reactive::MountedElement>;

// A mouse press this far beside the thumb centre (pixels) still takes the thumb.
constexpr double thumb_grab_reach = 14;
// A touch this far beyond the thumb's edge (pixels) still starts a drag.
constexpr double touch_grab_reach = 30 - geometry::thumb_width / 2;
// Takes the focus from whichever range input has it; a focused one would go on answering the arrow
// keys.
constexpr const char* blur_range_script =
    "if (document.activeElement && document.activeElement.type === 'range') document.activeElement.blur();";

// What the handlers and tasks of one slider share; none of it is shown.
struct TouchState {
    ElementHandle touch_area;
    // True from press to release, whether or not a drag started; a start still waiting for its
    // measurements reads it to learn that the finger has gone.
    bool touch_active = false;
    double track_left = 0;
    // Stays 0 until the first measurement arrives; a failed one leaves the earlier geometry in
    // place.
    double track_width = 0;
    double grab_offset = 0;
    double thumb_width = geometry::thumb_width;  // as the page drew it when the touch began
};

// The thumb's width as the page's style sheets give it (wider on a touch screen); none when the
// page does not say.
constexpr const char* thumb_width_script =
    "return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--slider-thumb-width')) || null;";

runtime::Task<double> page_thumb_width() {
    auto reply = co_await reactive::eval(thumb_width_script)->join();
    const std::optional<double> width = reply ? utility::read_decimal(*reply) : std::nullopt;
    // A failed script, an unreadable reply and a width that is not positive all fall back to the
    // mouse thumb's width.
    co_return width && *width > 0 ? *width : geometry::thumb_width;
}

// Takes a rectangle of the touch area into the track geometry; false when none arrived.
runtime::Task<bool> measure(std::shared_ptr<TouchState> state) {
    ElementHandle area = state->touch_area;
    if (!area) co_return false;
    auto rect = co_await area->client_rect();
    if (!rect) co_return false;
    state->track_left = rect->x;
    state->track_width = rect->width;
    co_return true;
}

runtime::Task<void> measure_slider(std::shared_ptr<TouchState> state) { (void)co_await measure(std::move(state)); }

// A touch drag starts only once a fresh measurement shows the press near the thumb, and keeps
// the finger's offset from the thumb centre so the thumb does not jump under it.
runtime::Task<void> start_touch_drag(std::shared_ptr<TouchState> state, double x, double fill, double value,
                                     reactive::Signal<double> local_value, reactive::Signal<bool> dragging) {
    if (!co_await measure(state)) co_return;
    const double thumb = co_await page_thumb_width();
    // Checked after both waits, because the touch may have ended during either: a quick tap then
    // starts no drag that nothing would end.
    if (state->track_width <= 0 || !state->touch_active) co_return;
    state->thumb_width = thumb;
    // With the track at 100, 222 wide, fill 50 and a thumb of 22, the centre is at 211: a press at
    // 220 keeps an offset of 9, and one at 245 is 34 away, beyond the reach of 30.
    double grab = x - (state->track_left + geometry::thumb_centre(state->track_width, fill, thumb));
    if (std::abs(grab) > thumb / 2 + touch_grab_reach) co_return;
    state->grab_offset = grab;
    // The copy is set before the flag, so that a drag begins at the owner's value and not where
    // the last one ended.
    local_value.write(value);
    dragging.write(true);
}

// Null for a mouse, whose events bubble up from the range input that already handles them.
const reactive::PointerData* touch_or_pen(const reactive::Event& event) {
    const auto* pointer = event.data<reactive::PointerData>();
    if (pointer == nullptr || pointer->pointer_type == "mouse") return nullptr;
    return pointer;
}


}  // namespace

reactive::Element default_slider(const SliderProps& props) {
    auto local_value = reactive::use_signal(props.value);
    auto dragging = reactive::use_signal(false);
    std::shared_ptr<TouchState> state = reactive::use_hook([] { return std::make_shared<TouchState>(); });

    const bool is_dragging = dragging.read();
    const double shown = is_dragging ? local_value.read() : props.value;
    const double fill = geometry::fill(props, shown);

    auto end_drag = [dragging](reactive::Event&) { dragging.set_if_different(false); };
    auto end_drag_and_blur = [dragging](reactive::Event&) {
        dragging.set_if_different(false);
        (void)reactive::eval(blur_range_script);
    };
    auto end_touch = [state, dragging](reactive::Event& event) {
        if (!touch_or_pen(event)) return;
        state->touch_active = false;
        dragging.set_if_different(false);
    };

    auto input = reactive::el("input")
                     .cls(fmt::format("slider {}", is_dragging ? "dragging" : ""))
                     .attr("type", "range")
                     .attr("min", utility::shortest(props.min))
                     .attr("max", utility::shortest(props.max))
                     .attr("step", "any")
                     .attr("value", utility::shortest(shown))
                     .attr("style", fmt::format("--slider-fill: {:.1f}%", fill))
                     .on("pointerdown",
                         [state, local_value, dragging, value = props.value, fill](reactive::Event& event) {
                             const auto* pointer = event.data<reactive::PointerData>();
                             if (pointer == nullptr) return;
                             // The touch area would start a drag of its own.
                             if (pointer->pointer_type == "pen") event.stop_propagation();
                             // Until the track is measured, a press anywhere is let through. On a
                             // track of 222 at fill 50 the centre is at 111, so presses from 97 to
                             // 125 take the thumb.
                             if (state->track_width > 0 &&
                                 std::abs(pointer->offset_x - geometry::thumb_centre(state->track_width, fill)) >
                                     thumb_grab_reach) {
                                 // A press on the track away from the thumb moves nothing.
                                 event.prevent_default();
                                 return;
                             }
                             local_value.write(value);
                             dragging.write(true);
                         })
                     .on("pointerup", end_drag_and_blur)
                     .on("pointercancel", end_drag)
                     .on("lostpointercapture", end_drag)
                     .on("change", end_drag_and_blur)
                     .on("input", [props, local_value](reactive::Event& event) {
                         const auto* form = event.data<reactive::FormData>();
                         if (form == nullptr) return;
                         std::optional<double> parsed = utility::read_decimal(form->value);
                         if (!parsed) return;
                         // The native input runs to `max`, so the ceiling is applied here: with a
                         // limit of 0.75, a thumb pulled to 0.9 reports 0.75.
                         double v = std::fmin(*parsed, geometry::ceiling(props));
                         local_value.write(v);
                         props.on_change(v);
                     });

    return reactive::el("div")
        .static_attr("class", "slider-touch fill")
        .on("mounted",
            [state](reactive::Event& event) {
                if (const auto* mounted = event.data<reactive::MountedData>()) state->touch_area = mounted->element;
                reactive::spawn(measure_slider(state));
            })
        .on("resize", [state](reactive::Event&) { reactive::spawn(measure_slider(state)); })
        .on("pointerdown",
            [state, local_value, dragging, value = props.value, fill](reactive::Event& event) {
                const auto* pointer = touch_or_pen(event);
                if (pointer == nullptr) return;
                // Set before the task is spawned, which gives up when it finds the flag cleared.
                state->touch_active = true;
                reactive::spawn(start_touch_drag(state, pointer->client_x, fill, value, local_value, dragging));
            })
        .on("pointermove",
            [state, local_value, dragging, props](reactive::Event& event) {
                const auto* pointer = touch_or_pen(event);
                // Moves made before the press is accepted as a drag are dropped.
                if (pointer == nullptr || !state->touch_active || !dragging.peek()) return;
                // A resize in mid-drag may have measured a width of 0, from which value_at would
                // jump to an end of the scale.
                if (state->track_width <= 0) return;
                double v = geometry::value_at(props, pointer->client_x, state->grab_offset, state->track_left,
                                              state->track_width, state->thumb_width);
                local_value.write(v);
                props.on_change(v);
            })
        .on("pointerup", end_touch)
        .on("pointercancel", end_touch)
        .child(std::move(input));
}

}  // namespace shared_ui::components
