/*
 * Builds the Batch Edit Cues window from two pieces of state made on the first render: a signal
 * with the picked cue ids and a signal with the form. Each render reads a snapshot of the form,
 * draws the rows from it and passes them prebuilt handlers; a handler writes one field back into
 * the form signal, which leads to the next render. The project's cues, groups, tags and outputs
 * are only read here, to fill the pick list, the dropdowns and the counts. The store is changed in
 * one place, the apply handler, which passes the form and the picked ids to the engine and then
 * closes the window.
 */
#include "ui/windows/batch_edit/batch_edit_body.hpp"

#include <fmt/format.h>

#include <charconv>
#include <utility>

#include "components/button/button.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/tabs/tabs.hpp"
#include "engine/auto_names.hpp"
#include "engine/cue_timing.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/batch_edit/batch_edit_rows.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::windows::batch_edit {

namespace pick = components::import_dialogs;
using engine::project_ops::BatchEditForm;
using engine::project_ops::PickedCueIds;

namespace {

// Only a caption, for the Trigger button and the first entry of the dropdowns. The neutral state
// itself is an empty optional in the form, so the wording can change without touching the logic.
constexpr const char* dont_change = "Don't change";
using Options = std::vector<controls::DropdownOption>;
using FormSignal = reactive::Signal<BatchEditForm>;

// One handler per field, made once, so a row keeps its props until its own value changes.
template <class T>
reactive::Callback<T> field_setter(FormSignal form, T BatchEditForm::*field) {
    // The form is fetched when the handler runs, not when it is made. The handlers live as long as
    // the window, so a copy captured here would undo edits made since in other rows. Setting an
    // equal form is left to set_if_different to drop.
    return [form, field](T value) {
        BatchEditForm next = form.peek();
        next.*field = std::move(value);
        form.set_if_different(std::move(next));
    };
}

// The handlers that depend on nothing but the form, the picked set, the store and the close
// callback, which is why one set can serve the window's whole life. Group is absent because its
// handler also needs the group list it was drawn with.
struct FormHandlers {
    reactive::EventHandler cycle_trigger, reset_form, cancel, apply;
    controls::DropdownSelectHandler output, click_output;
    reactive::Callback<std::optional<core::Duration>> delay, fade_in, fade_out, track_crossfade, loop_crossfade,
        auto_start_from, auto_start_until;
    reactive::Callback<std::optional<double>> volume;
    reactive::Callback<bool> trim_silence, reset_envelope, reset_automation, reset_eq, rename_from_file, reanalyze,
        normalize_loudness;
    reactive::Callback<std::optional<bool>> loop_cue, loop_crossfade_outward, protect_from_stop_all, pinned,
        shuffle_on_play, shuffle_after_play, auto_start, auto_start_stop_at_until, auto_start_every_day;
};

// The store is captured by reference, so it must outlive the returned handlers. The signals are
// captured by value and still reach the same state as the body's own copies.
FormHandlers make_handlers(state::AppStore& store, FormSignal form, reactive::Signal<PickedCueIds> picked,
                           reactive::Callback<> close) {
    FormHandlers h;
    h.cycle_trigger = [form](reactive::Event&) {
        // The next trigger depends on the present one, so it is worked out inside the update from
        // the form's own value, not from what the button last displayed.
        form.update([](BatchEditForm& f) { f.trigger = next_batch_trigger(f.trigger); });
    };
    // Resets the form alone; the picked cues stay as they are.
    h.reset_form = [form](reactive::Event&) { form.set_if_different(BatchEditForm{}); };
    h.cancel = [close](reactive::Event&) { close(); };
    h.apply = [&store, form, picked, close](reactive::Event&) {
        // Copies: the apply writes the store, and nothing it sets off may change what it applies.
        const BatchEditForm fields = form.peek();
        const PickedCueIds cues = picked.peek();
        engine::project_ops::apply_batch_edit(store, fields, cues);
        close();
    };
    // Turns a dropdown choice into an optional id: an option with an empty value clears the field
    // to nullopt, while one with the value "main" stores "main". Taking the member pointer as an
    // argument lets Output and Click Output share the rule.
    const auto output_choice = [form](std::optional<std::string> BatchEditForm::*field) {
        return [form, field](const controls::DropdownOption& o) {
            field_setter(form, field)(o.value.empty() ? std::nullopt : std::optional(o.value));
        };
    };
    h.output = output_choice(&BatchEditForm::output);
    h.click_output = output_choice(&BatchEditForm::click_output);
    h.delay = field_setter(form, &BatchEditForm::delay);
    h.fade_in = field_setter(form, &BatchEditForm::fade_in);
    h.fade_out = field_setter(form, &BatchEditForm::fade_out);
    h.track_crossfade = field_setter(form, &BatchEditForm::track_crossfade);
    h.loop_crossfade = field_setter(form, &BatchEditForm::loop_crossfade);
    h.auto_start_from = field_setter(form, &BatchEditForm::auto_start_from);
    h.auto_start_until = field_setter(form, &BatchEditForm::auto_start_until);
    h.volume = field_setter(form, &BatchEditForm::volume);
    h.trim_silence = field_setter(form, &BatchEditForm::trim_silence);
    h.reset_envelope = field_setter(form, &BatchEditForm::reset_envelope);
    h.reset_automation = field_setter(form, &BatchEditForm::reset_automation);
    h.reset_eq = field_setter(form, &BatchEditForm::reset_eq);
    h.rename_from_file = field_setter(form, &BatchEditForm::rename_from_file);
    h.reanalyze = field_setter(form, &BatchEditForm::reanalyze);
    h.normalize_loudness = field_setter(form, &BatchEditForm::normalize_loudness);
    h.loop_cue = field_setter(form, &BatchEditForm::loop_cue);
    h.loop_crossfade_outward = field_setter(form, &BatchEditForm::loop_crossfade_outward);
    h.protect_from_stop_all = field_setter(form, &BatchEditForm::protect_from_stop_all);
    h.pinned = field_setter(form, &BatchEditForm::pinned);
    h.shuffle_on_play = field_setter(form, &BatchEditForm::shuffle_on_play);
    h.shuffle_after_play = field_setter(form, &BatchEditForm::shuffle_after_play);
    h.auto_start = field_setter(form, &BatchEditForm::auto_start);
    h.auto_start_stop_at_until = field_setter(form, &BatchEditForm::auto_start_stop_at_until);
    h.auto_start_every_day = field_setter(form, &BatchEditForm::auto_start_every_day);
    return h;
}

// The pick list's rows and group sets: rebuilt only when the cues, the groups or the tags change
// (a cue's length depends on its tags), not on every edit of the form.
struct PickLists {
    std::vector<pick::PickRow> rows;
    std::vector<pick::PickGroup> groups;
    friend bool operator==(const PickLists&, const PickLists&) = default;
};

// Rows follow the cue list's order and sets follow the group list's order. A cue whose group
// matches no listed group still gets a row but joins no set, and a group without cues still yields
// an empty set. The cues are scanned once per group, so 200 cues and 10 groups take 2000
// comparisons.
PickLists pick_lists(const std::vector<engine::Cue>& cues, const std::vector<engine::Group>& groups,
                     const std::vector<engine::Tag>& tags) {
    PickLists lists;
    // Tells the duration calculation whether a track's tag condition holds for the present tags.
    // It refers to the caller's tag list, so it must not be kept beyond this call.
    const engine::TagTest tag_test = [&tags](const engine::TrackTag& tag) {
        return engine::track_tag_condition(tags, tag.id, tag.requiresactive);
    };
    lists.rows.reserve(cues.size());
    for (const engine::Cue& cue : cues)
        lists.rows.push_back({cue.id, cue.name, engine::cue_total_duration(cue, tag_test), cue.number});
    for (const engine::Group& group : groups) {
        pick::PickGroup set{group.name, {}};
        for (const engine::Cue& cue : cues)
            if (cue.group == group.id) set.cue_ids.push_back(cue.id);
        lists.groups.push_back(std::move(set));
    }
    return lists;
}

// Label cell and control cell of a row whose control the body draws: the control's cell is
// marked "unset" while the field is at "Don't change".
void add_row(std::vector<VNode>& grid, std::string label, bool unset, VNode control) {
    // Pushes exactly two siblings, label first. The rows from batch_edit_rows also yield two cells
    // each, so label and control keep alternating in the grid.
    grid.push_back(el("div").cls("label").text(std::move(label)));
    auto cell = el("div");
    if (unset) cell.cls("unset");
    grid.push_back(cell.child(std::move(control)).build());
}

VNode dropdown(Options options, std::string value, controls::DropdownSelectHandler on_select) {
    return component(controls::dropdown,
                     controls::DropdownProps{std::move(options), std::move(value), std::nullopt, std::move(on_select)});
}

// T is deduced from the row function, the value and the callback together, so all three must agree
// or the call does not compile. For instance, f.delay with duration_row gives T as an optional
// duration.
template <class T>
VNode row(reactive::Element (*fn)(const RowProps<T>&), std::string label, T value, reactive::Callback<T> on_change) {
    return component(fn, RowProps<T>{std::move(label), std::move(value), std::move(on_change)});
}

VNode page(std::vector<VNode> grid) {
    return el("div")
        .cls("content auto-scroll")
        .child(el("div").cls("grid-2-stretch center-2 form-grid tool-form").children(std::move(grid)))
        .build();
}

// The Group dropdown's values are positions in the list it was built with, never group ids: an
// id can be any text (a hand-edited file may hold "-" or ""), and each choice still names
// exactly one option. The handler is made with the same list, so a list opened before the
// groups changed still picks what it showed.
VNode group_dropdown(const std::vector<engine::Group>& groups, const std::optional<std::string>& value,
                     const FormSignal& form) {
    // Keys 0 and 1 are fixed, so the first group gets key 2 and the group at position n of the
    // list gets n + 2. Adding another fixed option means moving the offset in the handler below as
    // well.
    Options options{{"0", dont_change}, {"1", "No group"}};
    std::vector<std::string> ids;
    // An empty optional leaves the cues' group alone, while an engaged but empty string asks for
    // no group. For a real id the key starts out blank and the loop fills it in; if that group has
    // gone, it stays blank and matches no option.
    std::string current = !value ? "0" : value->empty() ? "1" : "";
    for (const engine::Group& g : groups) {
        const std::string key = std::to_string(options.size());
        // The blank check makes the first match win when two groups share an id. With groups A and
        // B and the value B, A takes key 2, B takes key 3, and the current key becomes 3.
        if (value && !value->empty() && current.empty() && g.id == *value) current = key;
        // The key is the list's size before this push, so options and ids must grow together, one
        // entry each per group.
        options.push_back({key, g.name});
        ids.push_back(g.id);
    }
    auto choose = [form, ids = std::move(ids)](const controls::DropdownOption& o) {
        std::size_t key = 0;
        const char* end = o.value.data() + o.value.size();
        // The whole value has to be consumed: "2x" stops at the x and is ignored, leaving the form
        // unchanged.
        if (std::from_chars(o.value.data(), end, key).ptr != end) return;
        std::optional<std::string> group;
        // Key 0 falls through with the optional still empty, which puts the field back to its
        // neutral state. With two groups, key 3 picks ids[1], while key 4 gives index 2, past the
        // end, and is dropped. Testing key >= 2 first keeps the unsigned subtraction from
        // wrapping.
        if (key == 1) group = std::string();
        else if (key >= 2 && key - 2 < ids.size()) group = ids[key - 2];
        else if (key != 0) return;
        field_setter(form, &BatchEditForm::group)(std::move(group));
    };
    return dropdown(std::move(options), std::move(current), std::move(choose));
}

}  // namespace

