/*
 * Computes each next state of the list from plain values: every function takes its inputs, returns
 * a new value and keeps nothing between calls, so the caller must store what comes back. Two kinds
 * of number run through the code: a position counts the shown rows from 0, while a record index
 * points into the unfiltered records, and the ascending `shown` spans lead from one to the other.
 * Scroll offsets and measured sizes become render windows through the row pitch. Presses, row
 * entries and window messages pass through one pointer state, where a drag or a seek begins in its
 * own function and is ended by `list_window_event`.
 */
#include "components/cue_list/list_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

namespace shared_ui::components {

namespace {

// Stands in until a row height is measured; being above 0, it also keeps the divisions by a pitch
// finite.
constexpr double unmeasured_pitch = 53;
constexpr double separator_height = 3;
// Given in pixels, so low rows get more spare rows than high ones.
constexpr double overscan_pixels = 800;
// Window starts are rounded down to this step, so a scroll within one step asks for the same rows.
constexpr std::size_t window_step = 10;
constexpr double drag_step_pixels = 4;

// `whole_rows` can return the largest value, and a plain sum would then wrap to a tiny window.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Where a page y falls among the rows, in pitches from the top of the list's content.
double rows_down(double y, double list_top, double scroll_top, double row_height) {
    // With the list's top at 100, a scroll of 65 and 50 px rows, y 300 gives 265 / 53 = 5, the top
    // edge of position 5. Above the content the result is negative, which `whole_rows` turns into
    // 0.
    return (y - list_top + scroll_top) / row_pitch(row_height);
}

bool is_modifier_of_command(std::string_view code) {
    return code == "ControlLeft" || code == "ControlRight" || code == "MetaLeft" || code == "MetaRight";
}

bool is_shift(std::string_view code) { return code == "ShiftLeft" || code == "ShiftRight"; }

}  // namespace

// A record without a group is hidden by any non-empty filter text. `hidden` may be shorter than
// the records: those past its end count as not hidden.
bool record_hidden(const ShownFilter& filter, std::size_t index, std::optional<std::string_view> group) {
    if (!filter.filter_text.empty() && (!group || *group != filter.filter_text)) return true;
    if (filter.only_index && *filter.only_index != index) return true;
    return index < filter.hidden.size() && filter.hidden[index] != 0;
}

// Given the hidden flags, where 0 means shown, this yields the shown record indices: {0, 1, 0}
// gives {0, 2}. The ascending order matters, because `cue_list` searches the result by bisection
// and `drop_record_index` takes its last entry as the highest.
std::vector<std::size_t> nul_separator_positions(std::span<const std::uint8_t> bytes) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0) positions.push_back(i);
    }
    return positions;
}

double row_pitch(double row_height) { return row_height > 0 ? row_height + separator_height : unmeasured_pitch; }

// Converting a double outside the target's range is undefined behaviour, so both ends are caught
// before the cast.
std::size_t whole_rows(double rows) {
    if (!(rows > 0)) return 0;  // negative and NaN
    // The largest double below 2^64 converts exactly; anything from 2^64 on saturates.
    constexpr double past_the_range = 18446744073709551616.0;
    if (rows >= past_the_range) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(rows);
}

// At a pitch of 53 this is 800 / 53, rounded up to 16 rows.
std::size_t overscan_rows(double pitch) { return whole_rows(std::ceil(overscan_pixels / pitch)); }

// A scroll of 2120 with 50 px rows puts position 40 at the top; less 16 spare rows that is 24,
// rounded down to 20.
std::size_t window_start_for(double scroll_offset, double row_height) {
    double pitch = row_pitch(row_height);
    std::size_t first = whole_rows(std::floor(scroll_offset / pitch));
    std::size_t lead = overscan_rows(pitch);
    std::size_t start = first < lead ? 0 : first - lead;
    return start / window_step * window_step;
}

RowWindow render_window(std::size_t window_start, std::size_t shown_count, double viewport_height,
                        double row_height) {
    double pitch = row_pitch(row_height);
    std::size_t visible = whole_rows(std::ceil(viewport_height / pitch));
    std::size_t overscan = overscan_rows(pitch);
    // The extra step makes up for rows lost when the start was rounded down. A 530 px view of 53
    // px pitches needs 10 + 16 + 16 + 10 = 52 rows, so start 20 renders 20 to 71.
    std::size_t full = saturating_add(saturating_add(visible, saturating_add(overscan, overscan)), window_step);
    RowWindow window;
    // Near the end the start is pulled back to keep the window full: with 60 shown rows and 52
    // wanted, start 20 becomes 8. This also covers a start left over from a longer list.
    window.start = shown_count < full ? 0 : std::min(window_start, shown_count - full);
    window.end = std::min(saturating_add(window.start, full), shown_count);
    return window;
}

