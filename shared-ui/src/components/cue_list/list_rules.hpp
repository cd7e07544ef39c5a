#pragma once
// The rules of the list behind every list of records (cues, tracks, outputs, devices, clocks),
// kept apart from the component as plain functions over values: which records are shown, which
// rows are rendered and with which keys, where a dragged row or dropped files land, and how the
// window's key and pointer messages move the list's press, drag, seek and modifier state.
//
// Everything here is pure and runs wherever the component runs (the UI thread). Pixel values are
// CSS pixels as doubles; positions among the shown rows and record indices are std::size_t. A
// pixel-to-row conversion takes negative and NaN results as 0 and saturates at the largest index,
// so bad geometry gives the first or last row, never a wrap-around.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/window_event.hpp"

namespace shared_ui::components {

// ---- Shown records ------------------------------------------------------------------------

// The list properties that hide records.
struct ShownFilter {
    // When not empty, only records whose group equals it are shown; a record type without a
    // group never matches a non-empty filter.
    std::string_view filter_text;
    // When set, only the record at this index can be shown (past the end: none is).
    std::optional<std::size_t> only_index;
    // One entry per record, non-zero hides it; records beyond its end are not hidden by it.
    std::span<const std::uint8_t> hidden;
};

// The hidden flag of the record at `index`; `group` is none for a record type without a group.
bool record_hidden(const ShownFilter& filter, std::size_t index, std::optional<std::string_view> group);

// One hidden flag (0 shown, 1 hidden) per record, in record order. `group_of(record)` answers an
// optional text (none for a type without a group).
template <class Records, class GroupOf>
std::vector<std::uint8_t> hidden_flags(const Records& records, const ShownFilter& filter, GroupOf group_of) {
    std::vector<std::uint8_t> flags;
    flags.reserve(records.size());
    std::size_t index = 0;
    for (const auto& record : records) {
        std::optional<std::string_view> group = group_of(record);
        flags.push_back(record_hidden(filter, index, group) ? 1 : 0);
        ++index;
    }
    return flags;
}

// The positions of all zero bytes, ascending; on hidden flags: the shown record indices.
std::vector<std::size_t> nul_separator_positions(std::span<const std::uint8_t> bytes);

// ---- Window of rendered rows -----------------------------------------------------------------

// Distance from one row to the next: the measured probe height plus the separator's 3 px, or
// 53 px (the style sheet's pitch) before the probe has been measured.
double row_pitch(double row_height);
// Rows rendered above and below the visible ones: enough to cover 800 px.
std::size_t overscan_rows(double pitch);
// Pixels to a row count; negative and NaN give 0, values past the index range the largest index.
std::size_t whole_rows(double rows);

// The first rendered row for a scroll offset: 800 px worth of rows above the first visible one,
// rounded down to a multiple of 10 so that scrolling re-renders only every ten rows.
std::size_t window_start_for(double scroll_offset, double row_height);

struct RowWindow {
    std::size_t start = 0;  // first rendered position among the shown rows
    std::size_t end = 0;    // one past the last
    friend bool operator==(const RowWindow&, const RowWindow&) = default;
};
// The rendered positions from the stored window start: the visible rows, the overscan on both
// sides and ten rows of slack, pulled back near the end so the window stays full.
RowWindow render_window(std::size_t window_start, std::size_t shown_count, double viewport_height,
                        double row_height);

// What the list renders: the window of its scroll offset and, when the selected position lies
// outside it, the window of the offset that centres the selected row (where the desk's reveal of
// a moved selection scrolls to), merged into one when the two overlap or touch. So the selected
// row is in the page as soon as its highlight is, and the page can scroll to it in the same step,
// instead of scrolling first and waiting a round trip for the rows of the new offset: a selection
// moved far on every frame (a flood of Next and Previous) left the list blank.
struct RenderedWindows {
    RowWindow first;
    std::optional<RowWindow> second;  // after `first`, with a gap between
    friend bool operator==(const RenderedWindows&, const RenderedWindows&) = default;
};
RenderedWindows rendered_windows(std::size_t window_start, std::size_t shown_count, double viewport_height,
                                 double row_height, std::optional<std::size_t> selected_position);

// Measured sizes are taken only when they move past a tolerance, so layout jitter renders
// nothing: a viewport height must be positive and differ by more than 1 px...
bool viewport_height_changes(double stored, double measured);
// ...and a row height, row width or left edge by more than 0.5 px.
bool row_measure_changes(double stored, double measured);

// The list's measured geometry, as the handlers read and the measurements write it.
struct ListGeometry {
    double viewport_height = 0;  // visible height of the scroll element
    double row_height = 0;       // the probe's height, 0 until measured
    double content_width = 0;    // the probe's width, 0 until measured
    double list_left = 0;        // the scroll element's edges, viewport pixels
    double list_top = 0;
    double scroll_top = 0;
    friend bool operator==(const ListGeometry&, const ListGeometry&) = default;
};

struct ClientRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// A finished measurement of the scroll element: the height past its tolerance, the left edge past
// 0.5 px, the top edge always (drag positions are taken from it).
ListGeometry list_measured(ListGeometry geometry, ClientRect rect);
// A scroll event; the window start then follows the new scroll_top.
ListGeometry list_scrolled(ListGeometry geometry, double client_height, double scroll_top);
struct ProbeResize {
    ListGeometry geometry;
    bool row_height_changed = false;  // the window start must follow the new pitch
    // When a measured row height changed (the interface size did), the offset that shows the
    // same rows again: the page keeps the old offset in pixels, which at another pitch shows other
    // rows, so the selected one could leave the view. Already in `geometry`.
    std::optional<double> scroll_to;
};
// The probe row's size, in a list of `shown_count` rows whose selected row is at
// `selected_position` among them (none without one); sizes that are not positive are ignored.
ProbeResize probe_resized(ListGeometry geometry, std::size_t shown_count, std::optional<std::size_t> selected_position,
                          double width, double height);

// Keys of the rendered rows: the record's id, or "{id}#{record index}" for an id that already
// occurred earlier in the same render.
struct RenderedId {
    std::string_view id;
    std::size_t record_index = 0;
};
std::vector<std::string> row_keys(std::span<const RenderedId> rows);

// ---- Row drag ------------------------------------------------------------------------------

struct PagePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

// The row's part in a drag: 0 none, 1 moves up a pitch (between source and target, below the
// source), 2 moves down a pitch (between target and source), 3 the dragged row itself.
std::uint8_t row_drag_state(bool pressed, std::size_t drag_source, std::size_t drag_target, std::size_t record_index);
// Whether the list shows the ghost of the dragged row (kinds 0 to 2, while pressed, with a source
// that names a record).
bool has_ghost_row(std::uint8_t list_kind, bool pressed, std::size_t drag_source, std::size_t record_count);
// The shown slot the dragged row would land in: the shown records before the target when moving
// up, else the shown records up to the target other than the source.
std::size_t ghost_slot(std::span<const std::size_t> shown, std::size_t drag_source, std::size_t drag_target);
// The target when the pointer enters the row of `record_index` in drag state `side`: the slot the
// row is shown at now.
std::size_t entered_row_target(std::size_t record_index, std::uint8_t side);
// A move of the pointer during a drag counts only from 4 px (Euclidean) on.
bool drag_step_accepted(PagePoint last, PagePoint now);
// The shown record under a touch at page y (no half-row rounding); none when nothing is shown.
std::optional<std::size_t> touch_drag_target(double page_y, double list_top, double scroll_top, double row_height,
                                             std::span<const std::size_t> shown);

// ---- Seeking -------------------------------------------------------------------------------

// The seek position across a row: 0 on an unmeasured list (width not > 0), else clamped to
// 0..1; a NaN position gives 0.
double seek_fraction_at(double page_x, double list_left, double content_width);
// A pointer id of a window message: a JSON integer in the signed 64-bit range, else none (mouse).
std::optional<std::int64_t> message_pointer_id(const events::WindowEvent& message);
// A message belongs to the running seek when both have the same pointer id or both have none.
bool seek_pointer_matches(std::optional<std::int64_t> seek_pointer, std::optional<std::int64_t> message_pointer);

// ---- Press, drag, seek and modifier state ------------------------------------------------------

// The interaction state of one list. The component keeps each field in its own signal and writes
// only those a step changed, so rows re-render only on real changes.
struct ListPointerState {
    bool pressed = false;
    std::size_t drag_source = 0;
    std::size_t drag_target = 0;
    PagePoint last_point;
    bool click_suppressed = false;
    bool command_held = false;
    bool shift_held = false;
    std::optional<std::size_t> seek_row;
    std::optional<std::int64_t> seek_pointer;
    double seek_fraction = 0;
    friend bool operator==(const ListPointerState&, const ListPointerState&) = default;
};

struct RowClick {
    std::size_t record_index = 0;
    bool additive = false;
    friend bool operator==(const RowClick&, const RowClick&) = default;
};
struct Reorder {
    std::size_t source = 0;
    std::size_t target = 0;
    friend bool operator==(const Reorder&, const Reorder&) = default;
};
struct SeekReport {
    std::size_t record_index = 0;
    double fraction = 0;
    friend bool operator==(const SeekReport&, const SeekReport&) = default;
};

// A press on a row's drag handle starts a drag of that row.
ListPointerState drag_pointer_down(ListPointerState state, std::size_t record_index, PagePoint page);
// The pointer entered a row while pressed: the target follows in steps of at least 4 px.
ListPointerState drag_pointer_move(ListPointerState state, PagePoint page, std::size_t record_index, std::uint8_t side);

struct RowRelease {
    ListPointerState state;
    std::optional<RowClick> click;
};
// A release on a row: the release that ends a press, or the first one after it, only clears the
// suppression; any other reports a click, additive with Shift.
RowRelease drag_pointer_up(ListPointerState state, std::size_t record_index, bool shift);

ListPointerState seek_start(ListPointerState state, std::size_t record_index, double page_x,
                            std::optional<std::int64_t> pointer_id, const ListGeometry& geometry);

struct WindowEventStep {
    ListPointerState state;
    // Reported in this order when both happen.
    std::optional<Reorder> reorder;
    std::optional<SeekReport> seek;
};
// One message of the window input bridge: the command and Shift keys, the end of a press (with a
// reorder when the target moved), the touch drag target, seek moves, commits and cancels. A
// cancelled pointer also ends a row drag, without a reorder: a cancelled touch sends no release,
// and the rows would otherwise stay shifted until some later mouseup moved a record.
WindowEventStep list_window_event(ListPointerState state, const events::WindowEvent& message,
                                  const ListGeometry& geometry, std::span<const std::size_t> shown);

// ---- File drag and drop ------------------------------------------------------------------------

// Only the cue list (kind 0) and the track list (kind 1) take files; the others only keep the
// page from reacting to the drag itself.
bool takes_file_drags(std::uint8_t list_kind);

struct FileDragState {
    std::int32_t depth = 0;       // enters minus leaves over the list and its children
    std::size_t drop_slot = 0;    // boundary among the shown rows, 0..count
    friend bool operator==(const FileDragState&, const FileDragState&) = default;
};

struct FileDragEnter {
    FileDragState state;
    bool measure = false;  // the drag just entered an idle list: measure it for a fresh top edge
};
FileDragEnter file_drag_enter(FileDragState state, std::uint8_t list_kind);
// The boundary nearest the pointer: a pointer halfway down row k gives k + 1.
std::size_t drop_slot_at(double client_y, double list_top, double scroll_top, double row_height,
                         std::size_t shown_count);
FileDragState file_drag_over(FileDragState state, std::uint8_t list_kind, double client_y,
                             const ListGeometry& geometry, std::size_t shown_count);
FileDragState file_drag_leave(FileDragState state, std::uint8_t list_kind);

// The record index files dropped at `drop_slot` go before: the shown record at the slot, one past
// the last shown record below the rows, none on an empty list.
std::optional<std::size_t> drop_record_index(std::span<const std::size_t> shown, std::size_t drop_slot);

struct FileDrop {
    std::vector<std::string> paths;
    std::optional<std::size_t> record_index;
    friend bool operator==(const FileDrop&, const FileDrop&) = default;
};
struct FileDropStep {
    FileDragState state;
    std::optional<FileDrop> report;
};
// A drop ends the drag on every list. It is reported only by a list that takes files and only
// with at least one path: an in-page drag that ends on a list carries none.
FileDropStep file_drop(FileDragState state, std::uint8_t list_kind, std::vector<std::string> paths,
                       std::span<const std::size_t> shown);

}  // namespace shared_ui::components
