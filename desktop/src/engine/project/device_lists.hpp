#pragma once
// The project's device lists and tags as the settings tabs and the tags editor edit them: the
// records a new entry starts from and its name, which references are cleared when an entry is
// removed, and moves within a list. New entries get fresh ids and go to the end of their list.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project/project.hpp"

namespace tolvane::engine::project {

// Appends an output (Stereo unless `mono`); the first output of a project becomes its default
// output. Returns the new id.
std::string add_output(Project& project, std::string name, bool mono);
// "New Output n" for the first n from 1 that no output is named exactly.
std::string new_output_name(const Project& project);
// The outputs tab's add button: a Stereo output under the next free "New Output n".
std::string add_new_output(Project& project);

// "MIDI n" (n counts the list, it does not search it), port 5008, a port device.
void add_midi_device(Project& project);
// "New Control Device", no connection settings.
void add_control_device(Project& project);
// "Timecode n" (n counts the list), 25 fps output under remote control.
void add_timecode_source(Project& project);

// Out-of-range indices change nothing. A removed MIDI device is cleared from timecode sources
// (their `midi`, and their `device` when their `host` is "MIDI"); a removed timecode source from
// the cues' run and trigger sources; a removed control device from nothing.
void remove_midi_device(Project& project, std::size_t index);
void remove_control_device(Project& project, std::size_t index);
void remove_timecode_source(Project& project, std::size_t index);

// Switches the control mode of the timecode source `source_id` (Remote, started by go tracks and
// able to trigger cues; Cue Triggered, run by the cues that play it) and moves each cue's
// reference to it into the field the new mode uses: into `tctriggersource` when it becomes
// Remote, into `tcrunsource` when it becomes Cue Triggered. A cue whose destination field already
// names another source keeps that one; only the reference that no longer fits is cleared. Returns
// the positions of those cues. An id that is not listed changes nothing.
std::vector<std::size_t> toggle_timecode_control(Project& project, std::string_view source_id);

// Takes the entry out at `from` and puts it back at `to` of the list without it; nothing
// happens unless both are inside the list.
template <class T>
void move_entry(std::vector<T>& list, std::size_t from, std::size_t to) {
    if (from >= list.size() || to >= list.size() || from == to) return;
    T entry = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
}

enum class TagAdd { Blank, Duplicate, Added };
// Appends an inactive tag named `typed` without surrounding white space, unless that is empty or
// a tag of exactly that name exists.
TagAdd add_tag(Project& project, std::string_view typed);

// The tag's new name is `typed` without surrounding white space; a blank text keeps the old name.
// Names need not be unique here: a rename may give two tags one name.
void rename_tag(Tag& tag, std::string_view typed);
// Takes out every tag with this id and every track condition that names it; what remains keeps
// its order. An id that is no longer listed still clears the conditions naming it.
void remove_tag(Project& project, std::string_view id);

// What a track asks of one tag: no condition, or its first condition on it.
enum class TagCondition { NotRequired, RequiresOff, RequiresOn };
TagCondition tag_condition(const std::vector<TrackTag>& conditions, std::string_view tag_id);
// With a condition on the tag: all of them go. Without: one is appended that requires the tag
// off, so a fresh condition never silences a track whose tags are all off.
void toggle_tag_condition(std::vector<TrackTag>& conditions, std::string_view tag_id);
// Flips the first condition on the tag between requiring it on and off; none: nothing.
void flip_tag_requirement(std::vector<TrackTag>& conditions, std::string_view tag_id);

// Whether `a` is listed before `b`: the names' UTF-8 bytes compared as unsigned values, a prefix
// first. No case folding or numeric order: "Zeta" < "alpha", "Tag 10" < "Tag 2".
bool compare_tags(const Tag& a, const Tag& b) noexcept;
// The positions of the tags in the order the editor lists them; equal names keep their order.
std::vector<std::size_t> sort_tags(const std::vector<Tag>& tags);

}  // namespace tolvane::engine::project
