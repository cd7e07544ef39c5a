/*
 * Draws one audio track as an SVG waveform with its trims, envelope, markers and playhead, and
 * binds the mouse, wheel and menu handlers around it. The handlers and memos share one
 * EditorLinks, made on the first render and refreshed from the props on later ones. Scroll, zoom
 * and the measured size feed the drawn-scroll memo, then the path memo, and a child component
 * turns that view into path text, so a render of the editor for a drag or a hover leaves the
 * outline as it is. The mounted, resize and mouseenter events start the measurement that supplies
 * the size, and until one has finished the outline stays empty.
 */
#include "ui/components/waveform/waveform_editor.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/analytics/waveform.hpp"
#include "engine/cue_timing.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/playback/track_state.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/waveform/waveform_input.hpp"
#include "ui/components/waveform/waveform_layers.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::waveform {

namespace {

using engine::AudioTrack;
using reactive::svg_el;
using shared_ui::utility::shortest;
namespace step = engine::state::audio_field_step;

// Shared by all editors in the process. Relaxed order is enough because the number stands alone:
// no reader uses it to learn that other data is ready.
std::atomic<std::uint64_t> path_builds{0};

// The track's live playback as the drawing shows it.
struct TrackPlaybackView {
    std::uint64_t started_at = 0;  // wall clock, ms since 1970
    std::uint64_t duration = 0;    // ms
    bool playing = false;
    // Left empty while the track is silent, so a stopped track has nothing here for played_part to
    // use.
    std::optional<Segment> segment;  // fractions of the file, while playing
    friend bool operator==(const TrackPlaybackView&, const TrackPlaybackView&) = default;
};

// Takes the time from the store's own clock service, so playback state is judged by the same clock
// the store hands out.
std::int64_t wall_ms(engine::state::AppStore& store) {
    const auto since_epoch = store.services().wall_clock().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

// The part of the file the live track plays; the whole file when its state is not at hand.
Segment live_segment(engine::state::AppStore* store, const std::string& id) {
    if (!store) return {};
    // Peeks the live table, so the memo calling this does not subscribe to it; the memo runs again
    // through what it reads elsewhere.
    const auto state = engine::playback::live_track_handle(store->peek().live_playback, id, wall_ms(*store));
    // A zero length would make the divisions below meaningless, so it counts as no state at all.
    if (!state || state->length == 0) return {};
    const auto total = static_cast<float>(state->length);
    // An end point of 0 means the end of the file. With length 200000, start 50000 and end 0 this
    // gives 0.25 to 1; with end 150000 it gives 0.25 to 0.75.
    return {static_cast<float>(state->start_point) / total,
            state->end_point == 0 ? 1.0f : static_cast<float>(state->end_point) / total};
}

// Reads the handles cell, so pointing the editor at another track makes the memo run again.
// Without row playback, or once the track is gone, the result is the default view: not playing,
// with zero times.
TrackPlaybackView track_playback(const EditorLinks& links) {
    const TrackHandles handles = links.cells.track_handles.read();
    if (!links.rows || !handles.track.exists()) return {};
    const std::string id = handles.track.peek().id;
    TrackPlaybackView view;
    view.playing = links.rows->is_track_sounding(id);
    const shared_ui::FillAnchor anchor = links.rows->track_fill_anchor(id);
    view.started_at = anchor.start_ms;
    view.duration = anchor.duration_ms;
    if (view.playing) view.segment = live_segment(links.store, id);
    return view;
}

// What the outline of the visible part of the file is drawn from. The peaks are compared by
// record: a new analysis is a new record.
struct PathView {
    // Shared ownership keeps the analysis alive for as long as a view of it is held, even if the
    // track has received a newer one.
    std::shared_ptr<const engine::WaveformPeaks> peaks;
    std::uint64_t width = 0;
    double zoom = 0;
    double scroll = 0;
    float height = 0;
    friend bool operator==(const PathView&, const PathView&) = default;
};

// Reads the peaks, W, Z, S and H only, and stops after the peaks while there are none, so nothing
// but a new analysis or a view change reaches the outline.
PathView path_view_of(const EditorLinks& links, const reactive::Memo<double>& drawn_scroll) {
    const WaveformCells& c = links.cells;
    const TrackHandles handles = c.track_handles.read();
    const auto field = handles.audio.fields().field(&AudioTrack::peaks, step::peaks);
    // Peaks can be absent in three ways, and all are tested below: the field cannot be read, the
    // pointer is null, or the list is empty.
    const std::optional<std::shared_ptr<const engine::WaveformPeaks>> peaks = field.try_read();
    if (!peaks || !*peaks || (*peaks)->peaks.empty()) return {};
    // Takes the drawn scroll, not the raw scroll signal, so the outline uses the same offset as
    // the viewBox around it. The braces evaluate their reads from left to right.
    return PathView{*peaks, c.view_width.read(), links.zoom.read(), drawn_scroll.read(), c.view_height.read()};
}

// Empty until the drawing area has been measured: nothing to draw in no width or no height.
std::string waveform_path_text(const PathView& view) {
    if (!view.peaks || view.width == 0 || view.height == 0) return {};
    // Counted after the early return, so a render with nothing to draw does not raise the number.
    path_builds.fetch_add(1, std::memory_order_relaxed);
    const auto points = engine::analytics::visible_peak_points(view.peaks->peaks, content_width(view.width, view.zoom),
                                                               view.scroll, view.width);
    const auto vertices = engine::analytics::peak_vertices(points, view.height, view.peaks->level);
    return engine::analytics::waveform_path_text(vertices);
}

// Carries the memo itself rather than its value. The editor passes it on without reading it, so
// the subscription to the view belongs to the child.
struct WaveformPathProps {
    std::string id;
    reactive::Memo<PathView> view;
    friend bool operator==(const WaveformPathProps&, const WaveformPathProps&) = default;
};

// The shape, once in the page; a changed view renders this child alone. The text is built here,
// once per render, not in the memo: a wheel step writes the zoom, the scroll and the zoom the
// scroll was kept for one after another, and a memo would build the text for each of them.
reactive::Element waveform_path(const WaveformPathProps& props) {
    return svg_el("path").attr("id", props.id).attr("d", waveform_path_text(props.view.read())).build();
}

// H truncated toward zero, saturating; NaN gives 0.
std::int64_t whole_height(float h) {
    // NaN has to be caught first: both comparisons below are false for it, and casting it to an
    // integer is undefined.
    if (std::isnan(h)) return 0;
    // The limit sits just under 2^63, about 9.223e18, so whatever reaches the cast fits in the
    // result. A height of 139.8 gives 139.
    if (h >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
    if (h <= -9.2e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(h);
}

// The marker whose time label shows: the dragged one, else the hovered one; none while the Ctrl
// readout shows or when its index has left the list.
std::optional<std::size_t> labelled_marker(const WaveformCells& c, std::span<const MarkerEntry> entries,
                                           std::size_t marker_count) {
    if (c.hover_readout.read()) return std::nullopt;
    std::optional<std::size_t> index;
    // While a drag is on, hovering is not consulted: dragging a fade handle across a marker shows
    // no marker label.
    if (const auto drag = c.drag.read()) {
        if (drag->kind == DragHandle::Kind::marker) index = drag->index;
    } else if (const auto hovered = c.hovered_marker.read()) {
        // The hover cell holds a marker's id, while the drag and the result use its index in the
        // track's list, so the id is looked up here.
        for (const MarkerEntry& e : entries) {
            if (e.id == *hovered) {
                index = e.index;
                break;
            }
        }
    }
    // A drag can keep an index after its marker was deleted. With 3 markers, index 3 gives none,
    // which lets the caller index the list without another check.
    if (!index || *index >= marker_count) return std::nullopt;
    return index;
}

// Adapts a plain function to an event handler. The handler holds its own share of the links, so
// they stay alive as long as it does.
reactive::EventHandler bound(const Links& links, void (*f)(const EditorLinks&, reactive::Event&)) {
    return [links, f](reactive::Event& event) { f(*links, event); };
}

}  // namespace

std::uint64_t waveform_path_build_count() noexcept { return path_builds.load(std::memory_order_relaxed); }

// Runs its hooks first, then reads the track's fields, builds the layers and nests them: SVG,
// content div, root, and the wrapper that also holds the menu. It must be called during a render,
// since it takes the current scope and contexts.
reactive::Element waveform_editor(const WaveformEditorProps& props) {
    reactive::Scope* scope = &reactive::current_scope();
    // The document is optional, so it is asked for with the try form and a null is kept in the
    // links when there is none.
    const reactive::DocumentHandle* document = reactive::try_use_context<reactive::DocumentHandle>();
    const shared_ui::RowPlaybackHandle& rows = reactive::use_context<shared_ui::RowPlaybackHandle>();
    engine::state::AppStore* store = rows::use_desk_rows_context().store;
    // Runs on the first render and keeps its result. The zoom and scroll signals, the store and
    // the row playback therefore stay those of the first render, while the cue, the seek callback
    // and the track handles are renewed below.
    const auto& links = reactive::use_hook([&] {
        return std::make_shared<EditorLinks>(EditorLinks{
            .cells = WaveformCells(TrackHandles{props.track, props.audio}, props.zoom.peek()),
            .zoom = props.zoom,
            .scroll = props.scroll,
            .cue = props.cue,
            .on_seek = props.on_seek,
            .store = store,
            .rows = rows,
            .document = document ? *document : nullptr,
        });
    });
    EditorLinks& editor = *links;
    editor.cue = props.cue;
    editor.on_seek = props.on_seek;
    const WaveformCells& c = editor.cells;
    // Written on a real change alone, because a write wakes the memos that read this cell. The
    // peek keeps the render from subscribing to a cell it writes itself.
    if (TrackHandles handles{props.track, props.audio}; !(c.track_handles.peek() == handles)) {
        c.track_handles.write(std::move(handles));
    }
    const Links shared = links;

    shared_ui::events::use_key_events(
        [shared](const shared_ui::events::WindowEvent& message) { waveform_window_input(*shared, message); });
    // Works out the offset to draw from the raw scroll, the width and both zooms, so the picture
    // does not have to wait for the effect below to store a corrected scroll.
    const auto& drawn_scroll = reactive::use_memo([shared] {
        const WaveformCells& cells = shared->cells;
        return view_scroll(shared->scroll.read(), cells.view_width.read(), shared->zoom.read(), cells.last_zoom.read());
    });
    const auto& path = reactive::use_memo([shared, drawn_scroll] { return path_view_of(*shared, drawn_scroll); });
    const auto& playback = reactive::use_memo([shared] { return track_playback(*shared); });
    // Stores the corrected scroll and zoom after the fact, as rendering itself must not write
    // them. The effect reads the same cells it writes, so it settles once keep_scroll_in_range
    // returns neither value.
    reactive::use_effect([shared] {
        const WaveformCells& cells = shared->cells;
        const ScrollStore kept = keep_scroll_in_range(shared->scroll.read(), cells.view_width.read(),
                                                      shared->zoom.read(), cells.last_zoom.read());
        if (kept.scroll) shared->scroll.write(*kept.scroll);
        if (kept.last_zoom) cells.last_zoom.write(*kept.last_zoom);
    });

    const auto audio_lens = props.audio.fields();
    // This return has to stay below the hooks: they must run in the same order on each render,
    // whether or not the track still exists.
    if (!audio_lens.exists() || !props.track.exists()) return reactive::placeholder();
    const std::string id = props.track.peek().id;

    const std::uint64_t w = c.view_width.read();
    const float h = c.view_height.read();
    const double zoom = props.zoom.read();
    const double scroll = drawn_scroll.read();
    const double content64 = content_width(w, zoom);
    const auto content = static_cast<float>(content64);
    const TrackPlaybackView live = playback.read();

    // Builds the lens for one field. The member and the step constant passed together must name
    // the same field.
    const auto field = [&](auto member, std::uint32_t index) { return audio_lens.field(member, index); };
    const std::optional<engine::SourceInfo> source = field(&AudioTrack::sourceinfo, step::sourceinfo).read();
    // Stays empty without source info. The envelope layer is given the empty value itself, while
    // the trims and markers get a length of 0.
    std::optional<float> length_s;
    if (source) length_s = seconds_f32(engine::audio_frames_duration(source->frames, source->samplerate));
    const TrackTimes times{field(&AudioTrack::start, step::start).read(), field(&AudioTrack::end, step::end).read(),
                           field(&AudioTrack::fadein, step::fadein).read(),
                           field(&AudioTrack::fadeout, step::fadeout).read()};
    const std::optional<EditPoints> points = edit_points(times, length_s.value_or(0), content, h);
    std::optional<TrimmedRange> trimmed;
    if (points) trimmed = TrimmedRange{points->start_x, points->end_x};
    // The clip, the playhead and the fill width all come from this one value, so they agree on
    // where the played part lies.
    const PlayedPart part = played_part(live.segment, trimmed, content);
    const std::int32_t left = drawing_left(scroll);

    reactive::VNode envelope = field(&AudioTrack::envelope, step::envelope)
                                   .with([&](const std::vector<engine::EnvelopePoint>& envelope_points) {
                                       return envelope_layer(envelope_points, length_s, content, h, shared);
                                   });
    // Placeholders stand in until the callback below replaces them; the label is replaced only
    // when a marker is to be labelled.
    reactive::VNode markers = reactive::placeholder();
    reactive::VNode marker_label = reactive::placeholder();
    std::uint32_t menu_marker_id = 0;
    const std::optional<std::size_t> menu_marker = c.menu_marker.read();
    field(&AudioTrack::markers, step::markers).with([&](const std::vector<engine::TrackMarker>& list) {
        const std::vector<MarkerEntry> entries = marker_display_list(list, length_s.value_or(0), content);
        markers = markers_layer(entries, h, shared);
        if (const auto index = labelled_marker(c, entries, list.size())) {
            for (const MarkerEntry& e : entries) {
                // Entries are searched by their stored list index, since a place in the display
                // list need not equal a place in the track's list.
                if (e.index != *index) continue;
                if (!editor.rows) break;
                const auto lines = hover_readout_lines(props.cue.peek(), id, times.start, list[*index].position,
                                                       *editor.rows);
                marker_label = marker_time_label(e.x, lines, left, w);
                break;
            }
        }
        // The menu keeps a marker index that may outlive the marker, so it is checked against the
        // list before use; otherwise the id stays 0.
        if (menu_marker && *menu_marker < list.size()) menu_marker_id = static_cast<std::uint32_t>(list[*menu_marker].id);
    });

    // The use elements and the clip refer to these ids by name, so they have to be unique in the
    // page; the track id sees to that.
    const std::string clip_id = "wfclip-" + id;
    const std::string path_id = "wfpath-" + id;
    const auto width_px = engine::analytics::to_unsigned_saturating(content64);
    // Adds 7 px on both sides, so handles and labels at the edges have room. With a width of 800,
    // a scroll of 1000.6 and a height of 140 the viewBox is "993 0 814 140", and one unit stays
    // one pixel.
    const double drawing_width = static_cast<double>(w) + 14;

    // The SVG is as wide as the view, not the content: it sticks to the left edge while the
    // viewBox origin follows the scroll. Later children paint over earlier ones, so the order here
    // is the stacking order. The one path is used twice, the second time in the playing colour and
    // clipped to the played part.
    auto svg = svg_el("svg")
                   .static_attr("style", "position: sticky; left: 0;")
                   .static_attr("height", "100%")
                   .static_attr("preserveAspectRatio", "none")
                   .static_attr("overflow", "visible")
                   .attr("width", shortest(drawing_width))
                   .attr("viewBox", fmt::format("{} 0 {} {}", shortest(std::trunc(scroll) - 7), shortest(drawing_width),
                                                whole_height(h)))
                   .child(svg_el("defs")
                              .child(played_clip(clip_id, part, h))
                              .child(reactive::component(waveform_path, WaveformPathProps{path_id, path})))
                   .child(svg_el("use")
                              .static_attr("fill", "var(--waveform-color)")
                              .static_attr("stroke", "none")
                              .attr("href", "#" + path_id))
                   .child(svg_el("use")
                              .static_attr("fill", "var(--playing-color)")
                              .static_attr("stroke", "none")
                              .attr("href", "#" + path_id)
                              .attr("clip-path", fmt::format("url(#{})", clip_id)))
                   .child(trims_layer(points, content, h, shared))
                   .child(std::move(envelope))
                   .child(std::move(markers))
                   .child(live.playing ? playhead(part, h) : reactive::placeholder())
                   .child(hover_label(c.hover_readout.read(), left, w, h))
                   .child(std::move(marker_label))
                   .child(drag_level_label(c.drag_label.read()));

    // The task is spawned on the component's scope, which is captured as a raw pointer, so these
    // handlers must not outlive the component.
    const auto measure = [scope, shared](reactive::Event&) { scope->spawn(measure_view(shared->cells)); };
    auto content_element =
        reactive::el("div")
            .static_attr("class", "waveform-content")
            .on("wheel", bound(shared, content_wheel))
            .on("mounted",
                [scope, shared](reactive::Event& e) {
                    // The element is stored before the measurement starts, because measure_view is
                    // given nothing but the cells.
                    if (const auto* mounted = e.data<reactive::MountedData>()) {
                        shared->cells.content_element.write(mounted->element);
                    }
                    scope->spawn(measure_view(shared->cells));
                })
            .on("resize", measure)
            .on("mouseenter", measure)
            .on("mousemove", bound(shared, content_mouse_move))
            .on("mouseleave", [shared](reactive::Event&) { content_mouse_leave(*shared); })
            .on("contextmenu", bound(shared, open_context_menu))
            .on("mousedown", bound(shared, content_mouse_down))
            .child(reactive::el("div")
                       .attr("style", fmt::format("width: {0}px; min-width: {0}px; height: 100%; position: relative;",
                                                  width_px))
                       .child(std::move(svg)))
            .child(props.children);

    // While playing, the style leaves --fill out, so a render does not reset the fill the page is
    // moving; once stopped it is set to 0 and the data attributes are emptied. Browsers send
    // pointerdown before mousedown, so root_pointer_down runs ahead of content_mouse_down for the
    // same press.
    auto root = reactive::el("div")
                    .cls(root_class(live.playing, c.drag.read().has_value(), c.modifier_mode.read()))
                    .attr("style", fmt::format("height: {}px; {}", shortest(props.height), live.playing ? "" : "--fill: 0"))
                    .attr("data-started-at", live.playing ? std::to_string(live.started_at) : std::string())
                    .attr("data-duration", live.playing ? std::to_string(live.duration) : std::string())
                    // The played part's width, so the page moves the fill a pixel at a time.
                    .attr("data-fill-width", live.playing ? shortest(part.width) : std::string())
                    .attr("id", "wf-scroll-" + id)
                    .on("pointerdown", bound(shared, root_pointer_down))
                    .child(std::move(content_element))
                    .child(scrollbar(w, zoom, scroll, shared));

    // The wrapper makes no box of its own. It lets the menu be a sibling of the root, so presses
    // in the menu do not bubble to the root's pointerdown handler.
    return reactive::el("div")
        .static_attr("style", "display: contents;")
        .child(std::move(root))
        .child(waveform_menu(menu_marker.has_value(), menu_marker_id, c.menu_point.read().has_value(), shared))
        .build();
}

}  // namespace tolvane::ui::components::waveform
