#pragma once
// The record readers of the project file. Each takes the reader standing right after the start
// tag of its element (the start tag itself is passed in) and consumes the element up to and
// including its end tag; the run readers take the first element of a run and consume the run.
#include <vector>

#include "engine/cue.hpp"
#include "engine/output.hpp"
#include "engine/project/project.hpp"
#include "engine/project/raw_records.hpp"
#include "engine/project/read_error.hpp"
#include "engine/project/xml_reader.hpp"

namespace tolvane::engine::project {

// Reads a cue into `cue` (a fresh one).
ReadResult<void> read_cue_fields(XmlReader& reader, const XmlEvent& start, Cue& cue);
ReadResult<std::vector<Cue>> read_cue_element(XmlReader& reader, const XmlEvent& first);

ReadResult<Band> read_band(XmlReader& reader, const XmlEvent& start);
ReadResult<Equalizer> read_equalizer(XmlReader& reader, const XmlEvent& start);
ReadResult<std::vector<Output>> read_output_element(XmlReader& reader, const XmlEvent& first);
ReadResult<std::vector<Tag>> read_tag_element(XmlReader& reader, const XmlEvent& first);
ReadResult<std::vector<Group>> read_group_element(XmlReader& reader, const XmlEvent& first);
ReadResult<ProjectSettings> read_project_settings(XmlReader& reader, const XmlEvent& start);

ReadResult<std::vector<MidiDeviceRaw>> read_midi_device_element(XmlReader& reader, const XmlEvent& first);
ReadResult<std::vector<TimecodeSourceRaw>> read_timecode_source_element(XmlReader& reader, const XmlEvent& first);
ReadResult<std::vector<ControlDeviceRaw>> read_control_device_element(XmlReader& reader, const XmlEvent& first);

// A track's `tags` element: its run of `tag` children as tag conditions.
ReadResult<std::vector<TrackTag>> read_track_tags(XmlReader& reader, const XmlEvent& start);
// One child of a cue's `tracks` element, read into `track` (a fresh one); its name chooses the kind.
ReadResult<void> read_track_record(XmlReader& reader, const XmlEvent& start, Track& track);
// A cue's `tracks` element: every child is a track, in play order.
ReadResult<std::vector<Track>> read_cue_tracks(XmlReader& reader, const XmlEvent& start);

}  // namespace tolvane::engine::project
