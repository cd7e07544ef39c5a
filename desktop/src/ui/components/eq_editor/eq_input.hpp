#pragma once
// The EQ editor's state cells and its handlers: adding a band by a click, dragging a handle (the
// window input bridge delivers the moves and the release anywhere in the window), the wheel's Q
// and slope changes, removals, the menu's copy and paste, the strip's controls and the graph's
// measuring. Every edit leaves through emit_eq_change. UI thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "components/context_menu/context_menu.hpp"
#include "engine/eq.hpp"
#include "engine/state/global_store.hpp"
#include "events/window_event.hpp"
#include "reactive/callback.hpp"
#include "reactive/event.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"
#include "runtime/task.hpp"
#include "ui/components/eq_editor/eq_editor.hpp"

namespace tolvane::ui::components::eq_editor {

struct EditorCells {
    reactive::Signal<float> width{0.0f};
    reactive::Signal<float> height{0.0f};
    reactive::Signal<double> left{0.0};
    reactive::Signal<double> top{0.0};
    reactive::Signal<std::optional<std::size_t>> dragging;
    reactive::Signal<std::optional<std::pair<double, double>>> drag_start;
    reactive::Signal<std::optional<std::int32_t>> active_pointer;
    reactive::Signal<shared_ui::components::MenuPoint> menu_pos;
    reactive::Signal<double> wheel_accum{0.0};
    reactive::Signal<std::shared_ptr<reactive::MountedElement>> element;
};

struct EditorLinks {
    EditorCells cells;
    reactive::Lens<engine::Equalizer> eq;
    Selection selected;
    reactive::Callback<engine::Equalizer> on_change;
    engine::state::AppStore* store = nullptr;  // the clipboard; none: copy and paste do nothing
    reactive::DocumentHandle document;         // the blur script; none in a page-less test
};
using Links = std::shared_ptr<EditorLinks>;

// The equaliser shown now, or none while the view does not resolve.
std::optional<engine::Equalizer> current_eq(const EditorLinks& links);

void emit_eq_change(const EditorLinks& links, engine::Equalizer eq);
void remove_band(const EditorLinks& links, std::size_t index);

void graph_pointer_down(const EditorLinks& links, reactive::Event& event);
void graph_context_menu(const EditorLinks& links, reactive::Event& event);
void graph_wheel(const EditorLinks& links, reactive::Event& event);
void drawing_mouse_down(const EditorLinks& links, reactive::Event& event);
void handle_mouse_down(const EditorLinks& links, std::size_t index, reactive::Event& event);
void handle_double_click(const EditorLinks& links, std::size_t index, reactive::Event& event);
void handle_context_menu(const EditorLinks& links, std::size_t index);
void copy_eq(const EditorLinks& links);
void paste_eq(const EditorLinks& links);
// Edits band `index` with `f(Band&)` and emits; nothing when the index has left the list.
template <class F>
void edit_band(const EditorLinks& links, std::size_t index, F&& f) {
    auto eq = current_eq(links);
    if (!eq || index >= eq->band.size()) return;
    std::forward<F>(f)(eq->band[index]);
    emit_eq_change(links, std::move(*eq));
}
void toggle_whole_eq(const EditorLinks& links);
void remove_all_bands(const EditorLinks& links);

// One decoded message of the window input bridge (moves and releases of a drag).
void editor_window_input(const EditorLinks& links, const shared_ui::events::WindowEvent& message);

// Measures the graph element: up to `attempts` tries 50 ms apart until it has a size.
runtime::Task<void> measure_graph(EditorCells cells, int attempts);

}  // namespace tolvane::ui::components::eq_editor
