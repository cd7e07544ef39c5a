/*
 * Joins the outputs list, the commands above it and the form beside it around one selection of two
 * signals, the current row and the selected ids. The first render makes a Page record and the
 * handlers that act on it, and hooks keep both for later renders. Clicks, reorders, removals and
 * keys go through that record to the store or the signals. Each render then reads the signals,
 * turns the ids into positions and picks the side form from them.
 */
#include "ui/components/outputs/outputs_list.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/cue_list/cue_list.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/record_form/record_form.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "engine/project/ops/output_edits.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/confirmations.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/outputs/add_outputs_popup.hpp"
#include "ui/components/outputs/output_form.hpp"
#include "ui/components/outputs/output_selection.hpp"
#include "ui/components/outputs/outputs_batch.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::outputs {

namespace ops = engine::project_ops;
using controls::CueListProps;
using rows::OutputRows;

namespace {

constexpr std::uint32_t project_settings_step = 2;  // Project::settings

// What the page's handlers and its key loop act on: the store, the window's alert, the page's
// selection and the scope its confirmation tasks belong to (the page's own).
struct Page {
    // Borrowed, as `scope` is: the record owns neither, so both have to outlive every handler and
    // task that holds a copy of it.
    state::AppStore* store;
    state::AlertLens alert;
    CurrentRow current_row;
    SelectedIds selected_ids;
    reactive::Scope* scope;

    // Asks to delete the selection when it holds `row`, else that row alone.
    void confirm_delete(std::uint64_t row) const {
        // The ids become positions only when the question is asked, so rows moved since the
        // selection was made are still found. The signals go along to the delete action.
        const std::vector<std::string> ids = selected_ids.peek();
        scope->spawn(state::confirm_delete_outputs(*store, alert, ops::read_output_selection(*store, ids), row,
                                                   delete_outputs_action(current_row, selected_ids)));
    }
};

// Made once for the page. The render copies `list` and hands out the other three as they are.
struct PageHandlers {
    CueListProps<OutputRows> list;  // everything but the rows' selection, which each render sets
    reactive::EventHandler add_output, refresh_devices;
    controls::DropdownSelectHandler default_output;
};

PageHandlers make_handlers(const Page& page) {
    state::AppStore& store = *page.store;
    // The list gets a lens on the project's outputs, not a copy of them, so handlers made once
    // keep serving a list that changes later.
    PageHandlers h{{.items = store.project().field(&engine::project::Project::outputs, state::project_outputs_step)},
                   {}, {}, {}};
    // Captures a copy of the record. Its signals are handles, so the copy writes the same
    // selection that the render reads.
    h.list.on_row_click = [page](std::size_t row, bool extend) {
        select_output_range(*page.store, row, extend, page.current_row, page.selected_ids);
    };
    h.list.on_reorder = [page](std::size_t from, std::size_t to) {
        move_output_row(*page.store, from, to, page.selected_ids);
    };
    h.list.on_remove = [page](std::size_t row) { page.confirm_delete(row); };
    h.list.list_kind = controls::ListKind::Panel;
    // Capturing the reference binds the store itself, not the local name, so the handler may
    // outlive this function but not the store.
    h.add_output = [&store](reactive::Event&) { ops::add_new_output(store); };
    h.refresh_devices = [&store](reactive::Event&) { ops::request_device_refresh(store); };
    h.default_output = [&store](const controls::DropdownOption& o) { ops::set_default_output(store, o.value); };
    return h;
}

// Keys while no alert is open and no text field has the keyboard: the arrows move the current
// row (the range selection is dropped), Delete and Ctrl+Backspace ask to delete.
void handle_page_key(const shared_ui::events::WindowEvent& event, const Page& page) {
    if (event.type() != "keydown") return;
    if (page.alert.peek().open) return;
    if (event.flag("typing")) return;
    const std::string_view code = event.text("code");
    // Widened to a signed type so that going up from row 0 gives -1 instead of wrapping round to a
    // huge position.
    const auto current = static_cast<std::int64_t>(page.current_row.peek());
    if (code == "ArrowUp" || code == "ArrowDown") {
        // Dropped before the row moves, so a Delete that follows an arrow key asks about the new
        // current row alone.
        page.selected_ids.write({});
        const std::int64_t next = code == "ArrowUp" ? current - 1 : current + 1;
        // Clamped before the cast, so the narrowing cannot change the value: 2147483647 + 1
        // becomes 2147483647 again. The -1 from row 0 passes through unchanged, so
        // select_output_row has to deal with positions outside the list.
        select_output_row(*page.store, static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())),
                          page.current_row);
    } else if (code == "Delete" || (code == "Backspace" && event.flag("ctrl"))) {
        page.confirm_delete(page.current_row.peek());
    }
}

