/*
 * Draws the cue picks, the two mapping pages and the footer from the pending project and the open
 * show. The selection and both mappings are signals kept in hooks, so they survive a new render:
 * the pick list is handed the selection, the dropdowns write the mappings, and each render derives
 * the used outputs and devices from the cues picked at that moment. A click on Import reads the
 * signals afresh, copies the pending project and passes everything to import_cues_from_project,
 * then asks the window to close.
 */
#include "ui/windows/import_cues/import_cues_body.hpp"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/tabs/tabs.hpp"
#include "engine/cue_timing.hpp"
#include "engine/project/ops/cue_import.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/import_cues/import_mapping.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::import_cues {

namespace {

namespace pick = components::import_dialogs;
using engine::project::Project;

// The source's rows and groups, rebuilt only when another project is pending: a pick renders the
// body again, and a cue's length is worth working out once.
struct SourceLists {
    std::vector<pick::PickRow> rows;
    std::vector<pick::PickGroup> groups;
    friend bool operator==(const SourceLists&, const SourceLists&) = default;
};

SourceLists source_lists(const Project& source) {
    SourceLists lists;
    // Lengths as the source show would play them: with its own tags.
    const engine::TagTest tags = [&source](const engine::TrackTag& tag) {
        return engine::track_tag_condition(source.tags, tag.id, tag.requiresactive);
    };
    lists.rows.reserve(source.cues.size());
    for (const engine::Cue& cue : source.cues)
        lists.rows.push_back({cue.id, cue.name, engine::cue_total_duration(cue, tags), cue.number});
    // Goes through all cues for each group, so ids within a group follow the order of the cue
    // list. A group without cues still gets an entry, and a cue whose group is not listed appears
    // in the rows alone.
    for (const engine::Group& group : source.groups) {
        pick::PickGroup entry{group.name, {}};
        for (const engine::Cue& cue : source.cues)
            if (cue.group == group.id) entry.cue_ids.push_back(cue.id);
        lists.groups.push_back(std::move(entry));
    }
    return lists;
}

// The source id is the key into the mapping; the label is only shown, so two rows may carry the
// same label and still map separately.
struct MappingRow {
    std::string source_id;
    std::string label;
};

// One page of the mapping column: a label and a dropdown per source reference, or the empty text.
reactive::Element mapping_page(const std::vector<MappingRow>& rows, const std::vector<controls::DropdownOption>& choices,
                               const reactive::Signal<ImportMapping>& mapping, const char* empty_text) {
    auto grid = el("div").cls("grid-2-stretch center-2 form-grid tool-form");
    // This read subscribes the render, so a choice in a dropdown draws the page again with its new
    // value.
    mapping.with([&](const ImportMapping& current) {
        for (const MappingRow& row : rows) {
            controls::DropdownProps choice;
            choice.options = choices;
            const auto entry = current.find(row.source_id);
            // A reference without an entry is shown as import_new, but nothing is written to the
            // mapping until the user chooses.
            choice.value = entry == current.end() ? std::string(import_new) : entry->second;
            // Holds its own copy of the id, because the rows live only as long as the render that
            // built them. Choosing again overwrites the earlier target.
            choice.on_select = [mapping, id = row.source_id](const controls::DropdownOption& chosen) {
                mapping.update([&](ImportMapping& m) { m[id] = chosen.value; });
            };
            grid.child(el("div").cls("label nowrap-elipsis").text(row.label));
            grid.child(reactive::component(controls::dropdown, std::move(choice)));
        }
    });
    auto page = el("div").cls("content auto-scroll");
    if (rows.empty()) page.child(el("div").cls("label empty-state").text(empty_text));
    page.child(grid.build());
    return reactive::Element(page.build());
}

// The id is the value stored in the mapping and the name is what the user sees, so records of the
// same name remain separate choices.
template <class Record>
void add_choices(std::vector<controls::DropdownOption>& choices, const std::vector<Record>& records) {
    for (const Record& r : records) choices.push_back({r.id, r.name});
}

std::string import_caption(std::size_t n) {
    if (n == 0) return "Import";
    if (n == 1) return "Import 1 cue";
    return fmt::format("Import {} cues", n);
}

}  // namespace

// Walks the cues rather than the picks, which gives ascending positions: cues a, b, c with c, a
// and an unknown x picked yield 0 and 2. The positions fit only the cue list they were made from,
// so pass them on together with that same list.
std::vector<std::size_t> picked_positions(const std::vector<engine::Cue>& cues, const pick::PickedCueIds& picked) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (picked.contains(cues[i].id)) positions.push_back(i);
    return positions;
}

