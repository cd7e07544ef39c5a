/*
 * Builds the SVG and div nodes of the drawing from numbers worked out beforehand and ties presses
 * on them to the handlers of waveform_input. Label boxes, trim marks and the thumb come from
 * waveform_scene, the envelope's coordinates from envelope_screen_points and envelope_segments.
 * Order inside a group matters throughout, because a later SVG shape paints over an earlier one
 * and is the one a press hits. A part with nothing to draw becomes a placeholder. No state is kept
 * here: handlers reach it through the shared links or through a cell copied out of them.
 */
#include "ui/components/waveform/waveform_layers.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/context_menu/context_menu.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/components/waveform/waveform_input.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::waveform {

namespace {

using reactive::svg_el;
using shared_ui::utility::shortest;

// Besides the shadings and fades, this colours the wide boundary lines and the outlines of
// envelope points and marker heads, so a change shows in all of them.
constexpr const char* trim_fill = "var(--waveform-trim)";

// Kept apart from the double version so that a float is not promoted to double before it is handed
// to shortest.
std::string num(float v) { return shortest(v); }
std::string num(double v) { return shortest(v); }
// Needed beside the other two: with just float and double to choose from, a call with an integer
// would be ambiguous.
std::string num(std::int32_t v) { return std::to_string(v); }

// Characters, not bytes: a label's box is sized by what it shows.
std::size_t char_count(std::string_view text) {
    // Skips UTF-8 continuation bytes, whose top two bits are 10. For "é", stored as C3 A9, C3 is
    // counted and A9 is not, giving 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t longest_line(std::span<const std::string> lines) {
    // With no lines at all this stays 0, which label_width turns into a box of padding alone, 12
    // px wide.
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, char_count(line));
    return longest;
}

reactive::VNode group(std::vector<reactive::VNode> children) { return svg_el("g").children(std::move(children)).build(); }

// x is the middle of the text and y its baseline. Callers put the baseline 13 px under the top of
// the line's 18 px box.
reactive::VNode label_text(std::int32_t x, std::int32_t y, std::string text) {
    return svg_el("text")
        .attr("x", num(x))
        .attr("y", num(y))
        .attr("text-anchor", "middle")
        .attr("fill", "var(--text-color-light)")
        .attr("font-size", "11")
        .attr("font-family", "inherit")
        .text(std::move(text))
        .build();
}

// x is the left edge here, while label_text takes the centre, so callers need both numbers for one
// label.
reactive::VNode label_box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return svg_el("rect")
        .attr("x", num(x))
        .attr("y", num(y))
        .attr("width", num(width))
        .attr("height", num(height))
        .attr("rx", "3")
        .attr("fill", "var(--hover-color)")
        .build();
}

// f is called as f(const EditorLinks&, Event&); a lambda or a plain function such as
// press_scrollbar_thumb will do.
template <class F>
reactive::EventHandler handler(const Links& links, F f) {
    // The closure holds its own copy of the shared pointer, so the EditorLinks live as long as any
    // node's handler does. The pointer is dereferenced unchecked and must not be null.
    return [links, f = std::move(f)](reactive::Event& event) { f(*links, event); };
}

// `name` tells the four handles apart for anything that looks for one on the page.
reactive::VNode grab_handle(const char* name, float x, float y, reactive::EventHandler on_press) {
    // The listener sits on the group, so a press on either circle bubbles to it. With half of its
    // 2 px stroke outside the radius, the handle reaches 6 px from its centre; centred 6.5 px from
    // an edge, it stays within a 13 px strip.
    return svg_el("g")
        .attr("data-handle", name)
        .attr("style", "cursor: ew-resize;")
        .on("mousedown", std::move(on_press))
        .child(svg_el("circle").attr("cx", num(x)).attr("cy", num(y)).attr("r", "5").attr("fill", "transparent"))
        .child(svg_el("circle")
                   .attr("cx", num(x))
                   .attr("cy", num(y))
                   .attr("r", "5")
                   .attr("fill", "var(--background-color-light)")
                   .attr("stroke", "var(--selected-color)")
                   .attr("stroke-width", "2"))
        .build();
}

