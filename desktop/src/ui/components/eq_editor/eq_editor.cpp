/*
 * Renders the equaliser from the owner's lens and signals and turns DOM events into calls on the
 * handlers of eq_input. One shared EditorLinks object joins the two sides: it is refreshed from
 * the props on every render and captured by every handler, so a handler always works on the latest
 * lens, selection and callback. Response curves sit in a memo that depends on the graph's size and
 * the equaliser, while grid, handles and menu are rebuilt with each render. The graph has no size
 * until its element is mounted and measured; writing the measured size then brings the real
 * drawing.
 */
#include "ui/components/eq_editor/eq_editor.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "components/context_menu/context_menu.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/eq_editor/eq_input.hpp"
#include "ui/components/eq_editor/eq_maths.hpp"
#include "ui/components/eq_editor/eq_strip.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::eq_editor {

namespace {

using reactive::svg_el;

// Atomic with relaxed order, since it is a bare count and orders no other data.
std::atomic<std::uint64_t> path_count{0};

// The lambda holds its own shared_ptr, so the links outlive the render that made the handler.
reactive::EventHandler bound(const Links& links, void (*f)(const EditorLinks&, reactive::Event&)) {
    return [links, f](reactive::Event& event) { f(*links, event); };
}

// The live spectrum's layer: the page script writes its two paths; a render never touches them.
reactive::VNode spectrum_layer() {
    // The fixed 1000 by 1000 box is stretched to the element without keeping its proportions, so
    // path coordinates in these units need no knowledge of the graph's pixel size.
    return svg_el("svg")
        .static_attr("viewBox", "0 0 1000 1000")
        .static_attr("preserveAspectRatio", "none")
        .child(svg_el("path").static_attr("id", "eq-rta-pre").static_attr("class", "eq-rta-pre").static_attr("d", ""))
        .child(svg_el("path").static_attr("id", "eq-rta").static_attr("class", "eq-rta").static_attr("d", ""))
        .build();
}

void frequency_grid_into(reactive::ElementBuilder& svg, float w, float h) {
    for (const GridLabel& g : frequency_grid) {
        const float x = freq_x(g.value, w);
        svg.child(svg_el("line")
                      .attr("class", "eq-grid")
                      .attr("x1", attr_number(x))
                      .attr("x2", attr_number(x))
                      .attr("y1", "0")
                      .attr("y2", attr_number(h)));
        // A label starts just right of its line; the last line is the graph's right edge, so its
        // label ends just left of it instead of running out of the drawing.
        auto label = svg_el("text");
        // With w = 1000 the line at x = 1000 fails the fit (1003 >= 1000) and its label ends at
        // 997; a line at x = 500 has its label start at 503.
        if (x + 3 >= w) {
            label.attr("x", attr_number(x - 3)).attr("text-anchor", "end");
        } else {
            label.attr("x", attr_number(x + 3));
        }
        svg.child(label.attr("y", attr_number(h - 4)).text(std::string(g.text)));
    }
}

void gain_grid_into(reactive::ElementBuilder& svg, float w, float h) {
    for (const GridLabel& g : gain_grid) {
        const float y = gain_y(g.value, h);
        svg.child(svg_el("line")
                      .attr("class", g.value == 0 ? "eq-grid zero" : "eq-grid")
                      .attr("x1", "0")
                      .attr("x2", attr_number(w))
                      .attr("y1", attr_number(y))
                      .attr("y2", attr_number(y)));
        svg.child(svg_el("text").attr("x", "4").attr("y", attr_number(y - 3)).text(std::string(g.text)));
    }
}

// Position comes from the band, the number from its place in the list (index 0 shows "1"). The
// contextmenu handler only selects the band and lets the event bubble on to the graph, which
// places the menu.
reactive::VNode band_handle(const Links& links, const Band& band, std::size_t i, bool selected, float w, float h) {
    const std::string cx = attr_number(freq_x(band.freq, w));
    // A type without gain sits on the 0 dB line at half height, whatever gain value it still
    // stores.
    const std::string cy = attr_number(gainless(band.type) ? h / 2 : gain_y(band.gain, h));
    return svg_el("g")
        .on("mousedown", [links, i](reactive::Event& e) { handle_mouse_down(*links, i, e); })
        .on("dblclick", [links, i](reactive::Event& e) { handle_double_click(*links, i, e); })
        .on("contextmenu", [links, i](reactive::Event&) { handle_context_menu(*links, i); })
        .child(svg_el("circle").attr("cx", cx).attr("cy", cy).attr("r", "9").attr("fill", "transparent"))
        .child(svg_el("circle")
                   .attr("cx", cx)
                   .attr("cy", cy)
                   .attr("r", "9")
                   .attr("class", fmt::format("eq-handle {} {}", selected ? "selected" : "", band.enabled ? "" : "off")))
        .child(svg_el("text").attr("class", "eq-handle-label").attr("x", cx).attr("y", cy).text(std::to_string(i + 1)))
        .build();
}

// The remove item appears only with a selection, which the caller has already checked against the
// band list. Its label counts from one while remove_band gets the index from zero: index 2 reads
// "Remove band 3".
reactive::VNode context_menu_of(const Links& links, std::optional<std::size_t> selected) {
    auto items = el("div").static_attr("style", "display: contents;");
    items.child(reactive::component(controls::context_menu_item,
                                    controls::ContextMenuItemProps{"Copy EQ", [links](reactive::Event&) { copy_eq(*links); }}));
    items.child(reactive::component(controls::context_menu_item, controls::ContextMenuItemProps{
                                                                      "Paste EQ", [links](reactive::Event&) { paste_eq(*links); }}));
    if (selected) {
        items.child(reactive::component(
            controls::context_menu_item,
            controls::ContextMenuItemProps{fmt::format("Remove band {}", *selected + 1),
                                           [links, i = *selected](reactive::Event&) { remove_band(*links, i); }}));
    }
    return reactive::component(controls::context_menu,
                               controls::ContextMenuProps{reactive::Element(items.build()), links->cells.menu_pos});
}

}  // namespace

