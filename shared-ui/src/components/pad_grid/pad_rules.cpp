/*
 * Works out the grid's paging, layout, class and style text, and the steps of a seek drag, without
 * touching signals or elements. For a strip, the reply to measure_script goes through
 * read_grid_measure and measured_column_count, and the resulting count feeds fill_layout. For a
 * drag, pad_seek_start fills a PadSeekState and pad_window_event carries it through moves to a
 * release or a cancel. The only state kept here between calls is the counter behind
 * next_grid_number.
 */
#include "components/pad_grid/pad_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/cue_row.hpp"
#include "components/cue_row/row_parts.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "utility/number_text.hpp"
#include "utility/script_template.hpp"

namespace shared_ui::components {

// For example, 35 rows in 4 x 4 cells with page 7 asked for: 3 pages, page clamped to 2, start 32,
// count 3. An empty list still has one page, with count 0.
PadPage pad_page(std::size_t count, std::size_t page, std::size_t columns, std::size_t rows, bool fill) {
    const std::size_t cells = fill ? count : columns * rows;
    // An empty strip has 0 cells; at least 1 here keeps the division below valid.
    const std::size_t size = std::max<std::size_t>(cells, 1);
    PadPage out;
    out.pages = std::max<std::size_t>((count + size - 1) / size, 1);
    out.page = std::min(page, out.pages - 1);
    out.start = out.page * size;
    out.count = std::min(out.start + size, count) - std::min(out.start, count);
    out.cells = cells;
    return out;
}

std::string pager_label(const PadPage& page) { return fmt::format("{} / {}", page.page + 1, page.pages); }

// One row takes the larger of the measured and the shown count, so pads never need a second row.
// Several rows round up: 9 shown in 2 rows with at least 4 columns gives 5 columns, 10 places and
// 1 filler.
FillLayout fill_layout(std::size_t shown, std::size_t fill_rows, std::size_t columns, std::size_t measured_columns) {
    FillLayout out;
    out.rows = std::max<std::size_t>(fill_rows, 1);
    out.columns = out.rows == 1 ? std::max(measured_columns, shown) : std::max(columns, (shown + out.rows - 1) / out.rows);
    out.columns = std::max<std::size_t>(out.columns, 1);
    const std::size_t room = out.rows * out.columns;
    out.fillers = room > shown ? room - shown : 0;
    return out;
}

std::string paged_grid_style(std::size_t columns, std::size_t rows) {
    return fmt::format("grid-template-columns: repeat({}, 1fr); grid-template-rows: repeat({}, 1fr);", columns, rows);
}

// The minimum of 0 lets a track shrink below its content's size, which a plain 1fr would not.
std::string fill_grid_style(const FillLayout& layout) {
    return fmt::format("grid-template-columns: repeat({}, minmax(0, 1fr)); grid-template-rows: repeat({}, minmax(0, 1fr));",
                       layout.columns, layout.rows);
}

// The script sends exactly one reply, matching the single recv in measure_grid. It tries up to 30
// times, 100 ms apart, so after about 3 seconds it sends whatever it has. A missing element gives
// three zeros, which become a column count of 0.
std::string measure_script(std::uint64_t grid_number) {
    // The strip's height comes from --element-height, which a style sheet may not have applied
    // yet right after mounting: wait for it as for the width.
    static constexpr std::string_view script = R"(
(function () {
    let attempts = 0;
    const measure = () => {
        attempts += 1;
        const el = document.getElementById('pad-grid-{0}');
        const style = el ? window.getComputedStyle(el) : null;
        const height = style ? (parseFloat(style.getPropertyValue('--element-height')) || 0) : 0;
        if ((!el || el.clientWidth === 0 || height === 0) && attempts < 30) {
            setTimeout(measure, 100);
            return;
        }
        if (!el) {
            tarsin.send([0, 0, 0]);
            return;
        }
        tarsin.send([el.clientWidth, height, parseFloat(style.columnGap) || 0]);
    };
    measure();
})();
)";
    const std::string number = std::to_string(grid_number);
    return utility::fill_script(script, {number});
}

namespace {

// One JSON number (RFC 8259 grammar), surrounding white space allowed.
std::optional<double> json_number(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t int_start = i;
    const std::size_t int_digits = digits();
    // Rejects a lone "-", ".5" and leading zeros: "05" fails while "0" and "0.5" pass.
    if (int_digits == 0 || (int_digits > 1 && text[int_start] == '0')) return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    // The whole text must be used up: "12px" stops after the digits and fails here.
    if (i != text.size()) return std::nullopt;
    // The grammar above leaves strtod only plain decimal text (no hex, inf or nan).
    const std::string copy(text);
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

std::optional<GridMeasure> read_grid_measure(std::string_view json) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!json.empty() && space(json.front())) json.remove_prefix(1);
    while (!json.empty() && space(json.back())) json.remove_suffix(1);
    // The size test matters for a lone "[" or "]" and for empty text, where `size() - 2` would
    // wrap.
    if (json.size() < 2 || json.front() != '[' || json.back() != ']') return std::nullopt;
    json = json.substr(1, json.size() - 2);
    std::array<double, 3> values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::size_t comma = json.find(',');
        const bool last = k + 1 == values.size();
        // Exactly three values: each but the last must be followed by a comma, and the last by
        // none. "[1,2]" fails at the second value, "[1,2,3,4]" at the third.
        if (last != (comma == std::string_view::npos)) return std::nullopt;
        auto value = json_number(json.substr(0, comma));
        if (!value) return std::nullopt;
        values[k] = *value;
        if (!last) json.remove_prefix(comma + 1);
    }
    // Same order as the script's send: width, element height, column gap.
    return GridMeasure{values[0], values[1], values[2]};
}