// Keeps the selected row rendered even when it is scrolled far away, by adding a second window
// around it. Two windows come back in list order with at least one row between them, as the spacer
// in `cue_list` needs. With 1000 rows, a 530 px view and start 20, selecting position 500 gives 20
// to 71 and 470 to 521.
RenderedWindows rendered_windows(std::size_t window_start, std::size_t shown_count, double viewport_height,
                                 double row_height, std::optional<std::size_t> selected_position) {
    const RowWindow scrolled = render_window(window_start, shown_count, viewport_height, row_height);
    if (!selected_position || *selected_position >= shown_count) return {scrolled, std::nullopt};
    const std::size_t at = *selected_position;
    if (scrolled.start <= at && at < scrolled.end) return {scrolled, std::nullopt};
    const double pitch = row_pitch(row_height);
    // The scroll offset that would put the row's middle in the middle of the view. It is negative
    // for the first rows, which ends as start 0.
    const double centred = (static_cast<double>(at) + 0.5) * pitch - (viewport_height > 0 ? viewport_height : 0) / 2;
    const RowWindow selected = render_window(window_start_for(centred, row_height), shown_count, viewport_height, row_height);
    // The comparison includes equality, so windows that merely touch are merged too and no empty
    // spacer arises.
    if (selected.start <= scrolled.end && scrolled.start <= selected.end) {
        return {{std::min(scrolled.start, selected.start), std::max(scrolled.end, selected.end)}, std::nullopt};
    }
    if (selected.start < scrolled.start) return {selected, scrolled};
    return {scrolled, selected};
}

// A height of 0 keeps the last useful one. The comparison is with the stored value, not the
// previous measurement, so a slow drift still counts once it exceeds a pixel.
bool viewport_height_changes(double stored, double measured) {
    return measured > 0 && std::abs(measured - stored) > 1;
}

bool row_measure_changes(double stored, double measured) { return std::abs(measured - stored) > 0.5; }

ListGeometry list_measured(ListGeometry geometry, ClientRect rect) {
    if (viewport_height_changes(geometry.viewport_height, rect.height)) geometry.viewport_height = rect.height;
    if (row_measure_changes(geometry.list_left, rect.x)) geometry.list_left = rect.x;
    // Taken without a threshold, since pointer positions are computed from it directly.
    geometry.list_top = rect.y;
    return geometry;
}

// The height is taken together with the offset because `offset_at_new_pitch` recognises a clamped
// scroll only from the two combined.
ListGeometry list_scrolled(ListGeometry geometry, double client_height, double scroll_top) {
    if (viewport_height_changes(geometry.viewport_height, client_height)) geometry.viewport_height = client_height;
    geometry.scroll_top = scroll_top;
    return geometry;
}

namespace {

// Where a list scrolled to `scroll_top` at `old_pitch` shows, at `new_pitch`, what the operator was
// looking at. In order:
// - A list that shrinks past its view's bottom is clamped to its end by the page, and that scroll
//   event (with the new viewport height) can come before the new row height: an offset whose view
//   ends at the new content's end (within half a row) is that clamp, already in the new rows, and
//   stays.
// - The selected row, when it was in view, keeps its place on screen, as far as it then fits.
// - A view at the end of the list (within a row) stays at the end.
// - Otherwise the row at the top stays at the top.
double offset_at_new_pitch(const ListGeometry& geometry, std::size_t shown_count,
                           std::optional<std::size_t> selected_position, double old_pitch, double new_pitch) {
    const double rows = static_cast<double>(shown_count);
    const double view = geometry.viewport_height;
    const double bottom = geometry.scroll_top + view;
    // With 100 rows going to a pitch of 33 and a 330 px view, an offset of 2970 ends exactly at
    // 3300 and is kept; scaling it again would move the view away from the end.
    if (std::abs(bottom - rows * new_pitch) <= new_pitch / 2) return geometry.scroll_top;
    if (selected_position && *selected_position < shown_count) {
        const double row = static_cast<double>(*selected_position);
        const double top_on_screen = row * old_pitch - geometry.scroll_top;
        if (top_on_screen >= 0 && top_on_screen + old_pitch <= view) {
            // Position 20 at pitch 53 and offset 900 lies 160 px down the view. At pitch 103 its
            // top is at 2060, so the offset becomes 1900. The inner minimum lifts a row that would
            // otherwise stick out below the view.
            return std::max(0.0, row * new_pitch - std::min(top_on_screen, std::max(0.0, view - new_pitch)));
        }
    }
    if (bottom >= rows * old_pitch - old_pitch) return std::max(0.0, rows * new_pitch - view);
    // Offset 1060 at pitch 53 is 20 rows down, which is 2060 at pitch 103.
    return geometry.scroll_top * new_pitch / old_pitch;
}

}  // namespace

