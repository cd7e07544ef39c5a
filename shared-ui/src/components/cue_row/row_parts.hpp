#pragma once
// The texts and decisions of a list row that do not depend on the record type: the class text,
// the style and data attributes that carry the progress fill, the time labels, the seek position
// and its time bar, the group badge, the menu targets, and which pieces each list kind shows.
// Pure functions over values; `cue_row` renders with them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "components/cue_row/row_view.hpp"
#include "core/duration.hpp"

namespace shared_ui::components {

enum class ListKind : std::uint8_t;  // cue_row.hpp, which includes this header

// Which of a row's pieces a list kind shows.
struct RowPieces {
    bool play_button = false;   // main, remote, strip
    bool number = false;        // main, remote (the number label and the group badge)
    bool time_labels = false;   // main, remote, strip
    bool length_label = false;  // every kind but the panels
    bool drag_handle = false;   // main, tracks, panels
    bool settings = false;      // main
    bool remove = false;        // main, tracks, panels
    bool status_icons = false;  // every kind but the strip
    friend bool operator==(const RowPieces&, const RowPieces&) = default;
};
RowPieces row_pieces(ListKind kind);

// What the class text of a row depends on.
struct RowClassInput {
    std::uint8_t drag_state = 0;  // 0 none, 1 shift up, 2 shift down, 3 the dragged row
    bool has_record = false;
    ListKind list_kind{};  // the main list
    bool selected = false;
    bool multi_selected = false;
    bool ghost = false;
    bool finished = false;  // the record's finished flag or the view's done flag
    bool active = false;    // the row view is active
    bool seeking = false;
    bool seek_armed = false;
    bool seekable = false;
    bool menu_open = false;  // the row's menu or its group badge's menu is open
};
// "cue-row horizontal" and ten slots, each separated by one blank and empty when it does not
// apply: drag state, placeholder, preview, selected, multi-selected, ghost, finished, playing,
// seeking, seek-ready; then " menu-open" while one of the row's menus is open.
std::string row_class(const RowClassInput& in);

// The row's style: while seeked, the base style with the seek position as "--fill"; while
// playing, the base style alone (the page animates the fill); after that the fill at 0, which
// drops the fill the page wrote. A row that has not played has no fill to drop and carries the
// base style alone: WebKit keeps memory for every element given an inline custom property (about
// a kilobyte for each element that inherits it), so a "--fill" on every row that a flood of far
// scrolls makes grew the web process by megabytes a second.
std::string row_style(std::string_view base, bool active, bool seeking, double seek_fraction, bool has_played);

// "data-started-at" and "data-duration": the fill anchor while the row plays and is not seeked,
// else empty, so the page's animation leaves a seeked row alone.
struct RowFillData {
    std::string started_at;
    std::string duration;
    friend bool operator==(const RowFillData&, const RowFillData&) = default;
};
RowFillData row_fill_data(const RowPlaybackView& view, bool seeking);

// The position at `fraction` of `length`, as a duration.
core::Duration position_at(core::Duration length, double fraction);

struct TimeLabels {
    std::string elapsed;
    std::string remaining;
    friend bool operator==(const TimeLabels&, const TimeLabels&) = default;
};
// Column titles for the header row; the seek position while seeked; the live times while
// playing; both empty otherwise.
TimeLabels time_labels(bool header, const RowPlaybackView& view, bool seeking, double seek_fraction);

// The waveform shows while the row plays or is seeked, always in the one-cue strip, and while a
// seek-ready row is hovered.
bool wave_shown(bool active, bool seeking, ListKind kind, bool seek_armed, bool seekable, bool hovered);

// Where the seek time bar stands: the list's seek position while seeked, else the hover position
// while armed, else nowhere.
std::optional<double> seek_position(bool seeking, double seek_fraction, bool seek_armed,
                                    std::optional<double> hover_fraction);
// The bar's style, "left: {f x 100}%;".
std::string seek_bar_style(double fraction);

// The mouse's position across the seek area for the hover preview; none (keep the last one) while
// the area is unmeasured.
std::optional<double> hover_fraction_at(double page_x, double wave_left, double wave_width);

// "group-badge group-color-{colour}" of the group with that id, "group-badge none" when no group
// has it (the empty id included); followed by a blank and "spacer" in the header row.
std::string group_badge_class(std::span<const GroupEntry> groups, std::string_view group, bool header);

// "label fill nowrap-elipsis {padding-left} {marquee}".
std::string name_class(ListKind kind, bool selected, bool has_record);
// Whether the name cell is a marquee (name_class): only then does it carry the name's length.
bool name_is_marquee(ListKind kind, bool selected, bool has_record);
// The characters of a UTF-8 text (bytes that are not continuation bytes).
std::size_t char_count(std::string_view text);
// The number label of a cue: at least three digits.
std::string number_text(std::uint32_t number);

// The targets of a row menu action: the whole selection (in its order) when the row is in it,
// else the row alone.
std::vector<std::size_t> selection_for_click(std::span<const std::size_t> selection, std::size_t index);

// Which finished and pinned entries the row menu offers over its targets: each entry shows when
// some target would change by it.
struct FlagEntries {
    bool mark_finished = false;
    bool mark_unfinished = false;
    bool pin = false;
    bool unpin = false;
    friend bool operator==(const FlagEntries&, const FlagEntries&) = default;
};
struct TargetFlags {
    bool finished = false;
    bool pinned = false;
};
FlagEntries flag_entries(std::span<const TargetFlags> targets);

}  // namespace shared_ui::components
