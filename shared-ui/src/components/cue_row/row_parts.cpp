/*
 * Turns plain values about a row, such as its list kind, playback view, seek state and selection,
 * into the strings and choices it is rendered from. The functions keep nothing between calls, so a
 * result depends on the arguments alone. Seeking works in fractions of the length:
 * hover_fraction_at makes one from a mouse position, seek_position picks which one counts, and
 * position_at and seek_bar_style turn one into a time or a percentage. Where several states hold
 * at once, the order of the tests decides, and seeking comes before playing.
 */
#include "components/cue_row/row_parts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/cue_row.hpp"
#include "core/duration_text.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {

RowPieces row_pieces(ListKind kind) {
    switch (kind) {
        case ListKind::Main:
            return {.play_button = true, .number = true, .time_labels = true, .length_label = true,
                    .drag_handle = true, .settings = true, .remove = true, .status_icons = true};
        case ListKind::Tracks:
            return {.length_label = true, .drag_handle = true, .remove = true, .status_icons = true};
        case ListKind::Panel:
            return {.drag_handle = true, .remove = true, .status_icons = true};
        case ListKind::Remote:
            return {.play_button = true, .number = true, .time_labels = true, .length_label = true,
                    .status_icons = true};
        case ListKind::Strip:
            return {.play_button = true, .time_labels = true, .length_label = true};
    }
    // A value that matches no case gets a row with every piece off, since the members default to
    // false.
    return {};
}

std::string row_class(const RowClassInput& in) {
    // Stays empty for 0 and for values above 3, so such a state adds no class.
    std::string_view drag;
    switch (in.drag_state) {
        case 1: drag = "shift-up"; break;
        case 2: drag = "shift-down"; break;
        case 3: drag = "dragging"; break;
        default: break;
    }
    const bool strip = in.list_kind == ListKind::Strip;
    // A seeked row counts as playing even when it is not active, so it carries both "playing" and
    // "seeking".
    const bool playing = in.active || in.seeking;
    auto part = [](bool on, std::string_view text) { return on ? text : std::string_view(); };
    // "seeking" and "seek-ready" exclude each other. The last slot has no blank before it in the
    // format because its text brings its own.
    return fmt::format("cue-row horizontal {} {} {} {} {} {} {} {} {} {}{}", drag, part(!in.has_record, "placeholder"),
                       part(strip, "preview"), part(in.selected, "selected"),
                       part(in.multi_selected, "multi-selected"), part(in.ghost, "ghost"),
                       part(in.has_record && !strip && in.finished, "finished"), part(playing, "playing"),
                       part(playing && in.seeking, "seeking"),
                       part(!in.seeking && in.seek_armed && in.seekable, "seek-ready"), part(in.menu_open, " menu-open"));
}

std::string row_style(std::string_view base, bool active, bool seeking, double seek_fraction, bool has_played) {
    if (seeking) return fmt::format("{}; --fill: {}", base, utility::shortest(seek_fraction));
    // Past this line the row is idle and has played, so a fill may be left over.
    if (active || !has_played) return std::string(base);
    if (!base.empty()) return fmt::format("{}; --fill: 0", base);
    return "--fill: 0";
}

RowFillData row_fill_data(const RowPlaybackView& view, bool seeking) {
    if (!view.active || seeking) return {};
    return {std::to_string(view.fill.start_ms), std::to_string(view.fill.duration_ms)};
}

// The fraction is not clamped here: 0.25 of 200 s gives 50 s, and 1.5 would ask for 300 s.
core::Duration position_at(core::Duration length, double fraction) {
    return core::Duration::from_secs_f64(length.as_secs_f64() * fraction);
}

TimeLabels time_labels(bool header, const RowPlaybackView& view, bool seeking, double seek_fraction) {
    if (header) return {"Elapsed", "Remaining"};
    if (seeking) {
        const core::Duration at = position_at(view.length, seek_fraction);
        // With a length of 200 s and a fraction of 0.25 the labels are "00:00:50" and "-00:02:30".
        // The saturating subtraction keeps the remainder at zero if rounding puts the position
        // past the end.
        return {core::format_hms(at), "-" + core::format_hms(view.length.saturating_sub(at))};
    }
    if (view.active) return {core::format_hms(view.elapsed), "-" + core::format_hms(view.remaining)};
    return {};
}

bool wave_shown(bool active, bool seeking, ListKind kind, bool seek_armed, bool seekable, bool hovered) {
    return active || seeking || kind == ListKind::Strip || (seek_armed && seekable && hovered);
}

std::optional<double> seek_position(bool seeking, double seek_fraction, bool seek_armed,
                                    std::optional<double> hover_fraction) {
    if (seeking) return seek_fraction;
    // Tests whether a hover position is present, not its value, so a hover at 0.0 counts.
    if (seek_armed && hover_fraction) return hover_fraction;
    return std::nullopt;
}

std::string seek_bar_style(double fraction) { return fmt::format("left: {}%;", utility::shortest(fraction * 100)); }

std::optional<double> hover_fraction_at(double page_x, double wave_left, double wave_width) {
    // The negated comparison also rejects a NaN width, which `wave_width <= 0` would let through.
    if (!(wave_width > 0)) return std::nullopt;
    return seek_fraction_at(page_x, wave_left, wave_width);
}

std::string group_badge_class(std::span<const GroupEntry> groups, std::string_view group, bool header) {
    std::string badge = "group-badge none";
    // An empty id skips the search, so it cannot match a group whose own id is empty. With
    // duplicate ids the first group wins.
    if (!group.empty()) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.id == group; });
        if (found != groups.end()) badge = fmt::format("group-badge group-color-{}", found->color);
    }
    return fmt::format("{} {}", badge, header ? "spacer" : "");
}

bool name_is_marquee(ListKind kind, bool selected, bool has_record) {
    return selected && has_record && kind != ListKind::Strip;
}

std::string name_class(ListKind kind, bool selected, bool has_record) {
    return fmt::format("label fill nowrap-elipsis {} {}", kind == ListKind::Panel ? "padding-left" : "",
                       name_is_marquee(kind, selected, has_record) ? "marquee" : "");
}

std::size_t char_count(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, so the mask leaves 0x80 for them. "é" is C3 A9
    // and counts once; a letter followed by a separate combining accent counts as two.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string number_text(std::uint32_t number) { return fmt::format("{:03}", number); }

// The result is never empty and owns its indices. With {4, 2, 7} selected, a click on 2 gives {4,
// 2, 7} and a click on 5 gives {5}.
std::vector<std::size_t> selection_for_click(std::span<const std::size_t> selection, std::size_t index) {
    if (std::find(selection.begin(), selection.end(), index) != selection.end())
        return {selection.begin(), selection.end()};
    return {index};
}

FlagEntries flag_entries(std::span<const TargetFlags> targets) {
    FlagEntries entries;
    for (const TargetFlags& t : targets) {
        // Each target turns on one entry of each pair, so a mixed set offers both and an empty set
        // offers none.
        entries.mark_finished |= !t.finished;
        entries.mark_unfinished |= t.finished;
        entries.pin |= !t.pinned;
        entries.unpin |= t.pinned;
    }
    return entries;
}

}  // namespace shared_ui::components
