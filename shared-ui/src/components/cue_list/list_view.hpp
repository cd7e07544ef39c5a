#pragma once
// The parts of `cue_list` that do not depend on the record type: the list's state, one signal
// per field, and the steps that read it, run a rule of list_rules.hpp and write back only the
// fields that changed (so a row re-renders only when something it shows moved). The component
// template (cue_list_impl.hpp) wires these to its elements, its rows and the window input bridge.
//
// UI thread only: everything here runs in the list's renders, its element handlers, its rows'
// handlers, the bridge's receive task and the measuring tasks of the list's scope.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "components/context_menu/context_menu.hpp"
#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/cue_row.hpp"
#include "events/window_event.hpp"
#include "reactive/event.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

// The list instance's state. Copies share the signals (the handles are shared), so handlers and
// tasks capture a copy.
struct ListSignals {
    // Geometry, measured from the page.
    reactive::Signal<std::size_t> window_start;
    reactive::Signal<double> row_height;
    reactive::Signal<double> viewport_height;
    reactive::Signal<double> scroll_top;
    reactive::Signal<double> list_left;
    reactive::Signal<double> list_top;
    reactive::Signal<double> content_width;
    // The list menu.
    reactive::Signal<MenuPoint> menu_point;
    // Row press and drag, modifiers, seeking.
    reactive::Signal<bool> pressed;
    reactive::Signal<std::size_t> drag_source;
    reactive::Signal<std::size_t> drag_target;
    reactive::Signal<PagePoint> last_point;
    reactive::Signal<bool> click_suppressed;
    reactive::Signal<bool> command_held;
    reactive::Signal<bool> shift_held;
    reactive::Signal<std::optional<std::size_t>> seek_row;
    reactive::Signal<std::optional<std::int64_t>> seek_pointer;
    reactive::Signal<double> seek_fraction;
    // Files dragged over the list.
    reactive::Signal<std::size_t> drop_slot;
    reactive::Signal<std::int32_t> drag_depth;
    // The scroll element once mounted; nothing renders from it.
    std::shared_ptr<std::shared_ptr<reactive::MountedElement>> scroll_element =
        std::make_shared<std::shared_ptr<reactive::MountedElement>>();

    ListPointerState pointer() const;
    void store(const ListPointerState& state) const;
    ListGeometry geometry() const;
    void store(const ListGeometry& geometry) const;
    FileDragState file_drag() const;
    void store(const FileDragState& state) const;
};

// The window start follows a scroll offset (in steps of ten rows, written only when it moves).
void update_window(const ListSignals& list, double scroll_offset);
// Starts one measurement of the scroll element, as a task of the current scope; nothing before
// the element is mounted. A failed measurement changes nothing.
void measure_list(const ListSignals& list);

// Handlers of the scroll element and the probe.
void list_mounted(const ListSignals& list, const reactive::Event& event);
void list_scrolled(const ListSignals& list, const reactive::Event& event);
void probe_resized(const ListSignals& list, std::span<const std::size_t> shown, std::optional<std::size_t> selected,
                   const reactive::Event& event);
void list_context_menu(const ListSignals& list, reactive::Event& event);
void list_drag_enter(const ListSignals& list, ListKind kind, reactive::Event& event);
void list_drag_over(const ListSignals& list, ListKind kind, std::size_t shown_count, reactive::Event& event);
void list_drag_leave(const ListSignals& list, ListKind kind);
// Ends the file drag; the drop to report, if any.
std::optional<FileDrop> list_drop(const ListSignals& list, ListKind kind, std::span<const std::size_t> shown,
                                  reactive::Event& event);

// What the rows report, turned into list state.
void row_pressed(const ListSignals& list, std::size_t record_index, const reactive::Event& event);
void row_entered(const ListSignals& list, const reactive::Event& event, std::size_t record_index, std::uint8_t side);
// The click to report, if any.
std::optional<RowClick> row_released(const ListSignals& list, std::size_t record_index, const reactive::Event& event);
void row_seek_started(const ListSignals& list, std::size_t record_index, double page_x,
                      std::optional<std::int64_t> pointer_id);

// One message of the window input bridge; the reorder and seek to report, in that order.
WindowEventStep list_window_message(const ListSignals& list, const events::WindowEvent& message,
                                    std::span<const std::size_t> shown);

// Class texts and the id of the scroll element.
std::string list_container_class(ListKind kind);
std::string list_scroll_class(ListKind kind, bool pressed, bool file_drag_active);
// "cue-list-scroll" for the main list (and kind 3), which other parts of the desk find by it.
std::optional<std::string> list_scroll_id(ListKind kind);
bool has_list_header(ListKind kind);
std::string rows_style(std::size_t rows);

}  // namespace shared_ui::components