ProbeResize probe_resized(ListGeometry geometry, std::size_t shown_count, std::optional<std::size_t> selected_position,
                          double width, double height) {
    ProbeResize resize{geometry, false, std::nullopt};
    // An element without layout reports no size; taking that over would discard the good
    // measurements and rescale the scroll offset for nothing.
    if (!(width > 0 && height > 0)) return resize;
    if (row_measure_changes(geometry.row_height, height)) {
        resize.geometry.row_height = height;
        resize.row_height_changed = true;
        // The first measurement finds the rows where the style sheet's pitch put them.
        if (geometry.row_height > 0 && geometry.scroll_top > 0) {
            const double moved =
                offset_at_new_pitch(geometry, shown_count, selected_position, row_pitch(geometry.row_height),
                                    row_pitch(height));
            resize.geometry.scroll_top = moved;
            // A scroll is requested only when the offset really differs, so a list the page has
            // already clamped is left alone.
            if (moved != geometry.scroll_top) resize.scroll_to = moved;
        }
    }
    if (row_measure_changes(geometry.content_width, width)) resize.geometry.content_width = width;
    return resize;
}

std::vector<std::string> row_keys(std::span<const RenderedId> rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    // These views point into the caller's rows, not into `keys`, whose strings may move as they
    // are added.
    std::unordered_set<std::string_view> seen;
    for (const auto& row : rows) {
        if (seen.insert(row.id).second) {
            keys.emplace_back(row.id);
        } else {
            // A repeated id gets its record index appended: ids a, b, a at records 0, 1, 2 become
            // a, b, a#2. The first one keeps its plain id.
            keys.push_back(fmt::format("{}#{}", row.id, row.record_index));
        }
    }
    return keys;
}

// Gives 3 for the dragged row, 1 for rows after it up to the target, 2 for rows before it from the
// target on, and 0 for the rest. Dragging 2 to 5 gives 3, 4 and 5 the value 1; dragging 5 to 2
// gives 2, 3 and 4 the value 2.
std::uint8_t row_drag_state(bool pressed, std::size_t drag_source, std::size_t drag_target, std::size_t record_index) {
    if (!pressed) return 0;
    if (record_index == drag_source) return 3;
    if (drag_source < record_index && record_index <= drag_target) return 1;
    if (drag_target <= record_index && record_index < drag_source) return 2;
    return 0;
}

// `cue_list` passes its ListKind cast to a byte, so the order of that enum decides which lists
// draw a ghost. The index check covers records removed while a row is held.
bool has_ghost_row(std::uint8_t list_kind, bool pressed, std::size_t drag_source, std::size_t record_count) {
    return pressed && list_kind <= 2 && drag_source < record_count;
}

// Counts the shown rows that will stand before the dragged one. With {0, 2, 4, 6} shown, moving 2
// to 6 gives slot 3, since the dragged row leaves its old place and is not counted; moving 6 to 2
// gives slot 1.
std::size_t ghost_slot(std::span<const std::size_t> shown, std::size_t drag_source, std::size_t drag_target) {
    if (drag_target < drag_source) {
        return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(),
                                                      [&](std::size_t r) { return r < drag_target; }));
    }
    return static_cast<std::size_t>(std::count_if(
        shown.begin(), shown.end(), [&](std::size_t r) { return r <= drag_target && r != drag_source; }));
}

// Entering a row that has already made way takes the target back past it. With 2 dragged to 5,
// entering 4 with side 1 sets the target to 3, and `row_drag_state` then returns row 4 to 0. With
// 5 dragged to 2, entering 3 with side 2 sets it to 4.
std::size_t entered_row_target(std::size_t record_index, std::uint8_t side) {
    // Side 1 is only given to rows after the dragged one, so the index is above 0; the guard keeps
    // a stray value from wrapping.
    if (side == 1) return record_index > 0 ? record_index - 1 : 0;
    if (side == 2) return saturating_add(record_index, 1);
    return record_index;
}