// A boundary line: a wide line in the trim colour under a thin one in the marker colour.
void boundary_line(std::vector<reactive::VNode>& out, float x, float y1, float y2) {
    // Both strokes share one geometry and differ in colour and width alone.
    const auto line = [&](const char* stroke, const char* width) {
        return svg_el("line")
            .attr("x1", num(x))
            .attr("y1", num(y1))
            .attr("x2", num(x))
            .attr("y2", num(y2))
            .attr("stroke", stroke)
            .attr("stroke-width", width)
            .build();
    };
    // The wide line has to go in first; the thin one then covers its middle and leaves 1 px of
    // trim colour on either side.
    out.push_back(line(trim_fill, "3"));
    out.push_back(line("var(--waveform-marker)", "1"));
}

}  // namespace

// Relies on the order edit_points establishes, and on the points having been made for this same
// content_width: end_x is then at most content_width, so the end shading's width cannot be
// negative.
reactive::VNode trims_layer(const std::optional<EditPoints>& points, float content_width, float height,
                            const Links& links) {
    if (!points) return reactive::placeholder();
    const EditPoints& p = *points;
    const TrimMarks marks = trim_marks(p, content_width);
    const float c = content_width;
    const float h = height;
    const auto shading = [&](bool shown, float x, float width) {
        // A hidden part still fills its slot, so the layer has the same number of children in the
        // same order whichever marks are shown.
        if (!shown) return reactive::placeholder();
        return svg_el("rect")
            .attr("x", num(x))
            .attr("y", "0")
            .attr("width", num(width))
            .attr("height", num(h))
            .attr("fill", trim_fill)
            .build();
    };
    // Corners are (x1, 0), (x2, 0) and (x3, height), so x3 chooses the side that runs the full
    // height. A fade-in from 100 to 150 passes 100, 150, 100: full height at 100, tapering to
    // nothing at 150. The fade-out passes its end as x3 and mirrors this.
    const auto triangle = [&](bool shown, float x1, float x2, float x3) {
        if (!shown) return reactive::placeholder();
        return svg_el("polygon")
            .attr("fill", trim_fill)
            .attr("points", fmt::format("{},0 {},0 {},{}", num(x1), num(x2), num(x3), num(h)))
            .build();
    };
    std::vector<reactive::VNode> lines;
    // Trim lines stop 13 px above the bottom and fade lines start 13 px below the top, which
    // leaves room for their handles: start and end sit at the bottom, the fades at the top.
    if (marks.start) boundary_line(lines, p.start_x, 0, h - 13);
    if (marks.end) boundary_line(lines, p.end_x, 0, h - 13);
    if (marks.fade_in) boundary_line(lines, p.fade_in_end_x, 13, h);
    if (marks.fade_out) boundary_line(lines, p.fade_out_start_x, 13, h);
    // The handle kind is captured by value, because the handler runs long after this function has
    // returned.
    const auto press = [&](TrimHandle which) {
        return handler(links, [which](const EditorLinks& l, reactive::Event& e) { press_trim_handle(l, e, which); });
    };
    // Handles come last so that shadings and lines cannot take their presses. They are drawn
    // whatever the marks say: an untrimmed track has no shading or line, yet its handles must be
    // there to start a trim. Start and fade-in may then share an x, but lie at opposite edges.
    return group({
        shading(marks.start, 0, p.start_x),
        shading(marks.end, p.end_x, c - p.end_x),
        triangle(marks.fade_in, p.start_x, p.fade_in_end_x, p.start_x),
        triangle(marks.fade_out, p.fade_out_start_x, p.end_x, p.end_x),
        group(std::move(lines)),
        group({
            grab_handle("start", p.start_x, h - 6.5f, press(TrimHandle::start)),
            grab_handle("end", p.end_x, h - 6.5f, press(TrimHandle::end)),
            grab_handle("fade-in", p.fade_in_end_x, 6.5f, press(TrimHandle::fade_in)),
            grab_handle("fade-out", p.fade_out_start_x, 6.5f, press(TrimHandle::fade_out)),
        }),
    });
}

