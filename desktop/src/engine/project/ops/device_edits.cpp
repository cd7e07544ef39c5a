#include "engine/project/ops/device_edits.hpp"

#include <algorithm>

#include "engine/project/device_lists.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::project_ops {
namespace {

template <class F>
void edit(AppStore& store, F&& f) {
    store.project().update([&](project::Project& p) { f(p); });
}

std::size_t list_size(AppStore& store, DeviceList list) {
    const auto& p = store.project().peek();
    switch (list) {
        case DeviceList::Midi: return p.mididevices.size();
        case DeviceList::Control: return p.control_devices.size();
        case DeviceList::Timecode: return p.timecodes.size();
    }
    return 0;
}

state::AlertQuestion deletion_question(DeviceList list) {
    state::AlertQuestion q;
    switch (list) {
        case DeviceList::Midi:
            q.title = "Delete MIDI Device";
            q.message = "Are you sure you want to delete this MIDI device?";
            break;
        case DeviceList::Control:
            q.title = "Delete Control Device";
            q.message = "Are you sure you want to delete this control device?";
            break;
        case DeviceList::Timecode:
            q.title = "Delete Timecode Source";
            q.message = "Are you sure you want to delete this timecode source?";
            break;
    }
    q.confirm_label = "Delete";
    q.style = state::AlertButtonStyle::Danger;
    q.cancellable = true;
    return q;
}

}  // namespace

std::string add_output(AppStore& store, std::string name, bool mono) {
    std::string id;
    edit(store, [&](project::Project& p) { id = project::add_output(p, std::move(name), mono); });
    return id;
}
void add_new_output(AppStore& store) { edit(store, [](project::Project& p) { project::add_new_output(p); }); }
void add_midi_device(AppStore& store) { edit(store, [](project::Project& p) { project::add_midi_device(p); }); }
void add_control_device(AppStore& store) { edit(store, [](project::Project& p) { project::add_control_device(p); }); }
void add_timecode_source(AppStore& store) { edit(store, [](project::Project& p) { project::add_timecode_source(p); }); }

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

void add_tag(AppStore& store, const reactive::Lens<std::string>& name_field) {
    std::string typed = name_field.peek();
    if (trim_unicode_space(typed).empty()) return;
    bool taken = false;
    const auto& tags = store.project().peek().tags;
    std::string_view name = trim_unicode_space(typed);
    taken = std::any_of(tags.begin(), tags.end(), [&](const Tag& t) { return t.name == name; });
    // A taken name writes nothing: the project is unchanged.
    if (!taken) edit(store, [&](project::Project& p) { project::add_tag(p, typed); });
    name_field.write(std::string());
}

runtime::Task<void> confirm_delete_device(AppStore& store, state::AlertLens alert, DeviceList list, std::size_t index,
                                          PanelRows rows) {
    auto reply = co_await state::wait_alert_reply(state::show_alert(alert, deletion_question(list)));
    if (!reply || reply->choice != state::AlertChoice::Confirm) co_return;
    switch (list) {
        case DeviceList::Midi: remove_midi_device(store, index); break;
        case DeviceList::Control: remove_control_device(store, index); break;
        case DeviceList::Timecode: remove_timecode_source(store, index); break;
    }
    if (!rows.select) co_return;
    std::uint64_t selected = rows.selected ? rows.selected() : 0;
    if (index < selected) --selected;
    std::size_t count = list_size(store, list);
    rows.select(count == 0 ? 0 : std::min<std::uint64_t>(selected, count - 1));
}

}  // namespace tolvane::engine::project_ops
