#pragma once
// The pad grid's definition (included at the end of pad_grid.hpp). Its rules are in
// pad_rules.hpp; what is here holds the grid's signals and meets the records.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/pad_grid/pad_rules.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"

namespace shared_ui::components {
namespace grid_detail {

// A released seek whose completion has not ended yet: the row's position and the fraction.
struct PendingSeek {
    std::size_t position = 0;
    double fraction = 0;
    friend bool operator==(const PendingSeek&, const PendingSeek&) = default;
};

// The grid's state, one signal per field, so a step re-renders only through what it changed.
struct GridSignals {
    reactive::Signal<bool> ctrl_held{false};
    reactive::Signal<std::optional<std::size_t>> seek_index{std::nullopt};
    reactive::Signal<std::optional<std::int64_t>> seek_pointer{std::nullopt};
    reactive::Signal<std::string> seek_row_id{std::string()};
    reactive::Signal<double> seek_fraction{0.0};
    reactive::Signal<double> seek_left{0.0};
    reactive::Signal<double> seek_width{0.0};
    reactive::Signal<std::optional<PendingSeek>> pending_seek{std::nullopt};
    reactive::Signal<std::size_t> measured_columns{std::size_t{0}};
    reactive::Signal<std::uint32_t> resize_tick{0u};

