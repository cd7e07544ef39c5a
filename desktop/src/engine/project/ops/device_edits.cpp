/*
 * Carries out edits of outputs, devices, timecode sources and tags as store writes, leaving the
 * changes themselves mostly to the functions of the `project` namespace. Edits of one tag or of
 * one track's conditions go through a lens on just that part, while the others write the project
 * as a whole. Deletions that need an answer run in two halves: a plain function notes the id and
 * shows the question, then a coroutine waits and looks the entry up again, because positions may
 * have changed by then. Indices are therefore trusted only within one call, ids across a wait.
 */
#include "engine/project/ops/device_edits.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/project/device_lists.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/track_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::project_ops {
namespace {

// Runs `f` before returning, so callers may capture locals by reference. What `f` returns is
// dropped; a result has to leave through a capture.
template <class F>
void edit(AppStore& store, F&& f) {
    store.project().update([&](project::Project& p) { f(p); });
}

// Calls `f` with the project's list of that kind.
template <class P, class F>
decltype(auto) with_list(P& project, DeviceList list, F&& f) {
    // The three lists hold different types, so `f` must be generic and return the same type for
    // each. `P` may be const or not, which lets readers and writers share this. Timecode leaves
    // the switch for the last return, so every path returns a value.
    switch (list) {
        case DeviceList::Midi: return f(project.mididevices);
        case DeviceList::Control: return f(project.control_devices);
        case DeviceList::Timecode: break;
    }
    return f(project.timecodes);
}

// The position of the entry with this id, or none.
std::optional<std::size_t> position_of(const project::Project& p, DeviceList list, std::string_view id) {
    // The return type is spelled out because a position and `nullopt` would otherwise deduce two
    // different types.
    return with_list(p, list, [&](const auto& entries) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].id == id) return i;
        }
        return std::nullopt;
    });
}

// An index past the end gives an empty id, which the deletion below takes as "nothing to remove".
std::string id_at(const project::Project& p, DeviceList list, std::size_t index) {
    return with_list(p, list, [&](const auto& entries) {
        return index < entries.size() ? entries[index].id : std::string();
    });
}

// Goes through the public removals, so their range checks and the clean-up of references apply
// here as well.
void remove_at(AppStore& store, DeviceList list, std::size_t index) {
    switch (list) {
        case DeviceList::Midi: remove_midi_device(store, index); return;
        case DeviceList::Control: remove_control_device(store, index); return;
        case DeviceList::Timecode: remove_timecode_source(store, index); return;
    }
}

// Rows are signed 32-bit numbers. A larger index is capped at 2147483647, where a bare cast could
// turn it negative.
std::int32_t as_row(std::uint64_t index) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(index, std::numeric_limits<std::int32_t>::max()));
}

// After the answer: removes the entry `id` (an empty id, or one no longer listed, removes
// nothing) and selects again while the panel is there.
runtime::Task<void> delete_device_when_confirmed(AppStore& store, state::AlertReplyReceiver receiver, DeviceList list,
                                                 std::string id, DeleteForm form,
                                                 std::weak_ptr<const PanelRows> weak_rows) {
    // Everything but the store is taken by value, since the caller has returned long before the
    // answer comes. The store itself must outlive the task.
    auto reply = co_await state::wait_alert_reply(std::move(receiver));
    // No reply at all, as when the question is replaced, counts as a refusal.
    if (!reply || reply->choice != state::AlertChoice::Confirm) co_return;
    const project::Project& project = store.project().peek();
    // The locked pointer lives to the end of the coroutine and keeps `rows` valid. A panel without
    // a `select` function is treated like one that has gone; the removal still takes place, only
    // no row is selected.
    const auto shared_rows = weak_rows.lock();
    const PanelRows* rows = shared_rows && shared_rows->select ? shared_rows.get() : nullptr;
    // The selected row and its id are both read before the removal, because afterwards the same
    // number may stand for another entry.
    const std::uint64_t selected = rows && rows->selected ? rows->selected() : 0;
    const std::string selected_id = id_at(project, list, selected);
    const std::optional<std::size_t> removed = id.empty() ? std::nullopt : position_of(project, list, id);
    if (removed) remove_at(store, list, *removed);
    if (rows == nullptr) co_return;
    std::uint64_t next = selected;
    if (form == DeleteForm::Key && removed) {
        // The next entry has moved into the removed one's place. Deleting the last of four, row 3,
        // gives 3 here and is brought back to row 2 by the clamp below.
        next = *removed;
    } else if (form == DeleteForm::Button && selected_id != id) {
        // Found again by id: an entry above it was removed, or the list was reordered meanwhile.
        if (auto still = position_of(store.project().peek(), list, selected_id)) next = *still;
    }
    // Counted after the removal, so the clamp fits the list as it is now. An emptied list selects
    // row 0.
    const std::size_t count =
        with_list(store.project().peek(), list, [](const auto& entries) { return entries.size(); });
    rows->select(as_row(count == 0 ? 0 : std::min<std::uint64_t>(next, count - 1)));
}

