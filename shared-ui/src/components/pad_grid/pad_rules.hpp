#pragma once
// The rules of the pad grid and its pads, kept apart from the components as plain functions over
// values: which rows a page shows and how many cells it has, the grid's template text and the
// fill mode's column count, the measurement reply, a pad's class, style, badge and times, and how
// the window input bridge's messages move the grid's seek drag.
//
// Pure; runs wherever the components run (the UI thread), except `next_grid_number`, which
// counts grid instances for the whole process (UI thread only).
#include <cstddef>
#include <cstdint>
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "components/cue_row/row_traits.hpp"
#include "components/cue_row/row_view.hpp"
#include "events/window_event.hpp"

namespace shared_ui::components {

// ---- Paging and cells -------------------------------------------------------------------------

// What the grid shows of `count` rows: the clamped page, the page count (at least 1), where the
// page starts in the display order and how many rows it holds; `cells` is the number of cells
// (pads, then fillers): every shown row in fill mode, columns x rows in paged mode.
struct PadPage {
    std::size_t page = 0;
    std::size_t pages = 1;
    std::size_t start = 0;
    std::size_t count = 0;
    std::size_t cells = 0;
    friend bool operator==(const PadPage&, const PadPage&) = default;
};
PadPage pad_page(std::size_t count, std::size_t page, std::size_t columns, std::size_t rows, bool fill);

// "{page + 1} / {pages}".
std::string pager_label(const PadPage& page);

// The fill mode's layout: `shown` cells to place (the pads and a leading element), `fill_rows`
// grid rows (0 counts as 1), at least `columns` columns when there are several rows, at least
// `measured_columns` in a single row.
struct FillLayout {
    std::size_t columns = 1;
    std::size_t rows = 1;
    std::size_t fillers = 0;  // empty cells after the pads, so the strip is always full
    friend bool operator==(const FillLayout&, const FillLayout&) = default;
};
FillLayout fill_layout(std::size_t shown, std::size_t fill_rows, std::size_t columns, std::size_t measured_columns);

// The grid's "style": equal tracks of columns x rows (paged), or tracks that may shrink below
// their content (fill mode, minmax(0, 1fr)).
std::string paged_grid_style(std::size_t columns, std::size_t rows);
std::string fill_grid_style(const FillLayout& layout);

// ---- Fill-mode measurement ----------------------------------------------------------------------

// The page script that measures grid `grid_number`: it waits (100 ms apart, 30 attempts in all)
// for the element, its width and its "--element-height", then sends [width, element height,
// column gap] once ([0, 0, 0] when there is no element).
std::string measure_script(std::uint64_t grid_number);

struct GridMeasure {
    double width = 0;
    double element_height = 0;
    double gap = 0;
    friend bool operator==(const GridMeasure&, const GridMeasure&) = default;
};
// The script's reply: a JSON array of exactly three numbers; anything else is none.
std::optional<GridMeasure> read_grid_measure(std::string_view json);
// How many pads five element heights wide fit side by side: floor((w + g) / (5 h + g)), 0 when
// the width or height is not positive.
std::size_t measured_column_count(const GridMeasure& measure);

// The serial number of a new grid instance: 0, 1, 2, ... over the process's life.
std::uint64_t next_grid_number();

// ---- One pad ------------------------------------------------------------------------------------

// "pad fires-cues {playing} {finished} {seeking} {seek-ready}", each absent word empty with its
// blanks kept: a pad fires on a press through any open menu (overlay_press.hpp).
std::string pad_class(bool playing, bool finished, bool seeking, bool seek_ready);

// While seeked the seek position as "--fill"; nothing while the page animates the fill; else 0.
std::string pad_style(bool seeking, double seek_fraction, bool animate);

// "group-badge group-color-{colour}" of the first group with the row's group id (an empty id
// matches only a group with an empty id), else "group-badge none".
std::string pad_badge_class(std::span<const GroupEntry> groups, std::string_view group);

struct PadTimes {
    std::string elapsed;
    std::string remaining;
    friend bool operator==(const PadTimes&, const PadTimes&) = default;
};
// The seek position and what is left after it while seeked; the live times while playing; else
// no elapsed time and the length.
PadTimes pad_times(const RowPlaybackView& view, bool seeking, double seek_fraction);

// ---- The grid's seek drag -----------------------------------------------------------------------

struct PadSeekState {
    bool ctrl_held = false;
    std::optional<std::size_t> seek_index;      // the dragged pad's row; none: no drag
    std::optional<std::int64_t> seek_pointer;   // touch or pen contact; none for the mouse
    double seek_fraction = 0;
    double seek_left = 0;
    double seek_width = 0;
    friend bool operator==(const PadSeekState&, const PadSeekState&) = default;
};

// What a press on a seek-ready pad hands to the grid.
struct SeekStart {
    double left = 0;   // the pad's left edge, px (0 until measured)
    double width = 0;  // the pad's width, px (0 until measured)
    double x = 0;      // the pointer's page x at the press
    std::optional<std::int64_t> pointer;  // touch or pen contact; none for the mouse
    friend bool operator==(const SeekStart&, const SeekStart&) = default;
};
// How a callback carries "no pointer" (the mouse): no page reports this pointer id. Emscripten's
// clang 14 with tail calls on frees a record passed by value through a chain of tail calls
// (std::function, reactive::Callback) before the last callee reads it, so callbacks take the
// fields of SeekStart as scalars.
inline constexpr std::int64_t mouse_pointer = INT64_MIN;
inline std::optional<std::int64_t> pointer_of(std::int64_t id) {
    if (id == mouse_pointer) return std::nullopt;
    return id;
}

// A press on pad `position` begins a drag. (The dragged row's id, which finds it again at the
// release, is kept beside this state by the grid.)
void pad_seek_start(PadSeekState& state, std::size_t position, const SeekStart& press);

// One message of the window input bridge: the command modifier (its release cancels a drag, as
// the bridge releases every modifier when the window regains focus), moves, releases and
// cancelled contacts of the pointer that began the drag. Answers the fraction at which a
// matching release ended the drag.
std::optional<double> pad_window_event(PadSeekState& state, const events::WindowEvent& message);

}  // namespace shared_ui::components