reactive::VNode envelope_layer(std::span<const engine::EnvelopePoint> points, std::optional<float> file_length_s,
                               float content_width, float height, const Links& links) {
    // Without a height or a file length there is no scale to place points on, so the whole layer
    // is left out, the 0 dB line included.
    if (height == 0 || !file_length_s || *file_length_s == 0) return reactive::placeholder();
    const std::vector<ScreenPoint> screen = envelope_screen_points(points, *file_length_s, content_width, height);
    const double c = content_width;
    std::vector<reactive::VNode> layer;
    // Runs 7 px past both ends of the content, matching the margin that drawing_left and the
    // drawing's width allow for.
    layer.push_back(svg_el("line")
                        .attr("x1", num(-7.0))
                        .attr("y1", num(height / 2))
                        .attr("x2", num(c + 7.0))
                        .attr("y2", num(height / 2))
                        .attr("stroke", "var(--selected-color)")
                        .attr("stroke-width", "1")
                        .attr("stroke-dasharray", "4 4")
                        .attr("opacity", "0.3")
                        .build());
    // The placeholder keeps the polyline's slot, so the grab lines and handles stay third and
    // fourth in the layer.
    if (screen.empty()) {
        layer.push_back(reactive::placeholder());
    } else {
        layer.push_back(svg_el("polyline")
                            .attr("fill", "none")
                            .attr("stroke", "var(--selected-color)")
                            .attr("stroke-width", "1.5")
                            .attr("opacity", "0.85")
                            .attr("points", envelope_polyline(screen, content_width))
                            .build());
    }
    std::vector<reactive::VNode> grabs;
    // Asked for even when there are no points; envelope_segments decides what can be grabbed then.
    // A transparent stroke, unlike "none", still receives presses, which gives the 1.5 px line a
    // 10 px target. The handler copies the segment, since the list it comes from is gone after the
    // loop.
    for (const EnvelopeSegment& segment : envelope_segments(screen, content_width, height)) {
        grabs.push_back(svg_el("line")
                            .attr("x1", num(segment.x1))
                            .attr("y1", num(segment.y1))
                            .attr("x2", num(segment.x2))
                            .attr("y2", num(segment.y2))
                            .attr("stroke", "transparent")
                            .attr("stroke-width", "10")
                            .attr("style", "cursor: ns-resize;")
                            .on("mousedown", handler(links, [segment](const EditorLinks& l, reactive::Event& e) {
                                    press_segment(l, e, segment);
                                }))
                            .build());
    }
    // Goes in before the point handles: where a segment meets a point, the press must reach the
    // point.
    layer.push_back(group(std::move(grabs)));
    std::vector<reactive::VNode> handles;
    // The loop position is handed on as the envelope point's index, so screen has to hold one
    // entry per point in the track's order. Dropping or sorting entries before this loop would
    // make a drag move the wrong point.
    for (std::size_t i = 0; i < screen.size(); ++i) {
        handles.push_back(
            svg_el("circle")
                .attr("cx", num(screen[i].x))
                .attr("cy", num(screen[i].y))
                .attr("r", "5")
                .attr("fill", "var(--selected-color)")
                .attr("stroke", trim_fill)
                .attr("stroke-width", "2")
                .attr("style", "cursor: move;")
                .on("mousedown",
                    handler(links, [i](const EditorLinks& l, reactive::Event& e) { press_envelope_point(l, e, i); }))
                .on("contextmenu",
                    handler(links, [i](const EditorLinks& l, reactive::Event& e) { open_point_context_menu(l, e, i); }))
                .build());
    }
    layer.push_back(group(std::move(handles)));
    return group(std::move(layer));
}