// Turns positions into ids, so the pick keeps naming the same cues when the list is later
// reordered or cues are removed.
PickedCueIds multi_selected_cue_ids(const state::GlobalStore& store) {
    PickedCueIds ids;
    const auto& cues = store.project.cues;
    for (std::uint64_t index : store.multi_selection)
        if (index < cues.size()) ids.insert(cues[index].id);
    return ids;
}

// Walks the list instead of taking the set's size: with a, b and c picked and b since deleted, the
// result is 2.
std::size_t picked_cue_count(const std::vector<engine::Cue>& cues, const PickedCueIds& picked) {
    std::size_t count = 0;
    for (const engine::Cue& cue : cues) count += picked.contains(cue.id) ? 1 : 0;
    return count;
}

// Zero gets the bare word, shown on a button that is disabled at that count.
std::string apply_label(std::size_t picked) {
    if (picked == 0) return "Apply";
    if (picked == 1) return "Apply to 1 cue";
    return fmt::format("Apply to {} cues", picked);
}

std::optional<engine::Trigger> next_batch_trigger(std::optional<engine::Trigger> trigger) noexcept {
    using engine::Trigger;
    // The empty optional is a stop in the cycle like the others. The last return ends the cycle
    // after WithPreviousWithDelay and also catches any trigger not named here, so a new trigger
    // must be added to the chain to be reachable by clicking.
    if (!trigger) return Trigger::AfterPreviousWithDelay;
    if (*trigger == Trigger::AfterPreviousWithDelay) return Trigger::ImmediateWithDelay;
    if (*trigger == Trigger::ImmediateWithDelay) return Trigger::WithPreviousWithDelay;
    return std::nullopt;
}

