/*
 * Turns presses, moves, wheel turns and menu commands into edits of the equaliser. A press on the
 * drawing or on a handle sets the dragging cell, window-wide moves then edit that band, and a
 * release or cancel clears the cell. Handlers peek at the signals, change a copy of the current
 * equaliser and hand it to the owner, so nothing here alters the shown one directly. Positions can
 * be turned into frequency and gain only after measure_graph has filled in the size and origin.
 */
#include "ui/components/eq_editor/eq_input.hpp"

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include "engine/state/cue_list.hpp"
#include "reactive/event_data.hpp"
#include "runtime/time.hpp"
#include "ui/components/eq_editor/eq_maths.hpp"

namespace tolvane::ui::components::eq_editor {

namespace {

constexpr std::string_view blur_script = "if (document.activeElement) document.activeElement.blur();";
constexpr auto measure_retry = std::chrono::milliseconds(50);

// Mouse, pointer and wheel data share the PointData base, but the event is asked for each concrete
// type in turn. The result points into the event and must not be kept beyond it.
const reactive::PointData* point_of(const reactive::Event& event) {
    if (const auto* mouse = event.data<reactive::MouseData>()) return mouse;
    if (const auto* pointer = event.data<reactive::PointerData>()) return pointer;
    if (const auto* wheel = event.data<reactive::WheelData>()) return wheel;
    return nullptr;
}

const reactive::PointData* primary_press(const reactive::Event& event) {
    const reactive::PointData* press = point_of(event);
    if (!press || press->trigger_button() != reactive::MouseButton::primary) return nullptr;
    return press;
}

// The mouse handlers prevent the default action of the press, which also stops the browser from
// moving the focus. Without this script a text field would keep it while the graph is being used.
void blur(const EditorLinks& links) {
    if (links.document) (void)links.document->eval(std::string(blur_script));
}

template <class T>
void set(const reactive::Signal<T>& signal, T value) {
    (void)signal.set_if_different(std::move(value));
}

bool measured(const EditorCells& c) { return c.width.peek() > 0 && c.height.peek() > 0; }

// An integer "pointerId" (a touch or pen pointer's message); none for the mouse and keys.
std::optional<std::int64_t> pointer_id(const shared_ui::events::WindowEvent& message) {
    const std::optional<double> id = message.number("pointerId");
    // Fractions and NaN fail the trunc comparison. The limit lies just under 2^53, so the value is
    // an exact integer in a double and the cast cannot overflow.
    if (!id || std::trunc(*id) != *id || std::fabs(*id) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(*id);
}

// Applies one move to the dragged band. Until the pointer has passed the threshold the recorded
// start stays and the band does not change; then the start is cleared, so later moves count even
// when they come back close to it.
void drag_move(const EditorLinks& links, double page_x, double page_y) {
    const EditorCells& c = links.cells;
    const auto index = c.dragging.peek();
    if (!index || !measured(c)) return;
    if (const auto start = c.drag_start.peek()) {
        if (!drag_passes(*start, page_x, page_y)) return;
        c.drag_start.write(std::nullopt);
    }
    const float w = c.width.peek();
    const float h = c.height.peek();
    // edit_band fetches the equaliser afresh and checks the index, so a move for a band that has
    // gone does nothing.
    edit_band(links, *index, [&](Band& band) {
        band.freq = freq_at(page_x - c.left.peek(), w);
        // Cuts and notches keep their stored gain, which is there again if the type is changed
        // back.
        if (!gainless(band.type)) band.gain = gain_at(page_y - c.top.peek(), h);
    });
}

}  // namespace

std::optional<Equalizer> current_eq(const EditorLinks& links) {
    if (!links.eq.exists()) return std::nullopt;
    return links.eq.peek();
}

void emit_eq_change(const EditorLinks& links, Equalizer eq) { links.on_change(normalised(std::move(eq))); }

// Drag and selection are cleared even when the index turns out to be invalid. Both are indices:
// after erasing band 1 of 0, 1, 2 the old band 2 is band 1, and a drag left running would move the
// wrong one.
void remove_band(const EditorLinks& links, std::size_t index) {
    auto eq = current_eq(links);
    set(links.cells.dragging, std::optional<std::size_t>());
    set(links.selected, std::optional<std::size_t>());
    if (!eq || index >= eq->band.size()) return;
    eq->band.erase(eq->band.begin() + static_cast<std::ptrdiff_t>(index));
    emit_eq_change(links, std::move(*eq));
}

// The browser sends pointerdown before the matching mousedown, so the id is in place when a drag
// starts. Further fingers are not primary and do not replace it.
void graph_pointer_down(const EditorLinks& links, reactive::Event& event) {
    const auto* pointer = event.data<reactive::PointerData>();
    if (!pointer || !pointer->is_primary) return;
    set(links.cells.active_pointer, std::optional<std::int32_t>(static_cast<std::int32_t>(pointer->pointer_id)));
}

void graph_context_menu(const EditorLinks& links, reactive::Event& event) {
    event.prevent_default();
    const reactive::PointData* point = point_of(event);
    if (!point) return;
    links.cells.menu_pos.write(std::pair{point->client_x, point->client_y});
}

void graph_wheel(const EditorLinks& links, reactive::Event& event) {
    // With no band selected the default action stays, so the wheel still scrolls the page.
    const auto selected = links.selected.peek();
    if (!selected) return;
    event.prevent_default();
    const auto* wheel = event.data<reactive::WheelData>();
    if (!wheel) return;
    const double d = wheel_pixels(wheel->delta_y, wheel->delta_mode);
    auto eq = current_eq(links);
    if (!eq || *selected >= eq->band.size()) return;
    const WheelOutcome outcome = wheel_band(eq->band[*selected], d, links.cells.wheel_accum.peek());
    // Stored even when no step results; that is how small wheel movements add up to one slope
    // step.
    links.cells.wheel_accum.write(outcome.accum);
    if (!outcome.band) return;
    eq->band[*selected] = *outcome.band;
    emit_eq_change(links, std::move(*eq));
}

void drawing_mouse_down(const EditorLinks& links, reactive::Event& event) {
    const reactive::PointData* press = primary_press(event);
    if (!press) return;
    event.prevent_default();
    const EditorCells& c = links.cells;
    if (!measured(c)) return;
    blur(links);
    auto eq = current_eq(links);
    if (!eq) return;
    // At the limit a click on the drawing only clears the selection.
    if (eq->band.size() >= max_click_bands) {
        set(links.selected, std::optional<std::size_t>());
        return;
    }
    // Relative to the drawing, which covers the measured graph element.
    eq->band.push_back(new_band(freq_at(press->page_x - c.left.peek(), c.width.peek()),
                                gain_at(press->page_y - c.top.peek(), c.height.peek())));
    // Selection and drag are set to the new index before the owner hears of the band. Until its
    // equaliser contains the band, the index checks in eq_editor and edit_band cover the gap.
    const std::size_t index = eq->band.size() - 1;
    set(links.selected, std::optional<std::size_t>(index));
    // No start point, so a freshly added band follows the very first move without a threshold.
    c.drag_start.write(std::nullopt);
    set(c.dragging, std::optional<std::size_t>(index));
    emit_eq_change(links, std::move(*eq));
}

void handle_mouse_down(const EditorLinks& links, std::size_t index, reactive::Event& event) {
    const reactive::PointData* press = primary_press(event);
    if (!press) return;
    // Otherwise the press would bubble to the drawing and drawing_mouse_down would add a band
    // under the handle.
    event.stop_propagation();
    event.prevent_default();
    blur(links);
    set(links.selected, std::optional<std::size_t>(index));
    // Kept for the threshold in drag_move, so a plain click selects the band without shifting it.
    links.cells.drag_start.write(std::pair{press->page_x, press->page_y});
    set(links.cells.dragging, std::optional<std::size_t>(index));
}

void handle_double_click(const EditorLinks& links, std::size_t index, reactive::Event& event) {
    event.stop_propagation();
    remove_band(links, index);
}

void handle_context_menu(const EditorLinks& links, std::size_t index) {
    set(links.selected, std::optional<std::size_t>(index));
}

void copy_eq(const EditorLinks& links) {
    auto eq = current_eq(links);
    if (!eq || !links.store) return;
    engine::state::clipboard_copy(*links.store, engine::state::ClipboardContent(engine::state::ClipboardEq{std::move(*eq)}));
}

// An empty clipboard or one with other content changes nothing, not even the selection. A paste
// replaces the whole equaliser, so the old selected index would mean a different band and is
// dropped.
void paste_eq(const EditorLinks& links) {
    if (!links.store) return;
    auto content = engine::state::clipboard_paste(*links.store);
    if (!content) return;
    auto* pasted = std::get_if<engine::state::ClipboardEq>(&*content);
    if (!pasted) return;
    set(links.selected, std::optional<std::size_t>());
    emit_eq_change(links, std::move(pasted->eq));
}

// Flips only the overall flag; each band keeps its own.
void toggle_whole_eq(const EditorLinks& links) {
    auto eq = current_eq(links);
    if (!eq) return;
    eq->enabled = !eq->enabled;
    emit_eq_change(links, std::move(*eq));
}

void remove_all_bands(const EditorLinks& links) {
    set(links.selected, std::optional<std::size_t>());
    // The new equaliser is switched on, even if the old one was off.
    emit_eq_change(links, Equalizer{true, {}});
}

void editor_window_input(const EditorLinks& links, const shared_ui::events::WindowEvent& message) {
    const EditorCells& c = links.cells;
    // A touch or pen drag follows only the pointer that began it.
    if (const auto id = pointer_id(message)) {
        const auto active = c.active_pointer.peek();
        if (!active || *id != *active) return;
    }
    const std::string_view type = message.type();
    if (type == "mousemove") {
        const auto x = message.number("pageX");
        const auto y = message.number("pageY");
        // A move lacking either coordinate is ignored and the drag goes on.
        if (!x || !y) return;
        drag_move(links, *x, *y);
    } else if (type == "mouseup" || type == "pointercancel") {
        set(c.dragging, std::optional<std::size_t>());
    }
}

// The cells come by value because a coroutine keeps its parameters in its own frame, where they
// survive each suspension. The element is read again on every try, so one mounted in the meantime
// is picked up.
runtime::Task<void> measure_graph(EditorCells cells, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::shared_ptr<reactive::MountedElement> element = cells.element.peek();
        if (!element) co_return;
        auto rect = co_await element->client_rect();
        if (!rect) co_return;
        // An element not yet laid out reports zero; writing that would undo an earlier
        // measurement.
        if (rect->width > 0 && rect->height > 0) {
            set(cells.width, static_cast<float>(rect->width));
            set(cells.height, static_cast<float>(rect->height));
            set(cells.left, rect->x);
            set(cells.top, rect->y);
            co_return;
        }
        co_await runtime::sleep(measure_retry);
    }
}

}  // namespace tolvane::ui::components::eq_editor