reactive::Element import_cues_body(const ImportCuesBodyProps& props) {
    state::AppStore& store = *props.store;
    const auto pending_lens = props.imports.field(&state::ImportStore::imported, 0);
    // With nothing pending the lists are empty, so the memo can run before the check for a pending
    // project further down.
    const auto lists = reactive::use_memo([pending_lens] {
        return pending_lens.with([](const auto& pending) { return pending ? source_lists(pending->first) : SourceLists{}; });
    });
    const auto project = store.project();
    const auto outputs = project.field(&Project::outputs, state::project_outputs_step);
    const auto controls_lens = project.field(&Project::control_devices, state::project_control_devices_step);
    const auto midis = project.field(&Project::mididevices, state::project_mididevices_step);

    const auto selected = reactive::use_signal(pick::PickedCueIds{});
    // Guessed once over every source cue, so a row keeps its choice while its cue is unpicked.
    const auto output_mapping = reactive::use_hook([&] {
        const auto& pending = pending_lens.peek();
        return reactive::Signal<ImportMapping>(pending ? initial_output_mapping(pending->first, outputs.peek())
                                                       : ImportMapping{});
    });
    // Control and MIDI devices share this one map, keyed by the source id, just as they share one
    // page of the window.
    const auto device_mapping = reactive::use_hook([&] {
        const auto& pending = pending_lens.peek();
        return reactive::Signal<ImportMapping>(
            pending ? initial_device_mapping(pending->first, controls_lens.peek(), midis.peek()) : ImportMapping{});
    });
    // The window's service is looked up in the first render and kept for later clicks. The weak
    // pointer keeps the body from holding the service alive; once it is gone, closing does
    // nothing.
    const auto& window = reactive::use_hook([] {
        return std::weak_ptr<webview_shell::DesktopService>(webview_shell::current_window_context());
    });
    const auto close_window = [window = window] {
        if (auto live = window.lock()) live->post_window_close(live->window_id());
    };

    // Read with subscription: another pending project renders the body again.
    std::vector<std::size_t> positions;
    // These rows own copies of their strings, so they stay usable after the read of the pending
    // project ends.
    std::vector<MappingRow> output_rows;
    std::vector<MappingRow> device_rows;
    std::size_t cue_count = 0;
    const bool is_pending = pending_lens.with([&](const auto& pending) {
        if (!pending) return false;
        const Project& source = pending->first;
        cue_count = source.cues.size();
        positions = selected.with([&](const pick::PickedCueIds& ids) { return picked_positions(source.cues, ids); });
        for (std::string& id : engine::project_ops::output_refs_of_cues(source.cues, positions)) {
            // The label is worked out before the id is moved into the row; in a single initialiser
            // the id would already be moved from when the label needs it.
            std::string label = output_display_name(source, id);
            output_rows.push_back({std::move(id), std::move(label)});
        }
        for (std::string& id : engine::project_ops::control_device_refs_of_cues(source.cues, positions)) {
            std::string label = device_display_name(source, id);
            device_rows.push_back({std::move(id), std::move(label)});
        }
        return true;
    });
    // Stands after all the hooks of this function, so they run in the same order whether or not a
    // project is pending.
    if (!is_pending) return reactive::placeholder();

    std::vector<controls::DropdownOption> output_choices;
    outputs.with([&](const auto& list) { add_choices(output_choices, list); });
    // Added after the show's own outputs, so the list has a choice even when the open show has
    // none.
    output_choices.push_back({std::string(import_new), "Import as new output"});
    std::vector<controls::DropdownOption> device_choices;
    controls_lens.with([&](const auto& list) { add_choices(device_choices, list); });
    // MIDI devices follow the control devices in the same list; the chosen id alone goes into the
    // mapping, without its kind.
    midis.with([&](const auto& list) { add_choices(device_choices, list); });
    device_choices.push_back({std::string(import_new), "Import as new device"});

    controls::TabBarProps tabs;
    tabs.titles = {"Outputs", "Control Devices"};
    tabs.pages.push_back(
        mapping_page(output_rows, output_choices, output_mapping, "Select cues to see the outputs they use."));
    tabs.pages.push_back(
        mapping_page(device_rows, device_choices, device_mapping, "The selected cues use no control devices."));

    pick::CuePickListProps picks;
    lists.with([&](const SourceLists& l) {
        picks.cues = l.rows;
        picks.groups = l.groups;
    });
    picks.picked = selected;

    // Counts cues found in the source, not picked ids, so a pick whose cue is gone changes neither
    // the caption nor the footer. With 2 of 10 cues picked they read "Import 2 cues" and "2 of 10
    // cues selected".
    const std::size_t n = positions.size();
    controls::ButtonProps cancel;
    cancel.label = "Cancel";
    cancel.onclick = [close_window](reactive::Event&) { close_window(); };
    controls::ButtonProps import;
    import.label = import_caption(n);
    import.disabled = n == 0;
    import.onclick = [&store, pending_lens, selected, output_mapping, device_mapping, close_window](reactive::Event&) {
        // Peeks, since a click handler needs the current value and no subscription. If the project
        // is no longer pending, the click just closes the window.
        if (const auto& pending = pending_lens.peek()) {
            // Copies: the import writes the open show, whose renders must not see a half-read source.
            Project source = pending->first;
            const std::filesystem::path path = pending->second;
            // The positions are worked out again from the current picks and the copied cues, so
            // they match the project passed beside them rather than an earlier render.
            engine::project_ops::CueImport choice{picked_positions(source.cues, selected.peek()),
                                                  output_mapping.peek(), device_mapping.peek()};
            engine::project_ops::import_cues_from_project(store, source, path, std::move(choice));
        }
        close_window();
    };

    // The framework has no fragments: one wrapper holds the two parts; the pick list and the
    // mapping pages scroll inside it.
    return reactive::Element(
        el("div")
            .cls("content-no-scroll")
            .child(el("div")
                       .cls("horizontal import-columns")
                       .child(reactive::component(pick::cue_pick_list, std::move(picks)))
                       .child(el("div")
                                  .cls("vertical import-column")
                                  .child(reactive::component(controls::tab_bar, std::move(tabs)))))
            .child(el("div")
                       .cls("horizontal end bottom-bar alert-actions")
                       .child(el("div")
                                  .cls("label footer-summary")
                                  .text(fmt::format("{} of {} cues selected", n, cue_count)))
                       .child(reactive::component(controls::default_button, std::move(cancel)))
                       .child(el("div")
                                  .cls("alert-button-submit")
                                  .child(reactive::component(controls::default_button, std::move(import)))))
            .build());
}

}  // namespace tolvane::ui::windows::import_cues
