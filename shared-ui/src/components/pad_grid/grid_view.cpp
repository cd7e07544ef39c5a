/*
 * Runs the grid's seek and measuring steps against its signals. A seek step copies the drag fields
 * into a plain PadSeekState, lets a function from the pad rules change the copy, and stores it
 * back field by field. The pressed row's id travels beside that state, because the rules know a
 * pad only by its position. The tasks take GridSignals by value and write to it once what they
 * wait for has ended.
 */
#include "components/pad_grid/grid_view.hpp"

#include <memory>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "reactive/component.hpp"
#include "reactive/mounted_element.hpp"

namespace shared_ui::components {

PadSeekState GridSignals::seek() const {
    PadSeekState state;
    state.ctrl_held = ctrl_held.peek();
    state.seek_index = seek_index.peek();
    state.seek_pointer = seek_pointer.peek();
    state.seek_fraction = seek_fraction.peek();
    state.seek_left = seek_left.peek();
    state.seek_width = seek_width.peek();
    return state;
}

void GridSignals::store(const PadSeekState& state) const {
    ctrl_held.set_if_different(state.ctrl_held);
    seek_index.set_if_different(state.seek_index);
    seek_pointer.set_if_different(state.seek_pointer);
    seek_fraction.set_if_different(state.seek_fraction);
    seek_left.set_if_different(state.seek_left);
    seek_width.set_if_different(state.seek_width);
}

void grid_seek_started(const GridSignals& grid, std::size_t position, std::string_view row_id, const SeekStart& press) {
    // Overwritten even when empty, so a press on no row cannot release with the id of an earlier
    // drag.
    grid.seek_row_id.set_if_different(std::string(row_id));
    PadSeekState state = grid.seek();
    pad_seek_start(state, position, press);
    grid.store(state);
}

void grid_seek_area(const GridSignals& grid, std::size_t position, double left, double width) {
    // An empty optional differs from every position, so an extent that arrives after the drag has
    // ended is dropped too.
    if (grid.seek_index.peek() != position) return;
    grid.seek_left.set_if_different(left);
    grid.seek_width.set_if_different(width);
}

std::optional<PadSeekRelease> grid_window_message(const GridSignals& grid, const events::WindowEvent& message) {
    PadSeekState state = grid.seek();
    const std::optional<double> released_at = pad_window_event(state, message);
    // Stored before the release is looked at: the rules have just cleared seek_index, and
    // returning first would leave the drag running. The row id is not part of this state, so it
    // can still be read below.
    grid.store(state);
    if (!released_at) return std::nullopt;
    return PadSeekRelease{grid.seek_row_id.peek(), *released_at};
}

runtime::Task<void> finish_seek(GridSignals grid, PendingSeek released, runtime::Task<void> seek) {
    // The release has already cleared seek_index, so from here until the seek ends this value
    // alone keeps the bar in place.
    grid.pending_seek.write(released);
    co_await std::move(seek);
    grid.pending_seek.write(std::nullopt);
}

runtime::Task<void> measure_grid(GridSignals grid, std::uint64_t number) {
    std::shared_ptr<reactive::Evaluator> page = reactive::eval(measure_script(number));
    auto reply = co_await page->recv();
    // No reply, or one that cannot be parsed, keeps the column count of the last measurement.
    if (!reply) co_return;
    const std::optional<GridMeasure> measure = read_grid_measure(*reply);
    if (!measure) co_return;
    grid.measured_columns.set_if_different(measured_column_count(*measure));
}

void grid_resized(const GridSignals& grid) {
    // Only the change matters: the pads get the tick as a prop, so wrapping around to 0 does no
    // harm.
    grid.resize_tick.update([](std::uint32_t& tick) { ++tick; });
}

reactive::VNode pager_button(const char* icon, const char* hint, bool disabled, reactive::EventHandler onclick) {
    ButtonProps props;
    props.icon = &asset(icon);
    props.tooltip = hint;
    props.disabled = disabled;
    props.onclick = std::move(onclick);
    return reactive::component(default_button, std::move(props));
}

}  // namespace shared_ui::components