// Each option carries the output's id beside its name, so two outputs with the same name stay
// distinct choices.
std::vector<controls::DropdownOption> default_output_options(const std::vector<engine::Output>& outputs) {
    std::vector<controls::DropdownOption> options;
    options.reserve(outputs.size());
    for (const auto& output : outputs) options.push_back({output.id, output.name});
    return options;
}

}  // namespace

reactive::Element outputs_list(const OutputsListProps& props) {
    state::AppStore& store = *props.store;
    reactive::Scope& scope = reactive::current_scope();
    const CurrentRow current_row = reactive::use_signal<std::uint64_t>(0);
    const SelectedIds selected_ids = reactive::use_signal<std::vector<std::string>>({});
    const state::AlertLens& alert = reactive::use_context<state::AlertLens>();
    // The closure runs on the first render only, which is why it may capture by reference. The
    // store and alert it saw then are the ones the handlers use for the page's whole life.
    const auto& page =
        reactive::use_hook([&] { return std::make_shared<const Page>(Page{&store, alert, current_row, selected_ids, &scope}); });
    const auto& on = reactive::use_hook([&] { return make_handlers(*page); });
    // Holds a share of the record, so the key handler never depends on the render that installed
    // it.
    shared_ui::events::use_key_events([page = page](const shared_ui::events::WindowEvent& event) {
        handle_page_key(event, *page);
    });

    const auto outputs = on.list.items;
    const std::vector<std::uint64_t> positions = ops::read_output_selection(store, selected_ids.read());
    const std::uint64_t current = current_row.read();
    const auto project = store.project();
    // The lambda returns the id by value, so the string stays valid after `with` has ended.
    const std::string default_id =
        project.field(&engine::project::Project::settings, project_settings_step).with([](const auto& s) { return s.defaultoutput; });

    auto top_row = el("div")
                       .cls("horizontal")
                       .child(icon_button("plus", "Add new output", on.add_output))
                       .child(component(add_outputs_popup, AddOutputsPopupProps{&store, current_row, selected_ids}))
                       .child(el("div").cls("label").text("Default"))
                       .child(component(controls::dropdown,
                                        controls::DropdownProps{outputs.with(default_output_options), default_id,
                                                                std::nullopt, on.default_output, true}))
                       .child(icon_button("refresh-cw", "Refresh audio devices", on.refresh_devices));

    // Only this copy receives the selection. Appending to kept props would pile it up: rows 1 and
    // 2 would become 1, 2, 1, 2 on the next render.
    CueListProps<OutputRows> list = on.list;
    list.selected = static_cast<std::size_t>(current);
    for (std::uint64_t at : positions) list.selection.push_back(static_cast<std::size_t>(at));

    VNode side = reactive::placeholder();
    // Two or more selected outputs get the batch form. With one or none the current row decides,
    // not the selection. In an empty project row 0 names no output, so no id comes back and the
    // placeholder stays.
    if (positions.size() >= 2) {
        side = component(outputs_batch, OutputsBatchProps{&store, positions});
    } else if (const auto ids = ops::output_ids_at(store, std::vector<std::uint64_t>{current}); !ids.empty()) {
        // Keyed by the output: another output gets a fresh form.
        side = component(output_form, OutputFormProps{&store, ids.front()}, "output-form-" + ids.front());
    }

    return controls::record_list_page(std::move(top_row), component(controls::cue_list<OutputRows>, std::move(list)),
                                      std::move(side));
}

}  // namespace tolvane::ui::components::outputs
