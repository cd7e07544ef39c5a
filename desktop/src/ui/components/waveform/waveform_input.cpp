/*
 * Turns pointer, wheel and key events of the waveform editor into edits of the track's audio
 * fields and of the view's scroll and zoom. A press handler stores what the drag starts from in
 * the cells and then sets the drag handle; window mousemove messages pass through
 * waveform_window_input to move_drag, which writes the edit at once; mouseup or pointercancel
 * clears the handle. Presses with Ctrl held, and Alt presses on a segment, are left to
 * content_mouse_down, which seeks or adds a point. Cells are read with peek, and sizes come from
 * the last successful measure_view.
 */
#include "ui/components/waveform/waveform_input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "core/log.hpp"
#include "engine/cue_timing.hpp"
#include "reactive/event_data.hpp"
#include "ui/components/waveform/waveform_geometry.hpp"

namespace tolvane::ui::components::waveform {

namespace {

constexpr const char* waveform_input_log_target = "Tolvane::ui::components::waveform";
constexpr std::string_view blur_script = "if (document.activeElement) document.activeElement.blur();";

using Kind = DragHandle::Kind;
using engine::AudioTrack;
namespace step = engine::state::audio_field_step;

// What the edits need of the track now: its fields and its file's length (zero before analysis).
struct TrackNow {
    // Null when the track has no audio fields; the other members then keep their zero values.
    const AudioTrack* audio = nullptr;
    core::Duration length;
    double length_s = 0;
    bool analysed = false;
};

// Audio without a known length is a separate case from no audio: audio is set, analysed stays
// false and both lengths stay zero, so callers that need a time scale have to test analysed as
// well.
TrackNow track_now(const EditorLinks& links) {
    TrackNow now;
    now.audio = current_audio(links);
    if (!now.audio) return now;
    if (auto length = engine::audio_source_length(*now.audio)) {
        now.analysed = true;
        now.length = *length;
        now.length_s = length->as_secs_f64();
    }
    return now;
}

TrackTimes times_of(const AudioTrack& audio) { return {audio.start, audio.end, audio.fadein, audio.fadeout}; }

// Gives a writable lens on one field of the audio. The member and the step index travel together
// and have to name the same field, as in AudioTrack::fadein with step::fadein.
template <class M>
reactive::Lens<M> audio_field(const EditorLinks& links, M AudioTrack::*member, std::uint32_t index) {
    return links.cells.track_handles.peek().audio.fields().field(member, index);
}

// Gives an empty id when the track doesn't exist.
std::string track_id(const EditorLinks& links) {
    const auto& track = links.cells.track_handles.peek().track;
    return track.exists() ? track.peek().id : std::string();
}

// The new envelope, stored, then handed to the playing instance of the track.
void write_envelope(const EditorLinks& links, std::vector<engine::EnvelopePoint> points) {
    // The write has to come first, because push_live_envelope fetches the envelope again from the
    // track and would otherwise send the old one.
    audio_field(links, &AudioTrack::envelope, step::envelope).write(std::move(points));
    push_live_envelope(links);
}

// The press handlers cancel the event's default action, which for a mousedown includes moving the
// focus. The focused element is therefore blurred by script, or a text field would keep the
// keyboard while a handle is dragged.
void blur(const EditorLinks& links) {
    if (links.document) (void)links.document->eval(std::string(blur_script));
}

// One handler can serve both mouse and pointer events this way; an event with neither kind of data
// gives null, which callers treat as no press.
const reactive::PointData* point_of(const reactive::Event& event) {
    if (const auto* mouse = event.data<reactive::MouseData>()) return mouse;
    if (const auto* pointer = event.data<reactive::PointerData>()) return pointer;
    return nullptr;
}

// The press data of a press on a drawn element that starts something: the main button, Ctrl not
// held (a Ctrl+press belongs to the content's seek). Null otherwise.
const reactive::PointData* accepted_press(const EditorLinks& links, const reactive::Event& event) {
    const reactive::PointData* press = point_of(event);
    if (!press || press->trigger_button() != reactive::MouseButton::primary) return nullptr;
    // The Ctrl state comes from the window's key messages through ctrl_held, not from the press
    // itself. Returning null here leaves the event unstopped, so it can go on to
    // content_mouse_down.
    if (links.cells.ctrl_held.peek()) return nullptr;
    return press;
}

void clear_label(const WaveformCells& cells) {
    if (cells.drag_label.peek()) cells.drag_label.write(std::nullopt);
}

// Works from the offset and page x stored at the press, not from the previous move, so rounding
// doesn't build up and the thumb returns to its place when the pointer does.
void move_scrollbar(const EditorLinks& links, double page_x) {
    const WaveformCells& c = links.cells;
    const double w = static_cast<double>(c.view_width.peek());
    const double content = current_content_width(links);
    const double overflow = std::max(content - w, 0.0);
    if (!(overflow > 0)) return;
    // The thumb size has to agree with scrollbar_track_scroll, or a drag and a track press would
    // scale differently. With width 400 at zoom 4 the thumb is 100, the track 300 and the overflow
    // 1200, so 30 px of pointer movement scrolls 120 px.
    const double thumb = std::max(w / content * w, 20.0);
    const double track = w - thumb;
    if (!(track > 0)) return;
    links.scroll.write(std::clamp(c.press_scroll.peek() + (page_x - c.press_x.peek()) / track * overflow, 0.0, overflow));
}

void move_drag(const EditorLinks& links, const DragHandle& drag, double page_x, std::optional<double> page_y) {
    const WaveformCells& c = links.cells;
    // Handled before the track is looked at, since scrolling needs neither audio nor a known
    // length.
    if (drag.kind == Kind::scrollbar) {
        move_scrollbar(links, page_x);
        return;
    }
    const TrackNow now = track_now(links);
    // The other drags turn x into a time within the file, so without a positive length there is
    // nothing to place.
    if (!now.audio || !now.analysed || now.length.is_zero()) return;
    const double content = current_content_width(links);
    // Held within the content, so dragging past either edge of the file stops at its start or end.
    const double cx = content_x(page_x, c.view_left.peek(), links.scroll.peek(), content);
    const TrackTimes times = times_of(*now.audio);
    // Shared by the four trim and fade handles: dragged_trim gets the pointer's place and the
    // track's present times, and its result goes to the one field named by member and index.
    const auto trim = [&](TrimHandle handle, core::Duration AudioTrack::*member, std::uint32_t index) {
        audio_field(links, member, index).write(dragged_trim(handle, cx, content, now.length, times));
    };
    const float height = c.view_height.peek();
    // A move without a page y counts as level with the press, so it changes the horizontal place
    // and not the height.
    const double y = page_y.value_or(c.press_y.peek());
    switch (drag.kind) {
        case Kind::start: trim(TrimHandle::start, &AudioTrack::start, step::start); return;
        case Kind::end: trim(TrimHandle::end, &AudioTrack::end, step::end); return;
        case Kind::fade_in: trim(TrimHandle::fade_in, &AudioTrack::fadein, step::fadein); return;
        case Kind::fade_out: trim(TrimHandle::fade_out, &AudioTrack::fadeout, step::fadeout); return;
        case Kind::marker: {
            // The index was stored at the press and the list may have become shorter since, so it
            // is checked again on each move.
            if (drag.index >= now.audio->markers.size()) return;
            audio_field(links, &AudioTrack::markers, step::markers)
                .at(drag.index)
                .field(&engine::TrackMarker::position, 1)
                .write(time_at(cx, content, now.length_s));
            return;
        }
        case Kind::automation_point: {
            // The level and y of the press go in along with the present y, so the vertical change
            // is measured from where the drag began.
            auto move = moved_envelope_point(now.audio->envelope, drag.index, cx, content, now.length_s,
                                             c.press_level.peek(), c.press_y.peek(), y, height);
            if (!move) return;
            c.drag_label.write(DragLabel{cx, move->y, level_label(move->db)});
            write_envelope(links, std::move(move->points));
            // The moved point can come back with another index. The handle has to follow it, or
            // the next move would take hold of a different point.
            if (move->index != drag.index) c.drag.write(DragHandle{Kind::automation_point, move->index});
            return;
        }
        case Kind::segment: {
            // These are the values press_segment stored. They stay fixed for the whole drag, so
            // each move starts from the levels at the press and not from those the last move
            // wrote.
            const SegmentPress press{c.segment_a.peek(), c.segment_b.peek(), c.segment_a_level.peek(),
                                     c.segment_b_level.peek(), c.press_y.peek()};
            auto move = moved_envelope_segment(now.audio->envelope, press, y, height);
            if (!move) return;
            c.drag_label.write(DragLabel{cx, move->mean_y, level_label(move->mean_db)});
            write_envelope(links, std::move(move->points));
            return;
        }
        // Already dealt with above; the case is here so that the switch names every kind.
        case Kind::scrollbar: return;
    }
}

bool is_command_key(std::string_view code) {
    return code == "MetaLeft" || code == "MetaRight" || code == "ControlLeft" || code == "ControlRight";
}

// An integer "pointerId" (a touch or pen pointer's message); none for the mouse and keys.
std::optional<std::int64_t> pointer_id(const shared_ui::events::WindowEvent& message) {
    const std::optional<double> id = message.number("pointerId");
    // A NaN fails the first comparison, since it differs from itself, and infinity fails the size
    // limit. Whole numbers up to 9.0e15 are exact in a double and fit the signed 64-bit result, so
    // the cast is well defined.
    if (!id || std::trunc(*id) != *id || std::fabs(*id) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(*id);
}

}  // namespace

// Sends the stored envelope, not one passed in, so a caller has to write its change before
// calling. Without audio, a store or a registered service it does nothing.
void push_live_envelope(const EditorLinks& links) {
    const AudioTrack* audio = current_audio(links);
    if (!audio || !links.store) return;
    const auto& live = links.store->services().set_live_track_envelope;
    if (live) live(track_id(links), audio->envelope);
}

// Names a handle for the cancel message in the log; the indexed kinds carry their index, as in
// "Marker(2)".
std::string drag_handle_text(const DragHandle& handle) {
    switch (handle.kind) {
        case Kind::start: return "Start";
        case Kind::end: return "End";
        case Kind::fade_in: return "FadeIn";
        case Kind::fade_out: return "FadeOut";
        case Kind::automation_point: return "AutomationPoint(" + std::to_string(handle.index) + ")";
        case Kind::segment: return "Segment";
        case Kind::scrollbar: return "Scrollbar";
        case Kind::marker: return "Marker(" + std::to_string(handle.index) + ")";
    }
    return {};
}

// Null when the audio fields don't exist, so each caller has to test the result before reading
// from it.
const AudioTrack* current_audio(const EditorLinks& links) {
    const auto fields = links.cells.track_handles.peek().audio.fields();
    return fields.exists() ? &fields.peek() : nullptr;
}

double current_content_width(const EditorLinks& links) {
    return content_width(links.cells.view_width.peek(), links.zoom.peek());
}

// The cells are taken by value because the coroutine outlives the call: its frame keeps its own
// copy while the rectangle is awaited. The shared pointer to the element is held across the wait
// in the same way.
runtime::Task<void> measure_view(WaveformCells cells) {
    const std::shared_ptr<reactive::MountedElement> element = cells.content_element.peek();
    if (!element) co_return;
    // The number is taken before the wait. If measurement 5 starts while 4 is still waiting, the
    // counter reads 5 when 4 resumes, and 4 drops its answer.
    const std::uint64_t number = ++*cells.measurements;
    auto rect = co_await element->client_rect();
    // An answer overtaken by a newer measurement would write an older size over a newer one.
    if (!rect || number != *cells.measurements) co_return;
    const std::optional<MeasuredView> view = measured_view(rect->x, rect->y, rect->width, rect->height);
    // A hidden or collapsed element gives no view, and the last good sizes stay in the cells.
    if (!view) co_return;
    cells.view_width.set_if_different(view->width);
    cells.view_height.set_if_different(view->height);
    cells.view_left.set_if_different(view->left);
    cells.view_top.set_if_different(view->top);
}

void waveform_window_input(const EditorLinks& links, const shared_ui::events::WindowEvent& message) {
    const WaveformCells& c = links.cells;
    const std::string_view type = message.type();
    if (type.empty()) return;
    // Messages carrying the id of a pointer other than the one root_pointer_down stored are
    // ignored, so a second finger can't move or end the drag. Messages without an id, from the
    // mouse or keys, pass.
    if (const auto id = pointer_id(message); id && c.drag_pointer.peek() != id) return;
    if (type == "keydown") {
        if (message.flag("ctrl")) c.ctrl_held.set_if_different(true);
    } else if (type == "keyup") {
        if (!is_command_key(message.text("code"))) return;
        // Releasing the key also takes away the readout and resets the mode, as no mouse move need
        // follow to do it.
        c.ctrl_held.set_if_different(false);
        if (c.hover_readout.peek()) c.hover_readout.write(std::nullopt);
        c.modifier_mode.set_if_different(0);
    } else if (type == "mouseup" || type == "pointercancel") {
        if (const auto drag = c.drag.peek()) {
            if (type == "pointercancel") {
                TLOG_INFO(waveform_input_log_target, "waveform drag cancelled by the system",
                          core::log::kv("handle", drag_handle_text(*drag)));
            }
            // Ends the drag without undoing anything: move_drag has already written each step, so
            // a cancelled drag keeps its last position just as a released one does.
            c.drag.write(std::nullopt);
        }
        // Outside the drag test, so a release clears a leftover label even when no drag is set.
        clear_label(c);
    } else if (type == "mousemove") {
        const auto drag = c.drag.peek();
        const std::optional<double> x = message.number("pageX");
        // A move without pageX is skipped, while a missing pageY is passed on as none for
        // move_drag to fill in.
        if (drag && x) move_drag(links, *drag, *x, message.number("pageY"));
    }
}

void press_trim_handle(const EditorLinks& links, reactive::Event& event, TrimHandle handle) {
    if (!accepted_press(links, event)) return;
    // The press goes on to the content, so Alt+press here also adds a point: stop it, or one press
    // would both grab the handle and add a point under it.
    event.stop_propagation();
    event.prevent_default();
    blur(links);
    // Indexed by the handle's numeric value, so the order and length of this table have to match
    // the enumerators of TrimHandle.
    static constexpr Kind kinds[] = {Kind::start, Kind::end, Kind::fade_in, Kind::fade_out};
    links.cells.drag.write(DragHandle{kinds[static_cast<std::size_t>(handle)], 0});
}

// Only the index is stored, with no starting position: move_drag puts the marker at the pointer's
// own time, and checks the index against the list there.
void press_marker(const EditorLinks& links, reactive::Event& event, std::size_t index) {
    if (!accepted_press(links, event)) return;
    event.stop_propagation();
    event.prevent_default();
    blur(links);
    links.cells.drag.write(DragHandle{Kind::marker, index});
}

// Keeps the segment as it was at the press: which points it joins, their levels and the page y.
// The lead-in has no a and the lead-out no b, and those absences are stored as they are.
void press_segment(const EditorLinks& links, reactive::Event& event, const EnvelopeSegment& segment) {
    const reactive::PointData* press = accepted_press(links, event);
    // Alt+press on the line adds a point there: the content's handler does it.
    if (!press || press->alt_key) return;
    event.stop_propagation();
    event.prevent_default();
    const WaveformCells& c = links.cells;
    c.segment_a.write(segment.a);
    c.segment_b.write(segment.b);
    c.segment_a_level.write(segment.level_a);
    c.segment_b_level.write(segment.level_b);
    c.press_y.write(press->page_y);
    blur(links);
    // Set after the segment cells, because a drag handle is what makes mouse moves read them.
    c.drag.write(DragHandle{Kind::segment, 0});
}

void press_envelope_point(const EditorLinks& links, reactive::Event& event, std::size_t index) {
    const reactive::PointData* press = accepted_press(links, event);
    if (!press) return;
    event.stop_propagation();
    event.prevent_default();
    // Alt+Shift deletes the point and starts no drag. Alt alone goes on to a normal drag, and as
    // propagation is already stopped it adds no second point here.
    if (press->alt_key && press->shift_key) {
        delete_envelope_point(links, index);
        return;
    }
    const WaveformCells& c = links.cells;
    blur(links);
    c.press_y.write(press->page_y);
    const AudioTrack* audio = current_audio(links);
    // An index past the end of the envelope, or a track without audio, gives a starting level of 0
    // dB instead of a read outside the list.
    c.press_level.write(audio && index < audio->envelope.size() ? audio->envelope[index].db : 0.0f);
    c.drag.write(DragHandle{Kind::automation_point, index});
}

// Doesn't use accepted_press, so the thumb can be dragged with Ctrl held. Propagation is stopped
// before the button is tested, so presses with other buttons don't reach the elements around it
// either.
void press_scrollbar_thumb(const EditorLinks& links, reactive::Event& event) {
    event.stop_propagation();
    event.prevent_default();
    const reactive::PointData* press = point_of(event);
    if (!press || press->trigger_button() != reactive::MouseButton::primary) return;
    links.cells.press_x.write(press->page_x);
    // move_scrollbar adds the pointer's travel to this offset, so it has to be the scroll at the
    // moment of the press.
    links.cells.press_scroll.write(links.scroll.peek());
    links.cells.drag.write(DragHandle{Kind::scrollbar, 0});
}

// Jumps once to the pressed place and starts no drag. The event is stopped even when the content
// isn't scrollable, so the press doesn't act on what lies around the track.
void press_scrollbar_track(const EditorLinks& links, reactive::Event& event, bool scrollable) {
    event.stop_propagation();
    const reactive::PointData* press = point_of(event);
    if (!scrollable || !press) return;
    if (auto scroll = scrollbar_track_scroll(press->offset_x, links.cells.view_width.peek(), links.zoom.peek())) {
        links.scroll.write(*scroll);
    }
}

// Records which pointer the window messages are to be matched against. Further touches aren't
// primary and leave the stored id alone.
void root_pointer_down(const EditorLinks& links, reactive::Event& event) {
    const auto* pointer = event.data<reactive::PointerData>();
    if (pointer && pointer->is_primary) links.cells.drag_pointer.set_if_different(pointer->pointer_id);
}

void content_wheel(const EditorLinks& links, reactive::Event& event) {
    event.prevent_default();
    const auto* wheel = event.data<reactive::WheelData>();
    if (!wheel) return;
    const WaveformCells& c = links.cells;
    const std::uint64_t w = c.view_width.peek();
    // The clamp keeps the cast within the enumerators: a delta mode of 7 is treated as pages and
    // -1 as pixels.
    const auto unit = static_cast<WheelUnit>(std::clamp<std::int64_t>(wheel->delta_mode, 0, 2));
    const ViewWrite write =
        wheel_turn(wheel_pixels(wheel->delta_x, unit, w), wheel_pixels(wheel->delta_y, unit, w),
                   wheel->ctrl_key || wheel->meta_key, wheel->client_x, c.view_left.peek(), w, links.zoom.peek(),
                   links.scroll.peek());
    // A zoom written without its last_zoom would look like a change still to be adjusted for, and
    // the view would be re-centred over the offset anchored at the pointer.
    if (write.last_zoom) c.last_zoom.write(*write.last_zoom);
    if (write.scroll) links.scroll.write(*write.scroll);
    if (write.zoom) links.zoom.write(*write.zoom);
}

void content_mouse_move(const EditorLinks& links, reactive::Event& event) {
    const reactive::PointData* mouse = point_of(event);
    if (!mouse) return;
    const WaveformCells& c = links.cells;
    const bool ctrl = c.ctrl_held.peek();
    // The modes mirror what a press would do: 1 for Ctrl (seek), 2 for Alt (add a point), 3 for
    // Alt+Shift (delete a point), 0 for none. Ctrl is tested first and wins over the others, as it
    // does in content_mouse_down.
    const std::uint8_t mode = ctrl                                   ? 1
                              : mouse->alt_key && !mouse->shift_key ? 2
                              : mouse->alt_key                       ? 3
                                                                     : 0;
    c.modifier_mode.set_if_different(mode);
    const TrackNow now = track_now(links);
    // The readout belongs to Ctrl hovering and is dropped during a drag. It is cleared here once,
    // so that later moves without Ctrl write nothing.
    if (!ctrl || c.drag.peek() || !now.audio || !links.rows) {
        if (c.hover_readout.peek()) c.hover_readout.write(std::nullopt);
        return;
    }
    const double content = current_content_width(links);
    const auto cx = static_cast<float>(content_x(mouse->client_x, c.view_left.peek(), links.scroll.peek(), content));
    // Uses the same single-precision x as the readout's position, so line and time agree. Before
    // analysis length_s is 0 and the time comes out as zero.
    const core::Duration t = time_at(cx, content, now.length_s);
    HoverReadout readout{cx, hover_readout_lines(links.cue.peek(), track_id(links), now.audio->start, t, *links.rows)};
    // Compared with the shown readout first, so a move that changes nothing causes no write.
    if (c.hover_readout.peek() != readout) c.hover_readout.write(std::move(readout));
}

// Moves outside the content don't reach content_mouse_move, so what it shows is cleared here.
// ctrl_held is kept, as it follows the keys and not the pointer.
void content_mouse_leave(const EditorLinks& links) {
    if (links.cells.hover_readout.peek()) links.cells.hover_readout.write(std::nullopt);
    links.cells.modifier_mode.set_if_different(0);
}

void content_mouse_down(const EditorLinks& links, reactive::Event& event) {
    const reactive::PointData* press = point_of(event);
    if (!press || press->trigger_button() != reactive::MouseButton::primary) return;
    // The seek branch returns in each case, so Ctrl+Alt seeks, or does nothing before analysis,
    // and doesn't add a point.
    if (links.cells.ctrl_held.peek()) {
        const TrackNow now = track_now(links);
        if (!now.audio || !now.analysed) return;
        const double content = current_content_width(links);
        const double cx = content_x(press->client_x, links.cells.view_left.peek(), links.scroll.peek(), content);
        // seek_fraction may give none for the pressed place, and then no seek is asked for.
        if (auto fraction = seek_fraction(cx, content, now.length_s, times_of(*now.audio))) links.on_seek(*fraction);
        return;
    }
    if (press->alt_key && !press->shift_key) {
        event.prevent_default();
        add_envelope_point_at(links, press->client_x, press->client_y);
    }
}

}  // namespace tolvane::ui::components::waveform
