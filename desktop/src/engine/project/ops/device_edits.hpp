#pragma once
// The settings tabs' and the tags editor's edits of the project in the store, and the panels'
// deletion questions. UI thread only; each edit is one write of the project.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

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
// project::toggle_timecode_control in the store. When some cues kept the other source they
// named, one warning names them, so the operator knows those cues lost this source.
void toggle_timecode_control(AppStore& store, std::string_view source_id);
// Adds the tag typed in `name_field` (trimmed) unless it is blank or taken; the field is emptied
// unless it was blank.
void add_tag(AppStore& store, const reactive::Lens<std::string>& name_field);
// The tags editor's edits, each by the tag's id, so an edit made meanwhile elsewhere (a tag
// removed, the list reordered) never lands on another tag. A missing tag changes nothing.
void toggle_tag_active(AppStore& store, std::string_view tag_id);
void rename_tag(AppStore& store, std::string_view tag_id, std::string_view typed);
// "Remove Tag", asked now; a confirmed answer removes the tag and every track condition naming
// it, as the lists are then. Cancelled, replaced or closed: nothing changes. The task belongs to
// the window (it outlives the popup that asked).
runtime::Task<void> confirm_remove_tag(AppStore& store, state::AlertLens alert, std::string tag_id);

// Path step of a track's tag conditions inside the Track.
inline constexpr std::uint32_t track_tags_step = 5;
// The conditions of the track `track_id` of the cue `cue_id`; `hint` is where the cue stood last
// time and is updated. None when either is gone. Does not subscribe.
std::optional<reactive::Lens<std::vector<TrackTag>>> track_conditions(AppStore& store, const std::string& cue_id,
                                                                      const std::string& track_id,
                                                                      std::uint64_t& hint);
// A track's condition on a tag, set through the name and status buttons of the tags editor;
// nothing when the track has gone.
void toggle_tag_condition(AppStore& store, const std::string& cue_id, const std::string& track_id,
                          std::string_view tag_id);
void flip_tag_requirement(AppStore& store, const std::string& cue_id, const std::string& track_id,
                          std::string_view tag_id);

enum class DeviceList { Midi, Control, Timecode };

// Which row a confirmed deletion selects afterwards.
enum class DeleteForm {
    Key,     // Delete on the selected row: the row that takes the removed one's place
    Button,  // a row's own delete button: the record that was selected stays selected
};

// A device panel's row selection: its selected row, and the select-and-scroll of a row (which
// clamps the index into the list).
struct PanelRows {
    std::function<std::uint64_t()> selected;
    std::function<void(std::int32_t)> select;
};

// "Delete MIDI Device" and its twins, asked now for the entry at `index`. The entry is kept by
// id, so a confirmed deletion removes that entry wherever it stands then (with the references to
// it), or nothing when it has gone; cancelled or replaced, nothing changes. The task usually
// outlives the panel (it belongs to the window), so it holds the panel's selection weakly and
// leaves it alone once the panel is gone.
runtime::Task<void> confirm_delete_device(AppStore& store, state::AlertLens alert, DeviceList list, std::size_t index,
                                          DeleteForm form, std::weak_ptr<const PanelRows> rows);

}  // namespace tolvane::engine::project_ops
