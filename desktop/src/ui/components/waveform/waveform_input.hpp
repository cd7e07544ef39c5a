#pragma once
// The waveform editor's input: the presses that start drags (handles, markers, envelope points
// and segments, the scrollbar thumb), the window messages that move and end them, the content
// element's wheel, moves, leave and presses (Ctrl readout and seek, Alt adds a point), the
// scrollbar track, the right-click menus and their actions, and the measurement of the drawing
// area. Each writes the track through the editor's handles, one field per write, and hands
// envelope changes to the playing track. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "events/window_event.hpp"
#include "reactive/event.hpp"
#include "row_playback/row_playback.hpp"
#include "runtime/task.hpp"
#include "ui/components/waveform/waveform_cells.hpp"
#include "ui/components/waveform/waveform_edits.hpp"
#include "ui/components/waveform/waveform_envelope.hpp"
#include "ui/components/waveform/waveform_menu.hpp"

namespace tolvane::ui::components::waveform {

// Measures the content element and writes the four view cells that changed; a newer
// measurement started meanwhile wins over this one's answer.
runtime::Task<void> measure_view(WaveformCells cells);

// One message of the window input bridge: key state, drag moves, drag ends.
void waveform_window_input(const EditorLinks& links, const shared_ui::events::WindowEvent& message);

// Presses on the drawn elements.
void press_trim_handle(const EditorLinks& links, reactive::Event& event, TrimHandle handle);
void press_marker(const EditorLinks& links, reactive::Event& event, std::size_t index);
void press_segment(const EditorLinks& links, reactive::Event& event, const EnvelopeSegment& segment);
void press_envelope_point(const EditorLinks& links, reactive::Event& event, std::size_t index);
void press_scrollbar_thumb(const EditorLinks& links, reactive::Event& event);
void press_scrollbar_track(const EditorLinks& links, reactive::Event& event, bool scrollable);

// The root and the content element.
void root_pointer_down(const EditorLinks& links, reactive::Event& event);
void content_wheel(const EditorLinks& links, reactive::Event& event);
void content_mouse_move(const EditorLinks& links, reactive::Event& event);
void content_mouse_leave(const EditorLinks& links);
void content_mouse_down(const EditorLinks& links, reactive::Event& event);

// Hands the track's envelope as stored to its playing instance, if one plays.
void push_live_envelope(const EditorLinks& links);

// Point `index` removed when it is in the list; the playing track follows either way.
void delete_envelope_point(const EditorLinks& links, std::optional<std::size_t> index);

// A point at client (x, y), snapped to its neighbours, in position order; the playing track
// follows. Nothing without an analysed file or a drawing height.
void add_envelope_point_at(const EditorLinks& links, double x, double y);

// The right-click menus and what their entries do.
void open_context_menu(const EditorLinks& links, reactive::Event& event);
void open_point_context_menu(const EditorLinks& links, reactive::Event& event, std::size_t index);
void open_marker_context_menu(const EditorLinks& links, reactive::Event& event, std::size_t index);
void run_menu_action(const EditorLinks& links, MenuAction action);

// The Ctrl readout's lines for file time `t`: the time, then (from the track's start on, when
// the cue schedules the track) the cue's timecode readouts at the matching cue time.
std::vector<std::string> hover_readout_lines(const engine::Cue& cue, const std::string& track_id,
                                             core::Duration track_start, core::Duration t,
                                             const shared_ui::RowPlayback& rows);

}  // namespace tolvane::ui::components::waveform