reactive::Element batch_edit_body(const BatchEditBodyProps& props) {
    // Dereferenced without a check: the props default to a null store, so the caller has to set
    // it.
    state::AppStore& store = *props.store;
    // Seeds the pick once from the main window's selection. Later changes of that selection do not
    // alter what is picked here.
    const auto picked = reactive::use_hook([&] { return reactive::Signal(multi_selected_cue_ids(store.peek())); });
    const auto form = reactive::use_hook([] { return FormSignal(BatchEditForm{}); });
    // Has to follow the two signals it captures. The close callback is also the one passed on the
    // first render.
    const auto& on = reactive::use_hook([&] { return make_handlers(store, form, picked, props.close); });

    const auto project = store.project();
    const auto cues = store.cues();
    const auto outputs = project.field(&engine::project::Project::outputs, state::project_outputs_step);
    const auto groups = project.field(&engine::project::Project::groups, state::project_groups_step);
    const auto tags = project.field(&engine::project::Project::tags, state::project_tags_step);
    const auto lists = reactive::use_memo([cues, groups, tags] {
        return cues.with([&](const std::vector<engine::Cue>& c) {
            return pick_lists(c, groups.read(), tags.read());
        });
    });
    using engine::settings::Settings;
    using engine::settings::SettingsKey;
    // Used only for the caption of the normalize row; the form carries just a flag for that
    // action, not the target value.
    const double target = store.settings()
                              .field(&Settings::target_loudness, state::settings_key_step_offset +
                                                                     static_cast<std::uint32_t>(SettingsKey::target_loudness))
                              .read();
    // One copy serves the whole render, so the rows, the unset marks and the Reset Fields state
    // all describe the same form.
    const BatchEditForm f = form.read();
    const std::size_t total = cues.with([](const std::vector<engine::Cue>& c) { return c.size(); });
    // Counted against the current cue list, so that deleting a picked cue lowers the footer's
    // number and the one on the Apply button together.
    const std::size_t count = picked.with([&](const PickedCueIds& ids) { return picked_cue_count(cues.peek(), ids); });

    Options output_options{{"", dont_change}};
    outputs.with([&](const std::vector<engine::Output>& list) {
        for (const engine::Output& o : list) output_options.push_back({o.id, o.name});
    });

    std::vector<VNode> tracks;
    controls::ButtonProps trigger;
    trigger.label = f.trigger ? std::string(engine::trigger_mode_label(*f.trigger)) : dont_change;
    trigger.toggled = f.trigger.has_value();
    trigger.onclick = on.cycle_trigger;
    add_row(tracks, "Trigger", !f.trigger, component(controls::default_button, std::move(trigger)));
    tracks.push_back(row(duration_row, "Delay", f.delay, on.delay));
    // Output takes a copy of the options and Click Output below takes the original by move, so
    // Click Output must remain the last to use them.
    add_row(tracks, "Output", !f.output, dropdown(output_options, f.output.value_or(""), on.output));
    add_row(tracks, "Click Output", !f.click_output,
            dropdown(std::move(output_options), f.click_output.value_or(""), on.click_output));
    tracks.push_back(row(volume_row, "Volume", f.volume, on.volume));
    tracks.push_back(row(duration_row, "Fade In", f.fade_in, on.fade_in));
    tracks.push_back(row(duration_row, "Fade Out", f.fade_out, on.fade_out));

    std::vector<VNode> actions;
    actions.push_back(row(apply_row, "Trim Silence", f.trim_silence, on.trim_silence));
    actions.push_back(row(apply_row, "Reset Envelope", f.reset_envelope, on.reset_envelope));
    actions.push_back(row(apply_row, "Reset Automation", f.reset_automation, on.reset_automation));
    actions.push_back(row(apply_row, "Reset EQ", f.reset_eq, on.reset_eq));
    actions.push_back(row(apply_row, "Rename from File", f.rename_from_file, on.rename_from_file));
    actions.push_back(row(apply_row, "Reanalyze", f.reanalyze, on.reanalyze));
    actions.push_back(row(apply_row, fmt::format("Normalize to {} LUFS", shared_ui::utility::shortest(target)),
                          f.normalize_loudness, on.normalize_loudness));

    std::vector<VNode> cue;
    // This handler is made anew on each render, along with the options, because its keys are
    // positions in that same list.
    add_row(cue, "Group", !f.group, group_dropdown(groups.read(), f.group, form));
    cue.push_back(row(duration_row, "Crossfade Tracks", f.track_crossfade, on.track_crossfade));
    cue.push_back(row(tri_row, "Loop Cue", f.loop_cue, on.loop_cue));
    cue.push_back(row(duration_row, "Loop Crossfade", f.loop_crossfade, on.loop_crossfade));
    cue.push_back(row(tri_row, "Loop Crossfade Outward", f.loop_crossfade_outward, on.loop_crossfade_outward));
    cue.push_back(row(tri_row, "Protect from Stop All", f.protect_from_stop_all, on.protect_from_stop_all));
    cue.push_back(row(tri_row, "Pinned", f.pinned, on.pinned));
    cue.push_back(row(tri_row, "Shuffle on Play", f.shuffle_on_play, on.shuffle_on_play));
    cue.push_back(row(tri_row, "Shuffle after Play", f.shuffle_after_play, on.shuffle_after_play));
    cue.push_back(row(tri_row, "Auto Start", f.auto_start, on.auto_start));
    // clock_row and duration_row take the same props type, so the compiler will not notice one
    // used for the other. Here the duration counts from midnight: 18:30 is 66600 seconds.
    cue.push_back(row(clock_row, "Auto Start From", f.auto_start_from, on.auto_start_from));
    cue.push_back(row(clock_row, "Auto Start Until", f.auto_start_until, on.auto_start_until));
    cue.push_back(row(tri_row, "Auto Start Stop at Until", f.auto_start_stop_at_until, on.auto_start_stop_at_until));
    cue.push_back(row(tri_row, "Auto Start Every Day", f.auto_start_every_day, on.auto_start_every_day));

    controls::TabBarProps tabs;
    tabs.titles = {"Tracks", "Actions", "Cue"};
    // Pages pair with the titles above by position, so both lists must be reordered together.
    tabs.pages = {page(std::move(tracks)), page(std::move(actions)), page(std::move(cue))};

    // The explicit return type keeps the lambda from returning a copy of both vectors.
    const PickLists& shown = lists.with([](const PickLists& l) -> const PickLists& { return l; });
    // The list gets the signal itself, not a snapshot, so it shares the very set that the count
    // and the apply handler read.
    pick::CuePickListProps list{shown.rows, shown.groups, picked};

    controls::ButtonProps reset;
    reset.label = "Reset Fields";
    reset.tooltip = "Set every field back to Don't change / Don't apply";
    // A field set to zero still counts as a change, since an optional holding zero differs from an
    // empty one; the button is then enabled.
    reset.disabled = f == BatchEditForm{};
    reset.onclick = on.reset_form;
    controls::ButtonProps cancel;
    cancel.label = "Cancel";
    cancel.onclick = on.cancel;
    controls::ButtonProps apply;
    apply.label = apply_label(count);
    // Uses the count of cues still in the list, so a pick whose cues have all been deleted
    // disables the button just as an empty pick does.
    apply.disabled = count == 0;
    apply.onclick = on.apply;

    // The frame's container lays out the columns and the footer: this wrapper takes no box of its
    // own, the columns take the height the footer leaves and each column scrolls inside it.
    return el("div")
        .static_attr("style", "display: contents;")
        .child(el("div")
                   .cls("horizontal import-columns")
                   .child(component(pick::cue_pick_list, std::move(list)))
                   .child(el("div")
                              .cls("vertical import-column")
                              .child(component(controls::tab_bar, std::move(tabs)))))
        .child(el("div")
                   .cls("horizontal end bottom-bar alert-actions")
                   .child(el("div").cls("label footer-summary").text(fmt::format("{} of {} cues selected", count, total)))
                   .child(component(controls::default_button, std::move(reset)))
                   .child(component(controls::default_button, std::move(cancel)))
                   .child(el("div").cls("alert-button-submit").child(component(controls::default_button, std::move(apply)))))
        .build();
}

}  // namespace tolvane::ui::windows::batch_edit