// A pad is taken as 5 element heights wide. n pads have n - 1 gaps, so one gap is added to the
// width: height 20, gap 10 and width 650 give 660 / 110, so 6 columns.
std::size_t measured_column_count(const GridMeasure& m) {
    const double pad = 5 * m.element_height;
    // Written as negations so that NaN is caught too. A result of 0 lets fill_layout fall back to
    // the number of pads shown.
    if (!(pad > 0) || !(m.width > 0)) return 0;
    const double fit = std::floor((m.width + m.gap) / (pad + m.gap));
    // A negative gap larger than a pad, or an absurd width, must not wrap or overflow.
    if (!(fit > 0)) return 0;
    // Capped before the cast, because converting a double that does not fit the integer type is
    // undefined.
    return fit >= 1e9 ? std::size_t{1000000000} : static_cast<std::size_t>(fit);
}

// The counter has no lock, so all calls must come from one thread.
std::uint64_t next_grid_number() {
    static std::uint64_t counter = 0;
    return counter++;
}

// Parts that are off leave extra spaces, which a class attribute ignores. A pad being dragged is
// not also marked seek-ready.
std::string pad_class(bool playing, bool finished, bool seeking, bool seek_ready) {
    auto part = [](bool on, std::string_view text) { return on ? text : std::string_view(); };
    return fmt::format("pad {} {} {} {} {}", fires_cues_class, part(playing, "playing"), part(finished, "finished"),
                       part(seeking, "seeking"), part(seek_ready && !seeking, "seek-ready"));
}

// Seeking comes before animate, so the bar of a playing pad follows the pointer during a drag.
std::string pad_style(bool seeking, double seek_fraction, bool animate) {
    if (seeking) return fmt::format("--fill: {}", utility::shortest(seek_fraction));
    if (animate) return {};
    return "--fill: 0";
}

// The first entry with the id wins; a group that is not in the list gets the "none" badge.
std::string pad_badge_class(std::span<const GroupEntry> groups, std::string_view group) {
    auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.id == group; });
    if (found == groups.end()) return "group-badge none";
    return fmt::format("group-badge group-color-{}", found->color);
}

// An idle row has no elapsed time and shows its full length in the second place. A drag shows both
// times even when the row is not active.
PadTimes pad_times(const RowPlaybackView& view, bool seeking, double seek_fraction) {
    if (seeking || view.active) {
        TimeLabels labels = time_labels(false, view, seeking, seek_fraction);
        return {std::move(labels.elapsed), std::move(labels.remaining)};
    }
    return {{}, view.length_text};
}

void pad_seek_start(PadSeekState& state, std::size_t position, const SeekStart& press) {
    state.seek_pointer = press.pointer;
    state.seek_index = position;
    state.seek_left = press.left;
    state.seek_width = press.width;
    // Set at the press already, so a release without any move seeks to the pressed point.
    state.seek_fraction = seek_fraction_at(press.x, press.left, press.width);
}

std::optional<double> pad_window_event(PadSeekState& s, const events::WindowEvent& message) {
    std::optional<double> released_at;
    const std::string_view type = message.type();
    // The pointer and extent stay behind, but `matches` tests seek_index first and the next press
    // overwrites them.
    auto cancel = [&] {
        s.seek_index.reset();
        s.seek_fraction = 0;
    };
    auto matches = [&] { return s.seek_index && seek_pointer_matches(s.seek_pointer, message_pointer_id(message)); };

    if (type == "keydown") {
        if (message.flag("ctrl")) s.ctrl_held = true;
    } else if (type == "keyup") {
        const std::string_view code = message.text("code");
        // Letting go of the key during a drag abandons it: nothing is returned, so no seek
        // follows.
        if (code == "MetaLeft" || code == "MetaRight" || code == "ControlLeft" || code == "ControlRight") {
            s.ctrl_held = false;
            if (s.seek_index) cancel();
        }
    } else if (type == "mousemove") {
        const std::optional<double> x = message.number("pageX");
        // Without a measured width, or without an x in the message, the last fraction stands.
        if (matches() && x && s.seek_width > 0) s.seek_fraction = seek_fraction_at(*x, s.seek_left, s.seek_width);
    } else if (type == "mouseup") {
        if (matches()) {
            // Copied before `cancel` sets the fraction to 0, or every release would seek to the
            // start. The last move decides the value; the release's own position is not read.
            const double fraction = s.seek_fraction;
            cancel();
            released_at = fraction;
        }
    } else if (type == "pointercancel") {
        // Ends the drag like a release but returns no fraction, so the row is not sought.
        if (matches()) cancel();
    }
    return released_at;
}

}  // namespace shared_ui::components
