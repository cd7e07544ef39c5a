/*
 * Connects the pure list rules to the page. A handler pulls the data it needs out of a page event,
 * takes a snapshot of the list's signals, passes both to a rule function and stores the state that
 * comes back, so the decisions stay in the rules and the signals hold the only lasting state.
 * Measuring and scrolling run as spawned tasks on the scroll element, which the mount handler
 * records first. Clicks, reorders, seeks and file drops are returned to the caller, after the new
 * state has been stored. The string helpers at the end derive classes, ids and styles from the
 * list kind and drag state.
 */
#include "components/cue_list/list_view.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "runtime/task.hpp"

namespace shared_ui::components {

namespace {

// The pointer data of a mouse, pointer or drag event; null for any other.
const reactive::PointData* point_of(const reactive::Event& event) {
    // The three event types are tried in turn because each carries the same point data as a base.
    // The result is borrowed from the event and must not be kept past it.
    if (const auto* mouse = event.data<reactive::MouseData>()) return mouse;
    if (const auto* pointer = event.data<reactive::PointerData>()) return pointer;
    if (const auto* drag = event.data<reactive::DragData>()) return drag;
    return nullptr;
}

// Takes both arguments by value: the task can outlive the handler that spawned it, and references
// would dangle after the first suspension.
runtime::Task<void> measure_task(ListSignals list, std::shared_ptr<reactive::MountedElement> element) {
    auto rect = co_await element->client_rect();
    // A failed measurement leaves the stored geometry as it was.
    if (!rect) co_return;
    // The geometry is read after the await, not before. All its fields are written back, so an
    // older snapshot would undo a scroll or probe resize stored while the task was waiting.
    list.store(list_measured(list.geometry(), ClientRect{rect->x, rect->y, rect->width, rect->height}));
}

// The list scrolls sideways never, so only the vertical offset is set. (The page's scroll event
// that follows stores the offset the page settled on.)
runtime::Task<void> scroll_task(std::shared_ptr<reactive::MountedElement> element, double top) {
    (void)co_await element->scroll(0, top, reactive::ScrollBehavior::instant);
}

// The rules compare kinds as numbers (0 and 1 take files, 0 to 2 show a ghost row), so reordering
// the ListKind enumerators changes what a list accepts.
std::uint8_t kind_byte(ListKind kind) { return static_cast<std::uint8_t>(kind); }

}  // namespace

// A field added to ListPointerState must be read here and written in the matching store; left out,
// every step would start from its default value.
ListPointerState ListSignals::pointer() const {
    return ListPointerState{
        .pressed = pressed.peek(),
        .drag_source = drag_source.peek(),
        .drag_target = drag_target.peek(),
        .last_point = last_point.peek(),
        .click_suppressed = click_suppressed.peek(),
        .command_held = command_held.peek(),
        .shift_held = shift_held.peek(),
        .seek_row = seek_row.peek(),
        .seek_pointer = seek_pointer.peek(),
        .seek_fraction = seek_fraction.peek(),
    };
}

// Writes back the whole state, including fields the step left alone. Nothing may change these
// signals between taking the snapshot and storing it, or that change is lost.
void ListSignals::store(const ListPointerState& state) const {
    pressed.set_if_different(state.pressed);
    drag_source.set_if_different(state.drag_source);
    drag_target.set_if_different(state.drag_target);
    last_point.set_if_different(state.last_point);
    click_suppressed.set_if_different(state.click_suppressed);
    command_held.set_if_different(state.command_held);
    shift_held.set_if_different(state.shift_held);
    seek_row.set_if_different(state.seek_row);
    seek_pointer.set_if_different(state.seek_pointer);
    seek_fraction.set_if_different(state.seek_fraction);
}

ListGeometry ListSignals::geometry() const {
    return ListGeometry{
        .viewport_height = viewport_height.peek(),
        .row_height = row_height.peek(),
        .content_width = content_width.peek(),
        .list_left = list_left.peek(),
        .list_top = list_top.peek(),
        .scroll_top = scroll_top.peek(),
    };
}

void ListSignals::store(const ListGeometry& geometry) const {
    viewport_height.set_if_different(geometry.viewport_height);
    row_height.set_if_different(geometry.row_height);
    content_width.set_if_different(geometry.content_width);
    list_left.set_if_different(geometry.list_left);
    list_top.set_if_different(geometry.list_top);
    // Nothing renders from the scroll offset; every scroll event stores it.
    scroll_top.set_if_different(geometry.scroll_top);
}

FileDragState ListSignals::file_drag() const { return FileDragState{drag_depth.peek(), drop_slot.peek()}; }

void ListSignals::store(const FileDragState& state) const {
    drag_depth.set_if_different(state.depth);
    drop_slot.set_if_different(state.drop_slot);
}

// Takes the pitch from the stored row height, so a new height must be stored before this call.
// With 50 px rows the pitch is 53 px: offset 2000 falls in row 37, and 800 px of rows above it,
// rounded down to a ten, gives start 20. Offset 2053 gives 20 again, so nothing is written.
void update_window(const ListSignals& list, double scroll_offset) {
    list.window_start.set_if_different(window_start_for(scroll_offset, list.row_height.peek()));
}

void measure_list(const ListSignals& list) {
    std::shared_ptr<reactive::MountedElement> element = *list.scroll_element;
    // Before the element is mounted there is nothing to measure.
    if (!element) return;
    reactive::spawn(measure_task(list, std::move(element)));
}

void list_mounted(const ListSignals& list, const reactive::Event& event) {
    // Recorded before measuring, since measure_list reads the element from here.
    if (const auto* mounted = event.data<reactive::MountedData>()) *list.scroll_element = mounted->element;
    measure_list(list);
}

void list_scrolled(const ListSignals& list, const reactive::Event& event) {
    const auto* scroll = event.data<reactive::ScrollData>();
    if (!scroll) return;
    list.store(components::list_scrolled(list.geometry(), scroll->client_height, scroll->scroll_top));
    update_window(list, scroll->scroll_top);
}

void probe_resized(const ListSignals& list, std::span<const std::size_t> shown, std::optional<std::size_t> selected,
                   const reactive::Event& event) {
    const auto* resize = event.data<reactive::ResizeData>();
    if (!resize || !resize->content_box_size) return;
    auto [width, height] = *resize->content_box_size;
    // The shown records are in record order, so the selected one's position is a search away.
    std::optional<std::size_t> selected_position;
    // With shown records 2, 5 and 9, a selected 5 gives position 1. A selected 6 is hidden: the
    // search stops at 9, the comparison fails and no position is passed on.
    if (selected) {
        const auto at = std::lower_bound(shown.begin(), shown.end(), *selected);
        if (at != shown.end() && *at == *selected) selected_position = static_cast<std::size_t>(at - shown.begin());
    }
    ProbeResize resized = components::probe_resized(list.geometry(), shown.size(), selected_position, width, height);
    list.store(resized.geometry);
    // Runs after the store, because it needs the new row height and the offset already adjusted to
    // it. The rows for that offset are thus chosen before the page is asked to scroll there.
    if (resized.row_height_changed) update_window(list, list.scroll_top.peek());
    if (resized.scroll_to) {
        if (std::shared_ptr<reactive::MountedElement> element = *list.scroll_element)
            reactive::spawn(scroll_task(std::move(element), *resized.scroll_to));
    }
}

void list_context_menu(const ListSignals& list, reactive::Event& event) {
    event.prevent_default();
    if (const auto* point = point_of(event)) list.menu_point.write(MenuPoint({point->client_x, point->client_y}));
}

void list_drag_enter(const ListSignals& list, ListKind kind, reactive::Event& event) {
    // The page's default is cancelled on every list, including those that take no files.
    event.prevent_default();
    FileDragEnter enter = file_drag_enter(list.file_drag(), kind_byte(kind));
    // Measured before the count goes up, so the drag's positions use a fresh top edge.
    if (enter.measure) measure_list(list);
    list.store(enter.state);
}

void list_drag_over(const ListSignals& list, ListKind kind, std::size_t shown_count, reactive::Event& event) {
    // Cancelled before the point check: a browser delivers a drop only where the drag-over default
    // was prevented.
    event.prevent_default();
    const auto* point = point_of(event);
    if (!point) return;
    list.store(file_drag_over(list.file_drag(), kind_byte(kind), point->client_y, list.geometry(), shown_count));
}

// Moving onto a child enters the child before leaving the parent, so the depth goes 1, 2, 1 and
// the drag stays active; only leaving the list itself brings it to 0.
void list_drag_leave(const ListSignals& list, ListKind kind) {
    list.store(file_drag_leave(list.file_drag(), kind_byte(kind)));
}

std::optional<FileDrop> list_drop(const ListSignals& list, ListKind kind, std::span<const std::size_t> shown,
                                  reactive::Event& event) {
    // Without this the browser could open the dropped file in place of the page.
    event.prevent_default();
    std::vector<std::string> paths;
    if (const auto* drag = event.data<reactive::DragData>()) {
        for (const auto& file : drag->data_transfer.files) paths.push_back(file.path);
    }
    FileDropStep step = file_drop(list.file_drag(), kind_byte(kind), std::move(paths), shown);
    // Stored even when nothing is reported, so the drag ends on this list either way.
    list.store(step.state);
    return std::move(step.report);
}

void row_pressed(const ListSignals& list, std::size_t record_index, const reactive::Event& event) {
    const auto* point = point_of(event);
    if (!point) return;
    list.store(drag_pointer_down(list.pointer(), record_index, PagePoint{point->page_x, point->page_y}));
}

// Uses page coordinates like row_pressed, since the two points are compared. From (100, 200), a
// move to (102, 203) is about 3.6 px and is ignored; (103, 204) is 5 px and counts.
void row_entered(const ListSignals& list, const reactive::Event& event, std::size_t record_index, std::uint8_t side) {
    const auto* point = point_of(event);
    if (!point) return;
    list.store(drag_pointer_move(list.pointer(), PagePoint{point->page_x, point->page_y}, record_index, side));
}

std::optional<RowClick> row_released(const ListSignals& list, std::size_t record_index, const reactive::Event& event) {
    const auto* point = point_of(event);
    // A release without point data still goes through the rule, as a plain one without Shift, so
    // that a pending click suppression is cleared.
    RowRelease release = drag_pointer_up(list.pointer(), record_index, point && point->shift_key);
    list.store(release.state);
    return release.click;
}

void row_seek_started(const ListSignals& list, std::size_t record_index, double page_x,
                      std::optional<std::int64_t> pointer_id) {
    // The geometry supplies the left edge and width: with the list at 200 px and 800 px wide, a
    // press at page x 600 starts the seek at 0.5.
    list.store(seek_start(list.pointer(), record_index, page_x, pointer_id, list.geometry()));
}

// The caller still has to act on the returned reorder and seek; only the state is handled here.
// The shown records must be the ones currently rendered, because a touch is mapped to a record
// through them.
WindowEventStep list_window_message(const ListSignals& list, const events::WindowEvent& message,
                                    std::span<const std::size_t> shown) {
    WindowEventStep step = list_window_event(list.pointer(), message, list.geometry(), shown);
    list.store(step.state);
    return step;
}

std::string list_container_class(ListKind kind) {
    return fmt::format("cue-list-container {}", kind == ListKind::Strip ? "" : "content-no-scroll");
}

std::string list_scroll_class(ListKind kind, bool pressed, bool file_drag_active) {
    return fmt::format("cue-list {} {} {}", kind == ListKind::Strip ? "" : "content", pressed ? "dragging" : "",
                       file_drag_active ? "file-drag" : "");
}

std::optional<std::string> list_scroll_id(ListKind kind) {
    if (kind == ListKind::Main || kind == ListKind::Remote) return std::string("cue-list-scroll");
    return std::nullopt;
}

bool has_list_header(ListKind kind) { return kind == ListKind::Main || kind == ListKind::Remote; }

// The row count goes to the style sheet as a unitless custom property: 120 rows give "--rows:
// 120;".
std::string rows_style(std::size_t rows) { return fmt::format("--rows: {};", rows); }

}  // namespace shared_ui::components