std::uint64_t response_paths_count() noexcept { return path_count.load(std::memory_order_relaxed); }

// All hooks run before the early return for a missing equaliser, so their number and order are the
// same in every render.
reactive::Element eq_editor(const EqEditorProps& props) {
    reactive::Scope* scope = &reactive::current_scope();
    const reactive::DocumentHandle* document = reactive::try_use_context<reactive::DocumentHandle>();
    const EqEditorStore* store = reactive::try_use_context<EqEditorStore>();
    const auto& links = reactive::use_hook([&] {
        return std::make_shared<EditorLinks>(EditorLinks{
            .cells = EditorCells{},
            .eq = props.eq,
            .selected = props.selected,
            .on_change = props.on_change,
            .store = store ? store->store : nullptr,
            .document = document ? *document : nullptr,
        });
    });
    // Updated in place and not rebuilt, because handlers and hooks from earlier renders hold this
    // same object.
    links->eq = props.eq;
    links->selected = props.selected;
    links->on_change = props.on_change;
    const Links shared = links;
    const EditorCells& c = shared->cells;

    shared_ui::events::use_key_events(
        [shared](const shared_ui::events::WindowEvent& message) { editor_window_input(*shared, message); });
    // The reads in here are what make the memo recompute. The selection is deliberately not among
    // them; reading it here would redo every curve at each click on a handle. The counter rises
    // before the existence check, so a run without an equaliser counts too.
    const auto& paths = reactive::use_memo([shared] {
        const float w = shared->cells.width.read();
        const float h = shared->cells.height.read();
        path_count.fetch_add(1, std::memory_order_relaxed);
        if (!shared->eq.exists()) return ResponsePaths{};
        return shared->eq.with([&](const Equalizer& eq) { return response_paths(eq, w, h); });
    });
    // Travel gathered on one band never steps another.
    reactive::use_effect([shared] {
        (void)shared->selected.read();
        shared->cells.wheel_accum.write(0.0);
    });

    // Must stay below the hooks above and before the first read through the lens.
    if (!props.eq.exists()) return reactive::placeholder();
    const Equalizer eq = props.eq.read();
    const float w = c.width.read();
    const float h = c.height.read();
    const bool dragging = c.dragging.read().has_value();
    std::optional<std::size_t> selected = props.selected.read();
    // The owner's selection can point past a list that has become shorter, or has not yet received
    // a new band. Only this local copy is reset: with 3 bands, a selected index of 3 draws as no
    // selection and the signal keeps its value.
    if (selected && *selected >= eq.band.size()) selected.reset();
    const ResponsePaths curves = paths.read();

    auto drawing = svg_el("svg").on("mousedown", bound(shared, drawing_mouse_down));
    frequency_grid_into(drawing, w, h);
    gain_grid_into(drawing, w, h);
    for (std::size_t i = 0; i < eq.band.size(); ++i) {
        // A band without a matching entry in the curves gets an empty path, so the index never
        // runs past the memo's list.
        drawing.child(svg_el("path")
                          .attr("class", eq.band[i].enabled ? "eq-band-curve" : "eq-band-curve off")
                          .attr("d", i < curves.bands.size() ? curves.bands[i] : std::string()));
    }
    drawing.child(svg_el("path").attr("class", eq.enabled ? "eq-curve" : "eq-curve off").attr("d", curves.curve));
    // A loop of its own after all curves: SVG paints later elements on top, which keeps the
    // handles visible and first to receive the mouse.
    for (std::size_t i = 0; i < eq.band.size(); ++i) {
        drawing.child(band_handle(shared, eq.band[i], i, selected == i, w, h));
    }

    auto graph = el("div")
                     .cls(fmt::format("eq-editor touch-drag {}", dragging ? "eq-dragging" : ""))
                     .on("mounted",
                         [scope, shared](reactive::Event& e) {
                             if (const auto* mounted = e.data<reactive::MountedData>()) {
                                 // Has to be stored before the measuring starts, since
                                 // measure_graph gives up at once without an element.
                                 shared->cells.element.write(mounted->element);
                             }
                             // Layout may not have given the element a size yet, so this tries up
                             // to 40 times at 50 ms, about two seconds. A resize needs one try,
                             // and a zero size then leaves the last good measurement in place.
                             scope->spawn(measure_graph(shared->cells, 40));
                         })
                     .on("resize", [scope, shared](reactive::Event&) { scope->spawn(measure_graph(shared->cells, 1)); })
                     .on("pointerdown", bound(shared, graph_pointer_down))
                     .on("contextmenu", bound(shared, graph_context_menu))
                     .on("wheel", bound(shared, graph_wheel))
                     .child(spectrum_layer())
                     .child(std::move(drawing));

    // With display: contents the wrapper makes no box, so graph, menu and strip take part directly
    // in the parent's layout.
    return el("div")
        .static_attr("style", "display: contents;")
        .child(std::move(graph))
        .child(context_menu_of(shared, selected))
        .child(eq_strip(shared, eq, selected))
        .build();
}

}  // namespace tolvane::ui::components::eq_editor