// Two numbers identify a marker here: press and menu handlers get its index in the list, while the
// key, the hover cell and the name tag use its id.
reactive::VNode markers_layer(std::span<const MarkerEntry> markers, float height, const Links& links) {
    if (markers.empty()) return reactive::placeholder();
    std::vector<reactive::VNode> groups;
    for (const MarkerEntry& m : markers) {
        // Copied out of the entry because the handlers outlive the span.
        const float x = m.x;
        const std::size_t index = m.index;
        const std::uint32_t id = m.id;
        const WaveformCells& cells = links->cells;
        // Keyed by id because indexes shift when an earlier marker goes. For x = 100 the line is
        // at 100, the transparent grab strip covers 97 to 104 and the name tag 109 to 133 with its
        // text centred on 121. Enter and leave belong to the group, so moving between the line and
        // the head does not clear the hovered marker.
        groups.push_back(
            svg_el("g")
                .key(fmt::format("marker-{}", id))
                .attr("style", "cursor: ew-resize;")
                .on("mousedown",
                    handler(links, [index](const EditorLinks& l, reactive::Event& e) { press_marker(l, e, index); }))
                .on("mouseenter", [hovered = cells.hovered_marker, id](reactive::Event&) { hovered.write(id); })
                .on("mouseleave", [hovered = cells.hovered_marker](reactive::Event&) { hovered.write(std::nullopt); })
                .on("contextmenu", handler(links, [index](const EditorLinks& l, reactive::Event& e) {
                        open_marker_context_menu(l, e, index);
                    }))
                .child(svg_el("line")
                           .attr("x1", num(x))
                           .attr("y1", "0")
                           .attr("x2", num(x))
                           .attr("y2", num(height))
                           .attr("stroke", "var(--selected-color)")
                           .attr("stroke-width", "1")
                           .attr("opacity", "0.7"))
                .child(svg_el("rect")
                           .attr("x", num(x - 3))
                           .attr("y", "0")
                           .attr("width", "7")
                           .attr("height", num(height))
                           .attr("fill", "transparent"))
                .child(svg_el("circle")
                           .attr("cx", num(x))
                           .attr("cy", "6.5")
                           .attr("r", "5")
                           .attr("fill", "var(--waveform-marker)")
                           .attr("stroke", trim_fill)
                           .attr("stroke-width", "2"))
                .child(svg_el("rect")
                           .attr("x", num(x + 9))
                           .attr("y", "0")
                           .attr("width", "24")
                           .attr("height", "18")
                           .attr("rx", "3")
                           .attr("fill", "var(--hover-color)"))
                .child(svg_el("text")
                           .attr("x", num(x + 21))
                           .attr("y", "13")
                           .attr("text-anchor", "middle")
                           .attr("fill", "var(--text-color-light)")
                           .attr("font-size", "11")
                           .attr("font-family", "inherit")
                           .text(fmt::format("m{}", id)))
                .build());
    }
    return group(std::move(groups));
}

// The clip's width is the --fill fraction of the part: for a part at 50, 400 px wide, a fill of
// 0.25 opens it from 50 to 150. With --fill unset it is 0 wide and shows nothing. A url(#id)
// reference looks the clip up by id, so clip_id must be unique on the page.
reactive::VNode played_clip(const std::string& clip_id, const PlayedPart& part, float height) {
    return svg_el("clipPath")
        .attr("id", clip_id)
        .child(svg_el("rect")
                   .attr("x", num(part.x))
                   .attr("y", "0")
                   .attr("height", num(height))
                   .attr("data-fill-part", "")
                   .attr("style", fmt::format("width: calc(var(--fill, 0) * {}px);", num(part.width))))
        .build();
}

// Uses the same formula as the clip, less 1 px to centre the 2 px bar on the edge: 50 + 0.25 * 400
// - 1 = 149, so it covers 149 to 151. Vertically it leaves 5 % of the height free at top and
// bottom.
reactive::VNode playhead(const PlayedPart& part, float height) {
    return svg_el("rect")
        .attr("y", num(height * 0.05f))
        .attr("width", "2")
        .attr("height", num(height * 0.9f))
        .attr("fill", "var(--playing-color)")
        .attr("data-fill-part", "")
        .attr("style", fmt::format("x: calc({}px + var(--fill, 0) * {}px - 1px);", num(part.x), num(part.width)))
        .build();
}

