#pragma once
// The settings tabs' and the tags editor's edits of the project in the store, and the panels'
// deletion questions. UI thread only; each edit is one write of the project.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

std::string add_output(AppStore& store, std::string name, bool mono);
void add_new_output(AppStore& store);
void add_midi_device(AppStore& store);
void add_control_device(AppStore& store);
void add_timecode_source(AppStore& store);
void remove_midi_device(AppStore& store, std::size_t index);
void remove_control_device(AppStore& store, std::size_t index);
void remove_timecode_source(AppStore& store, std::size_t index);
void move_midi_device(AppStore& store, std::size_t from, std::size_t to);
void move_control_device(AppStore& store, std::size_t from, std::size_t to);
void move_timecode_source(AppStore& store, std::size_t from, std::size_t to);
// Adds the tag typed in `name_field` (trimmed) unless it is blank or taken; the field is emptied
// unless it was blank.
void add_tag(AppStore& store, const reactive::Lens<std::string>& name_field);

enum class DeviceList { Midi, Control, Timecode };

// A device panel's row selection: its selected row, and the select-and-scroll of a row.
struct PanelRows {
    std::function<std::uint64_t()> selected;
    std::function<void(std::uint64_t)> select;
};

// "Delete MIDI Device" and its twins: on Delete the entry at `index` is removed and the panel's
// selection follows (one up when the removed row was above it, clamped to the list).
runtime::Task<void> confirm_delete_device(AppStore& store, state::AlertLens alert, DeviceList list, std::size_t index,
                                          PanelRows rows);

}  // namespace tolvane::engine::project_ops