// The tag with this id, written alone: readers of the other tags are not told.
std::optional<reactive::Lens<Tag>> tag_by_id(AppStore& store, std::string_view id) {
    // The lens is built from the tag's present position, so callers use it at once and ask anew
    // for each edit.
    auto tags = store.project().field(&project::Project::tags, state::project_tags_step);
    const auto& list = tags.peek();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Tag& t) { return t.id == id; });
    if (it == list.end()) return std::nullopt;
    return tags.at(static_cast<std::size_t>(it - list.begin()));
}

// The id is held by value in the coroutine, so it survives the popup that asked.
runtime::Task<void> remove_tag_when_confirmed(AppStore& store, state::AlertReplyReceiver receiver, std::string id) {
    auto reply = co_await state::wait_alert_reply(std::move(receiver));
    if (!reply || reply->choice != state::AlertChoice::Confirm) co_return;
    edit(store, [&](project::Project& p) { project::remove_tag(p, id); });
}

// A track's conditions changed in one write under the track, so readers of other tracks are
// not told.
template <class F>
void edit_conditions(AppStore& store, const std::string& cue_id, const std::string& track_id, F&& f) {
    // No position is remembered between edits, so the search starts without a hint. `f` does not
    // run when the cue or the track has gone.
    std::uint64_t hint = state::unknown_cue_index;
    if (auto conditions = track_conditions(store, cue_id, track_id, hint)) conditions->update(std::forward<F>(f));
}

// An answer button named after the action, not a plain "OK", is used for all three kinds.
state::AlertQuestion deletion_question(DeviceList list) {
    switch (list) {
        case DeviceList::Midi:
            return state::danger_question("Delete MIDI Device", "Are you sure you want to delete this MIDI device?",
                                          "Delete");
        case DeviceList::Control:
            return state::danger_question("Delete Control Device",
                                          "Are you sure you want to delete this control device?", "Delete");
        case DeviceList::Timecode: break;
    }
    return state::danger_question("Delete Timecode Source", "Are you sure you want to delete this timecode source?",
                                  "Delete");
}

}  // namespace

std::string add_output(AppStore& store, std::string name, bool mono) {
    std::string id;
    // The new id is carried out through the capture, as `edit` returns nothing.
    edit(store, [&](project::Project& p) { id = project::add_output(p, std::move(name), mono); });
    return id;
}
void add_new_output(AppStore& store) { edit(store, [](project::Project& p) { project::add_new_output(p); }); }
void add_midi_device(AppStore& store) { edit(store, [](project::Project& p) { project::add_midi_device(p); }); }
void add_control_device(AppStore& store) { edit(store, [](project::Project& p) { project::add_control_device(p); }); }
void add_timecode_source(AppStore& store) { edit(store, [](project::Project& p) { project::add_timecode_source(p); }); }

// The range is checked before the write, here and in the two removals below, so an index that no
// longer fits leaves the project unwritten instead of writing it without a change.
void remove_midi_device(AppStore& store, std::size_t index) {
    if (index >= store.project().peek().mididevices.size()) return;
    edit(store, [&](project::Project& p) { project::remove_midi_device(p, index); });
}
void remove_control_device(AppStore& store, std::size_t index) {
    if (index >= store.project().peek().control_devices.size()) return;
    edit(store, [&](project::Project& p) { project::remove_control_device(p, index); });
}
void remove_timecode_source(AppStore& store, std::size_t index) {
    if (index >= store.project().peek().timecodes.size()) return;
    edit(store, [&](project::Project& p) { project::remove_timecode_source(p, index); });
}

void move_midi_device(AppStore& store, std::size_t from, std::size_t to) {
    edit(store, [&](project::Project& p) { project::move_entry(p.mididevices, from, to); });
}
void move_control_device(AppStore& store, std::size_t from, std::size_t to) {
    edit(store, [&](project::Project& p) { project::move_entry(p.control_devices, from, to); });
}
void move_timecode_source(AppStore& store, std::size_t from, std::size_t to) {
    edit(store, [&](project::Project& p) { project::move_entry(p.timecodes, from, to); });
}

