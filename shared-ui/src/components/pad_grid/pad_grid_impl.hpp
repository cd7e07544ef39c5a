/*
 * Renders one page or one strip of pads and connects their handlers to the grid's signals. A press
 * on a pad records its position and row id, window messages then move the fraction, and a release
 * is turned back into a current row position for on_seek. The render reads the same signals and
 * hands each pad its share as props. The hooks stand outside every condition and loop, so each
 * render calls them in the same order.
 */
#pragma once
// The pad grid's definition (included at the end of pad_grid.hpp). Its rules are in
// pad_rules.hpp and its state and record-independent steps in grid_view.hpp; what is here meets
// the records and renders.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "components/pad_grid/grid_view.hpp"
#include "components/pad_grid/pad_rules.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"

namespace shared_ui::components {
template <PadTraits Traits>
reactive::Element pad_grid(const PadGridProps<Traits>& props) {
    using Record = typename Traits::Record;
    using reactive::el;
    using reactive::Event;

    // Drawn once per instance. A new number on a later render would change the element's id, and a
    // measuring script still waiting for the old id would not find it.
    const std::uint64_t number = reactive::use_hook([] { return next_grid_number(); });
    const GridSignals grid = reactive::use_hook([] { return GridSignals{}; });

    // The pads' handlers keep one identity for the grid's life, so a pad whose own props did not
    // change skips its render, and follow the newest props.
    auto play = reactive::use_callback<std::size_t>([f = props.on_play](std::size_t at) { f(at); });
    auto stop = reactive::use_callback<std::size_t>([f = props.on_stop](std::size_t at) { f(at); });
    auto seek_start = reactive::use_callback<std::size_t, double, double, double, std::int64_t>(
        [grid, items = props.items](std::size_t at, double left, double width, double x, std::int64_t pointer) {
            const SeekStart press{left, width, x, pointer_of(pointer)};
            // A position that names no row still starts a drag, with an empty id. The view has to
            // last only for the call, since grid_seek_started copies it into a string.
            std::optional<Record> record = items.at(at).try_read();
            grid_seek_started(grid, at, record ? std::string_view(Traits::id(*record)) : std::string_view(), press);
        });
    auto seek_area = reactive::use_callback<std::size_t, double, double>(
        [grid](std::size_t at, double left, double width) { grid_seek_area(grid, at, left, width); });

    // The bridge keeps the handler of the first render; it calls through this one.
    auto window_message = reactive::use_callback<const events::WindowEvent&>(
        [grid, items = props.items, on_seek = props.on_seek](const events::WindowEvent& message) {
            // The rules get the message before the list is checked, so a drag ends and the key
            // state stays current even when the list no longer exists.
            const std::optional<PadSeekRelease> release = grid_window_message(grid, message);
            if (!release || !items.exists()) return;
            // The row is found again by id: rows may have moved while the pointer was down.
            std::optional<std::size_t> position;
            // The first row with the id wins. A row pressed at position 1 that has since moved to
            // 3 gives 3, and the seek and the held bar both use that new position.
            items.with([&](const std::vector<Record>& records) {
                for (std::size_t i = 0; i < records.size() && !position; ++i)
                    if (Traits::id(records[i]) == release->row_id) position = i;
            });
            // The row was removed during the drag: the release is dropped and on_seek is not
            // called.
            if (!position) return;
            reactive::spawn(finish_seek(grid, PendingSeek{*position, release->fraction}, on_seek(*position, release->fraction)));
        });
    events::use_key_events([window_message](const events::WindowEvent& message) { window_message(message); });

    const bool fill = props.fill;
    auto onmounted = reactive::use_event_handler([grid, number, fill](Event&) {
        if (fill) reactive::spawn(measure_grid(grid, number));
    });
    // A new width can change how many pads fit, so a strip is measured again. The tick moves in
    // both modes, because pads receive it in both.
    auto onresize = reactive::use_event_handler([grid, number, fill](Event&) {
        if (fill) reactive::spawn(measure_grid(grid, number));
        grid_resized(grid);
    });

    // ---- render ----
    const PadPage page = pad_page(props.indices.size(), props.page, props.columns, props.rows, fill);
    // In paged mode a leading element is ignored, even one that is ok().
    const bool has_leading = fill && props.leading.ok();
    // The leading element takes a cell, so it counts as shown: 5 pads and a leading element in one
    // row with 8 measured columns give 8 columns and 2 fillers.
    const FillLayout layout =
        fill ? fill_layout(page.count + (has_leading ? 1 : 0), props.fill_rows, props.columns, grid.measured_columns.read())
             : FillLayout{};
    const std::string style = fill ? fill_grid_style(layout) : paged_grid_style(props.columns, props.rows);
    const std::uint32_t resize_tick = grid.resize_tick.read();
    const bool seek_ready = grid.ctrl_held.read() && !fill;
    const std::optional<std::size_t> seek_index = grid.seek_index.read();
    const double seek_fraction = grid.seek_fraction.read();
    const std::optional<PendingSeek> pending = grid.pending_seek.read();

    auto grid_el = el("div");
    grid_el.attr("id", fmt::format("pad-grid-{}", number))
        .cls(fill ? "pad-grid fill-row" : "pad-grid ")
        .attr("style", style)
        .on("mounted", onmounted)
        .on("resize", onresize);
    grid_el.child(has_leading ? props.leading.as_child() : reactive::placeholder());
    // A last page with 3 rows in a 4 x 4 grid gets 13 empty pads, which keep the grid's shape.
    const std::size_t fillers = fill ? layout.fillers : page.cells - page.count;
    for (std::size_t i = 0; i < page.count; ++i) {
        // From the place on the page to the place in `items`: with 16 cells, the third pad of the
        // second page is indices[18]. The handlers and the seek state all use the position in
        // `items`.
        const std::size_t at = props.indices[page.start + i];
        CuePadProps<Traits> pad{.items = props.items};
        pad.grid_style = style;
        pad.resize_tick = resize_tick;
        pad.fill_with_leading = has_leading;
        pad.groups = props.groups;
        pad.position = at;
        pad.fill = fill;
        pad.seek_ready = seek_ready;
        // Two sources can mark a pad: the drag in progress and a released seek that has not ended.
        // An empty optional equals no position, so neither matches by accident.
        pad.seeking = seek_index == at || (pending && pending->position == at);
        // The drag in progress comes first. If a pad was released at 0.25 and is pressed again at
        // 0.6 before that seek ends, it shows 0.6.
        pad.seek_fraction = seek_index == at ? seek_fraction : (pending && pending->position == at ? pending->fraction : 0.0);
        pad.on_play = play;
        pad.on_stop = stop;
        pad.on_seek_start = seek_start;
        pad.on_seek_area = seek_area;
        grid_el.child(reactive::component(cue_pad<Traits>, std::move(pad)));
    }
    for (std::size_t i = 0; i < fillers; ++i) grid_el.child(el("div").cls("pad empty"));

    // The clamped page, not props.page: if the owner asks for page 9 of 3, the last page is shown
    // and "previous" asks for index 1.
    const std::size_t shown_page = page.page;
    const std::size_t pages = page.pages;
    auto previous = reactive::use_event_handler(
        [f = props.on_page, shown_page](Event&) { f(shown_page > 0 ? shown_page - 1 : 0); });
    // pad_page gives at least one page, so `pages - 1` cannot wrap.
    auto next = reactive::use_event_handler(
        [f = props.on_page, shown_page, pages](Event&) { f(std::min(shown_page + 1, pages - 1)); });
    auto pager = el("div");
    pager.cls("pad-pager horizontal center")
        .child(pager_button("icons/chevron-left.svg", "Previous page", shown_page == 0, previous))
        .child(el("div").cls("label").text(pager_label(page)))
        .child(pager_button("icons/chevron-right.svg", "Next page", shown_page + 1 >= pages, next));

    return reactive::Element(
        el("div").cls("pad-view content-no-scroll").child(std::move(grid_el)).child(std::move(pager)).build());
}

template <PadTraits Traits>
reactive::Element pad_view_grid(PadGridProps<Traits> grid, bool pinned) {
    // Pages of the full view; the strip is one row whatever these say.
    grid.columns = 4;
    grid.rows = 4;
    // With a single row, fill_layout ignores `columns` and takes the count from the measurement
    // and the pads shown.
    grid.fill_rows = 1;
    grid.fill = pinned;
    reactive::VNode pads = reactive::component(pad_grid<Traits>, std::move(grid));
    if (!pinned) return reactive::Element(std::move(pads));
    return reactive::el("div").cls("pinned-strip").child(std::move(pads));
}

}  // namespace shared_ui::components