reactive::VNode hover_label(const std::optional<HoverReadout>& readout, std::int32_t left, std::uint64_t view_width,
                            float height) {
    if (!readout) return reactive::placeholder();
    // The box may be moved to stay in view while line_x stays at the pointer, so line and box need
    // not be centred on each other.
    const HoverBox box = hover_box(readout->x, readout->lines.size(), longest_line(readout->lines), left, view_width);
    auto g = svg_el("g");
    g.child(svg_el("line")
                .attr("x1", num(box.line_x))
                .attr("y1", "0")
                .attr("x2", num(box.line_x))
                .attr("y2", num(height))
                .attr("stroke", "var(--selected-color)")
                .attr("stroke-width", "1")
                .attr("opacity", "0.7"));
    g.child(label_box(box.box_x, 4, box.width, box.height));
    // Baselines fall at 17, 35, 53 and so on, one per 18 px of the box that starts at 4.
    for (std::size_t i = 0; i < readout->lines.size(); ++i) {
        g.child(label_text(box.centre, 17 + 18 * static_cast<std::int32_t>(i), readout->lines[i]));
    }
    return g.build();
}

reactive::VNode marker_time_label(float marker_x, std::span<const std::string> lines, std::int32_t left,
                                  std::uint64_t view_width) {
    const LabelWidth w = label_width(longest_line(lines));
    const std::int32_t x = marker_label_left(marker_x, w.width, left, view_width);
    // The label must ignore the pointer: lying under it, it would take it from the marker, whose
    // mouseleave clears the hovered marker.
    auto g = svg_el("g").attr("style", "pointer-events: none;");
    // Starts 2 px below the 18 px name tag. The height follows the line count with no minimum,
    // unlike hover_box.
    g.child(label_box(x, 20, w.width, 18 * static_cast<std::int32_t>(lines.size())));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        g.child(label_text(x + w.half, 33 + 18 * static_cast<std::int32_t>(i), lines[i]));
    }
    return g.build();
}

reactive::VNode drag_level_label(const std::optional<DragLabel>& label) {
    if (!label) return reactive::placeholder();
    // drag_box chooses the side of the point, above or below; the box is one 18 px line high to
    // match its offsets.
    const DragBox box = drag_box(label->x, label->y, char_count(label->text));
    return svg_el("g")
        .child(label_box(box.x, box.y, box.width, 18))
        .child(label_text(box.text_x, box.text_y, label->text))
        .build();
}

reactive::VNode scrollbar(std::uint64_t view_width, double zoom, double scroll, const Links& links) {
    // No value means the content fits the view; the track is still built and its handler told so.
    const std::optional<Thumb> thumb = scrollbar_thumb(view_width, zoom, scroll);
    reactive::VNode thumb_node = reactive::placeholder();
    if (thumb) {
        // As a child of the track, the thumb lets a mousedown bubble on to the track's handler
        // unless its own handler stops it.
        thumb_node = reactive::el("div")
                         .cls("wf-scrollbar-thumb")
                         .attr("style", fmt::format("left: {}px; width: {}px;", num(thumb->left), num(thumb->width)))
                         .on("mousedown", handler(links, press_scrollbar_thumb))
                         .build();
    }
    // Fixed when the bar is drawn, so the handler answers for the zoom and view width of that
    // drawing.
    const bool scrollable = thumb.has_value();
    return reactive::el("div")
        .cls("wf-scrollbar-track")
        .attr("style", "margin: 0 7px;")
        .on("mousedown", handler(links, [scrollable](const EditorLinks& l, reactive::Event& e) {
                press_scrollbar_track(l, e, scrollable);
            }))
        .child(std::move(thumb_node))
        .build();
}

reactive::VNode waveform_menu(bool on_marker, std::uint32_t marker_id, bool on_point, const Links& links) {
    namespace sc = shared_ui::components;
    // With display: contents the wrapper makes no box of its own, and the items lay out as if
    // placed directly in the menu.
    auto items = reactive::el("div").attr("style", "display: contents;");
    // Taken by non-const reference so the label can be moved out; the list is a temporary that
    // lasts for the loop.
    for (MenuEntry& entry : menu_entries(on_marker, marker_id, on_point)) {
        items.child(reactive::component(
            sc::context_menu_item,
            sc::ContextMenuItemProps{std::move(entry.label), [links, action = entry.action](reactive::Event&) {
                                         run_menu_action(*links, action);
                                     }}));
    }
    return reactive::component(sc::context_menu, sc::ContextMenuProps{reactive::Element(items.build()),
                                                                      links->cells.menu_position});
}

}  // namespace tolvane::ui::components::waveform