    PadSeekState seek() const {
        return PadSeekState{ctrl_held.peek(),     seek_index.peek(),    seek_pointer.peek(), seek_row_id.peek(),
                            seek_fraction.peek(), seek_left.peek(),     seek_width.peek()};
    }
    void store(const PadSeekState& s) const {
        ctrl_held.set_if_different(s.ctrl_held);
        seek_index.set_if_different(s.seek_index);
        seek_pointer.set_if_different(s.seek_pointer);
        seek_row_id.set_if_different(s.seek_row_id);
        seek_fraction.set_if_different(s.seek_fraction);
        seek_left.set_if_different(s.seek_left);
        seek_width.set_if_different(s.seek_width);
    }
};

// Runs the measurement script of grid `number` and keeps its answer when the column count moved.
inline runtime::Task<void> measure_grid(std::uint64_t number, reactive::Signal<std::size_t> measured_columns) {
    std::shared_ptr<reactive::Evaluator> page = reactive::eval(measure_script(number));
    auto reply = co_await page->recv();
    if (!reply) co_return;
    const std::optional<GridMeasure> measure = read_grid_measure(*reply);
    if (!measure) co_return;
    measured_columns.set_if_different(measured_column_count(*measure));
}

// The seek's completion, then the pad may show the row's own position again.
inline runtime::Task<void> finish_seek(runtime::Task<void> seek, reactive::Signal<std::optional<PendingSeek>> pending) {
    co_await std::move(seek);
    pending.write(std::nullopt);
}

inline reactive::VNode pager_button(const char* icon, const char* hint, bool disabled, reactive::EventHandler onclick) {
    ButtonProps props;
    props.icon = &asset(icon);
    props.tooltip = hint;
    props.disabled = disabled;
    props.onclick = std::move(onclick);
    return reactive::component(default_button, std::move(props));
}

}  // namespace grid_detail

template <PadTraits Traits>
reactive::Element pad_grid(const PadGridProps<Traits>& props) {
    using Record = typename Traits::Record;
    using grid_detail::PendingSeek;
    using reactive::el;
    using reactive::Event;

    const std::uint64_t number = reactive::use_hook([] { return next_grid_number(); });
    const grid_detail::GridSignals grid = reactive::use_hook([] { return grid_detail::GridSignals{}; });

    // The pads' handlers keep one identity for the grid's life, so a pad whose own props did not
    // change skips its render, and follow the newest props.
    auto play = reactive::use_callback<std::size_t>([f = props.on_play](std::size_t at) { f(at); });
    auto stop = reactive::use_callback<std::size_t>([f = props.on_stop](std::size_t at) { f(at); });
    auto seek_start = reactive::use_callback<std::size_t, SeekStart>([grid, items = props.items](std::size_t at, SeekStart s) {
        std::string id;
        if (std::optional<Record> record = items.at(at).try_read()) id = std::string(Traits::id(*record));
        grid.store(pad_seek_start(grid.seek(), at, std::move(id), s.left, s.width, s.x, s.pointer));
    });
    auto seek_area = reactive::use_callback<std::size_t, double, double>([grid](std::size_t at, double left, double width) {
        if (grid.seek_index.peek() != at) return;
        grid.seek_left.set_if_different(left);
        grid.seek_width.set_if_different(width);
    });

    // The bridge keeps the handler of the first render; it calls through this one.
    auto window_message = reactive::use_callback<const events::WindowEvent&>(
        [grid, items = props.items, on_seek = props.on_seek](const events::WindowEvent& message) {
            PadSeekStep step = pad_window_event(grid.seek(), message);
            grid.store(step.state);
            if (!step.release || !items.exists()) return;
            // The row is found again by id: rows may have moved while the pointer was down.
            std::optional<std::size_t> position;
            items.with([&](const std::vector<Record>& records) {
                for (std::size_t i = 0; i < records.size() && !position; ++i)
                    if (Traits::id(records[i]) == step.release->row_id) position = i;
            });
            if (!position) return;
            grid.pending_seek.write(PendingSeek{*position, step.release->fraction});
            reactive::spawn(grid_detail::finish_seek(on_seek(*position, step.release->fraction), grid.pending_seek));
        });
    events::use_key_events([window_message](const events::WindowEvent& message) { window_message(message); });

    const bool fill = props.fill;
    auto onmounted = reactive::use_event_handler([grid, number, fill](Event&) {
        if (fill) reactive::spawn(grid_detail::measure_grid(number, grid.measured_columns));
    });
    auto onresize = reactive::use_event_handler([grid, number, fill](Event&) {
        if (fill) reactive::spawn(grid_detail::measure_grid(number, grid.measured_columns));
        grid.resize_tick.update([](std::uint32_t& tick) { ++tick; });
    });

    // ---- render ----
    const PadPage page = pad_page(props.indices.size(), props.page, props.columns, props.rows, fill);
    const bool has_leading = fill && props.leading.ok();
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
    const std::size_t fillers = fill ? layout.fillers : page.cells - page.count;
    for (std::size_t i = 0; i < page.count; ++i) {
        const std::size_t at = props.indices[page.start + i];
        CuePadProps<Traits> pad{.items = props.items};
        pad.grid_style = style;
        pad.resize_tick = resize_tick;
        pad.fill_with_leading = has_leading;
        pad.groups = props.groups;
        pad.position = at;
        pad.fill = fill;
        pad.seek_ready = seek_ready;
        pad.seeking = seek_index == at || (pending && pending->position == at);
        pad.seek_fraction = seek_index == at ? seek_fraction : (pending && pending->position == at ? pending->fraction : 0.0);
        pad.on_play = play;
        pad.on_stop = stop;
        pad.on_seek_start = seek_start;
        pad.on_seek_area = seek_area;
        grid_el.child(reactive::component(cue_pad<Traits>, std::move(pad)));
    }
    for (std::size_t i = 0; i < fillers; ++i) grid_el.child(el("div").cls("pad empty"));

    const std::size_t shown_page = page.page;
    const std::size_t pages = page.pages;
    auto previous = reactive::use_event_handler(
        [f = props.on_page, shown_page](Event&) { f(shown_page > 0 ? shown_page - 1 : 0); });
    auto next = reactive::use_event_handler(
        [f = props.on_page, shown_page, pages](Event&) { f(std::min(shown_page + 1, pages - 1)); });
    auto pager = el("div");
    pager.cls("pad-pager horizontal center")
        .child(grid_detail::pager_button("icons/chevron-left.svg", "Previous page", shown_page == 0, previous))
        .child(el("div").cls("label").text(pager_label(page)))
        .child(grid_detail::pager_button("icons/chevron-right.svg", "Next page", shown_page + 1 >= pages, next));

    return reactive::Element(
        el("div").cls("pad-view content-no-scroll").child(std::move(grid_el)).child(std::move(pager)).build());
}

}  // namespace shared_ui::components