bool drag_step_accepted(PagePoint last, PagePoint now) {
    return std::hypot(now.x - last.x, now.y - last.y) >= drag_step_pixels;
}

// Returns a record index, not a position. A finger above the list picks the first shown record,
// one below it the last.
std::optional<std::size_t> touch_drag_target(double page_y, double list_top, double scroll_top, double row_height,
                                             std::span<const std::size_t> shown) {
    if (shown.empty()) return std::nullopt;
    std::size_t k = whole_rows(std::floor(rows_down(page_y, list_top, scroll_top, row_height)));
    return shown[std::min(k, shown.size() - 1)];
}

double seek_fraction_at(double page_x, double list_left, double content_width) {
    if (!(content_width > 0)) return 0;
    double fraction = (page_x - list_left) / content_width;
    // `std::clamp` would pass NaN through, so it is caught first.
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

std::optional<std::int64_t> message_pointer_id(const events::WindowEvent& message) {
    // Of a repeated name the first one counts, as for the message's other readers.
    for (const auto& field : message.fields()) {
        if (field.name != "pointerId") continue;
        if (const auto* u = std::get_if<std::uint64_t>(&field.value)) {
            // The cast would turn such an id negative, and it could then equal another pointer's.
            if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(*u);
        }
        if (const auto* i = std::get_if<std::int64_t>(&field.value)) return *i;
        return std::nullopt;
    }
    return std::nullopt;
}

// Two absent ids match as well, so a seek started without an id is ended by a message without one.
// Otherwise a second finger's messages leave the seek alone.
bool seek_pointer_matches(std::optional<std::int64_t> seek_pointer, std::optional<std::int64_t> message_pointer) {
    return seek_pointer == message_pointer;
}

ListPointerState drag_pointer_down(ListPointerState state, std::size_t record_index, PagePoint page) {
    state.pressed = true;
    state.drag_source = record_index;
    // Source and target start equal, so a press released without a move reports no reorder.
    state.drag_target = record_index;
    state.last_point = page;
    return state;
}

ListPointerState drag_pointer_move(ListPointerState state, PagePoint page, std::size_t record_index, std::uint8_t side) {
    // Rows shift beneath the pointer during a drag, so an entry alone does not prove that the
    // pointer moved. `last_point` changes only on an accepted step, which lets small moves add up:
    // (3, 2) is about 3.6 px and is refused, (3, 3) is about 4.2 px and passes.
    if (!state.pressed || !drag_step_accepted(state.last_point, page)) return state;
    state.last_point = page;
    state.drag_target = entered_row_target(record_index, side);
    return state;
}

// `pressed` is left set on purpose: the window's mouseup must still find it to end the drag and
// report the reorder.
RowRelease drag_pointer_up(ListPointerState state, std::size_t record_index, bool shift) {
    // The window's mouseup of the same press may come before or after this release: one finds the
    // press, the other the suppression, and neither reports a click.
    if (state.pressed || state.click_suppressed) {
        state.click_suppressed = false;
        return {state, std::nullopt};
    }
    return {state, RowClick{record_index, shift}};
}

ListPointerState seek_start(ListPointerState state, std::size_t record_index, double page_x,
                            std::optional<std::int64_t> pointer_id, const ListGeometry& geometry) {
    state.seek_pointer = pointer_id;
    state.seek_row = record_index;
    state.seek_fraction = seek_fraction_at(page_x, geometry.list_left, geometry.content_width);
    return state;
}

// Applies one window message to the pointer state. The caller must store `step.state` and pass on
// the reorder or seek, if present; a single mouseup can yield both. Other message types return the
// state unchanged.
WindowEventStep list_window_event(ListPointerState state, const events::WindowEvent& message,
                                  const ListGeometry& geometry, std::span<const std::size_t> shown) {
    WindowEventStep step{state, std::nullopt, std::nullopt};
    ListPointerState& s = step.state;
    std::string_view type = message.type();
    auto matches_seek = [&] { return s.seek_row && seek_pointer_matches(s.seek_pointer, message_pointer_id(message)); };
    auto cancel_seek = [&] {
        s.seek_row.reset();
        s.seek_fraction = 0;
    };

    if (type == "keydown") {
        if (message.flag("ctrl")) s.command_held = true;
        // A capital letter typed in a text field is not the Shift key held; Shift itself always is.
        std::string_view code = message.text("code");
        if (message.flag("shift") && (!message.flag("typing") || is_shift(code))) s.shift_held = true;
    } else if (type == "keyup") {
        std::string_view code = message.text("code");
        if (is_shift(code)) {
            s.shift_held = false;
        } else if (is_modifier_of_command(code)) {
            // Letting go of the command key abandons a seek.
            s.command_held = false;
            if (s.seek_row) cancel_seek();
        }
    } else if (type == "mouseup") {
        if (s.pressed) {
            s.pressed = false;
            s.click_suppressed = true;
            if (s.drag_source != s.drag_target) step.reorder = Reorder{s.drag_source, s.drag_target};
        }
        if (matches_seek()) {
            // Read before `cancel_seek`, which clears both the row and the fraction.
            step.seek = SeekReport{*s.seek_row, s.seek_fraction};
            cancel_seek();
        }
    } else if (type == "mousemove") {
        // A move with nothing pressed means that the release is over. A suppression still set here
        // would swallow the next real click.
        if (s.click_suppressed && !s.pressed) s.click_suppressed = false;
        std::optional<double> page_y = message.number("pageY");
        // A touch stays bound to the element it began on, so the other rows see no entry; the
        // target is worked out from the finger's height instead.
        if (message.text("pointerType") == "touch" && s.pressed && page_y) {
            if (auto target = touch_drag_target(*page_y, geometry.list_top, geometry.scroll_top, geometry.row_height,
                                                shown)) {
                s.drag_target = *target;
            }
        }
        std::optional<double> page_x = message.number("pageX");
        // Without a measured width the fraction stays as it was, where `seek_fraction_at` would
        // reset it to 0.
        if (matches_seek() && page_x && geometry.content_width > 0) {
            s.seek_fraction = seek_fraction_at(*page_x, geometry.list_left, geometry.content_width);
        }
    } else if (type == "pointercancel") {
        // The drag ends with neither a reorder nor a suppressed click.
        s.pressed = false;
        if (matches_seek()) cancel_seek();
    }
    return step;
}

bool takes_file_drags(std::uint8_t list_kind) { return list_kind <= 1; }

FileDragEnter file_drag_enter(FileDragState state, std::uint8_t list_kind) {
    FileDragEnter enter{state, false};
    if (!takes_file_drags(list_kind)) return enter;
    // Only the entry from outside asks for a measurement. Crossing into a child enters it before
    // leaving the parent, so the depth goes 1, 2, 1 and the drag still counts as inside.
    enter.measure = state.depth == 0;
    if (enter.state.depth < std::numeric_limits<std::int32_t>::max()) ++enter.state.depth;
    return enter;
}

std::size_t drop_slot_at(double client_y, double list_top, double scroll_top, double row_height,
                         std::size_t shown_count) {
    // Adding half a row picks the nearest gap between rows: 2.4 rows down gives slot 2, 2.6 gives
    // slot 3. A slot equal to the shown count lies after the last row.
    return std::min(whole_rows(rows_down(client_y, list_top, scroll_top, row_height) + 0.5), shown_count);
}

FileDragState file_drag_over(FileDragState state, std::uint8_t list_kind, double client_y,
                             const ListGeometry& geometry, std::size_t shown_count) {
    if (takes_file_drags(list_kind)) {
        state.drop_slot =
            drop_slot_at(client_y, geometry.list_top, geometry.scroll_top, geometry.row_height, shown_count);
    }
    return state;
}

FileDragState file_drag_leave(FileDragState state, std::uint8_t list_kind) {
    if (takes_file_drags(list_kind) && state.depth > 0) --state.depth;
    return state;
}

// With {1, 4, 7} shown, slot 1 goes before record 4 and slot 3 before record 8, right after the
// last shown record even if hidden ones follow. None is returned when no record is shown, which
// includes a list whose records are all hidden.
std::optional<std::size_t> drop_record_index(std::span<const std::size_t> shown, std::size_t drop_slot) {
    if (drop_slot < shown.size()) return shown[drop_slot];
    if (!shown.empty()) return saturating_add(shown.back(), 1);
    return std::nullopt;
}

FileDropStep file_drop(FileDragState state, std::uint8_t list_kind, std::vector<std::string> paths,
                       std::span<const std::size_t> shown) {
    // A drop brings no dragleave, so the depth is cleared here, even for a drop that reports
    // nothing; otherwise the list would go on showing a file drag.
    state.depth = 0;
    if (!takes_file_drags(list_kind) || paths.empty()) return {state, std::nullopt};
    std::optional<std::size_t> index = drop_record_index(shown, state.drop_slot);
    return {state, FileDrop{std::move(paths), index}};
}

}  // namespace shared_ui::components