void toggle_timecode_control(AppStore& store, std::string_view source_id) {
    // A copy of the id, because it is needed again after the write, when the caller's view might
    // no longer hold.
    const std::string id(source_id);
    std::vector<std::size_t> kept_other;
    // Gives the positions of the cues that keep their other source. They are used right below,
    // before anything else can reorder the cues.
    edit(store, [&](project::Project& p) { kept_other = project::toggle_timecode_control(p, id); });
    if (kept_other.empty()) return;

    const project::Project& p = store.project().peek();
    std::vector<std::string> cue_names;
    for (const std::size_t i : kept_other) cue_names.push_back(fmt::format("\"{}\"", p.cues[i].name));
    const auto source = std::find_if(p.timecodes.begin(), p.timecodes.end(),
                                     [&](const TimecodeSource& s) { return s.id == id; });
    // Read after the switch, so the message names the mode the source has now.
    const bool remote = source->control == TimecodeControl::Remote;
    state::push_notification(store, state::NotificationLevel::Warning,
                             fmt::format("{} is now {}; these cues keep the other timecode source they had and no "
                                         "longer use it: {}",
                                         source->name, remote ? "Remote" : "Cue Triggered",
                                         fmt::join(cue_names, ", ")));
}

// Works on a copy of the typed text, which `name` points into. The comparison is exact after
// trimming: " Band " clashes with "Band", while "band" does not.
void add_tag(AppStore& store, const reactive::Lens<std::string>& name_field) {
    std::string typed = name_field.peek();
    if (trim_unicode_space(typed).empty()) return;
    bool taken = false;
    const auto& tags = store.project().peek().tags;
    std::string_view name = trim_unicode_space(typed);
    taken = std::any_of(tags.begin(), tags.end(), [&](const Tag& t) { return t.name == name; });
    // A taken name writes nothing: the project is unchanged.
    if (!taken) edit(store, [&](project::Project& p) { project::add_tag(p, typed); });
    // Reached for a taken name too, so only blank input stays in the field.
    name_field.write(std::string());
}

runtime::Task<void> confirm_delete_device(AppStore& store, state::AlertLens alert, DeviceList list, std::size_t index,
                                          DeleteForm form, std::weak_ptr<const PanelRows> rows) {
    // Not a coroutine: the id is read and the question shown now, when the operator asks.
    std::string id = id_at(store.project().peek(), list, index);
    // For an index past the end the question still appears, but with an empty id a confirmation
    // removes nothing.
    return delete_device_when_confirmed(store, state::show_alert(alert, deletion_question(list)), list, std::move(id),
                                        form, std::move(rows));
}

void toggle_tag_active(AppStore& store, std::string_view tag_id) {
    // The flip acts on the value found at the time of the write, so two quick calls cancel out.
    if (auto tag = tag_by_id(store, tag_id)) tag->update([](Tag& t) { t.active = !t.active; });
}

void rename_tag(AppStore& store, std::string_view tag_id, std::string_view typed) {
    // A blank name writes nothing, so the project is not marked changed.
    if (trim_unicode_space(typed).empty()) return;
    if (auto tag = tag_by_id(store, tag_id)) tag->update([&](Tag& t) { project::rename_tag(t, typed); });
}

runtime::Task<void> confirm_remove_tag(AppStore& store, state::AlertLens alert, std::string tag_id) {
    // Not a coroutine: the question is shown now, when the operator asks.
    auto q = state::danger_question("Remove Tag", "Are you sure you want to remove this tag?", "Remove");
    return remove_tag_when_confirmed(store, state::show_alert(alert, std::move(q)), std::move(tag_id));
}

// Goes down in three steps: the cue by id, the track by id within it, then the track's `tags`
// field. The lens rests on the positions found here, so it should be fetched again after cues or
// tracks may have moved.
std::optional<reactive::Lens<std::vector<TrackTag>>> track_conditions(AppStore& store, const std::string& cue_id,
                                                                      const std::string& track_id,
                                                                      std::uint64_t& hint) {
    const auto cue = state::cue_index_by_id(store, cue_id, hint);
    if (!cue) return std::nullopt;
    // Updated as soon as the cue is found, even if the track turns out to be missing; when the cue
    // has gone, the caller's hint keeps its old value.
    hint = *cue;
    auto tracks = state::tracks_of(store, *cue);
    const auto& list = tracks.peek();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Track& t) { return t.id == track_id; });
    if (it == list.end()) return std::nullopt;
    return tracks.at(static_cast<std::size_t>(it - list.begin())).field(&Track::tags, track_tags_step);
}

void toggle_tag_condition(AppStore& store, const std::string& cue_id, const std::string& track_id,
                          std::string_view tag_id) {
    // The change is made on the conditions of this one track; the tag itself and its `active` flag
    // are untouched.
    edit_conditions(store, cue_id, track_id,
                    [&](std::vector<TrackTag>& conditions) { project::toggle_tag_condition(conditions, tag_id); });
}

void flip_tag_requirement(AppStore& store, const std::string& cue_id, const std::string& track_id,
                          std::string_view tag_id) {
    // Takes the same path as the toggle above and differs only in the rule applied to the
    // conditions.
    edit_conditions(store, cue_id, track_id,
                    [&](std::vector<TrackTag>& conditions) { project::flip_tag_requirement(conditions, tag_id); });
}

}  // namespace tolvane::engine::project_ops
