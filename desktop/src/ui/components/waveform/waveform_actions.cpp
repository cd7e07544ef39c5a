// The waveform editor's right-click menus and their actions, the point an Alt+press or the menu
// adds, and the lines of the Ctrl time readout.
#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "core/duration_text.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/row_playback.hpp"
#include "engine/state/track_list_edits.hpp"
#include "engine/track_edit.hpp"
#include "reactive/event_data.hpp"
#include "ui/components/waveform/waveform_geometry.hpp"
#include "ui/components/waveform/waveform_input.hpp"

namespace tolvane::ui::components::waveform {

namespace {

using engine::AudioTrack;
namespace step = engine::state::audio_field_step;

// A lens on one field of the current track's audio, so a write touches that field alone. `member`
// and `index` must name the same field, as &AudioTrack::markers and step::markers do.
template <class M>
reactive::Lens<M> audio_field(const EditorLinks& links, M AudioTrack::*member, std::uint32_t index) {
    return links.cells.track_handles.peek().audio.fields().field(member, index);
}

// An unknown source length counts as zero here; callers that must tell the two apart ask
// audio_source_length themselves.
core::Duration file_length(const AudioTrack& audio) { return engine::audio_source_length(audio).value_or(core::Duration{}); }

// Keeps the mouse position in client coordinates, because add_automation_point later passes it to
// add_envelope_point_at, which subtracts the view's left and top itself.
void open_menu_at(const EditorLinks& links, const reactive::PointData& mouse) {
    links.cells.menu_position.write(std::pair(mouse.client_x, mouse.client_y));
}

// The index was noted when the menu opened, so it is checked against the markers as they are now.
// The id and the sync test are taken before the first write, and nothing reads `audio` after it.
void remove_marker(const EditorLinks& links, std::size_t index) {
    const AudioTrack* audio = current_audio(links);
    if (!audio || index >= audio->markers.size()) return;
    const std::int32_t id = audio->markers[index].id;
    std::vector<engine::TrackMarker> markers = audio->markers;
    markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(index));
    const bool was_sync = audio->syncmarker == id;
    audio_field(links, &AudioTrack::markers, step::markers).write(std::move(markers));
    // Without this the track would keep naming a sync marker that is no longer in its list.
    if (was_sync) audio_field(links, &AudioTrack::syncmarker, step::syncmarker).write(0);
}

// The new id is worked out over the whole cue, not this track alone. With a store the search may
// yield no id, and then no marker is added. The marker goes to the end of the list, whatever its
// time.
void add_marker_here(const EditorLinks& links) {
    if (!current_audio(links) || !links.cue.exists()) return;
    std::optional<std::uint32_t> id;
    if (links.store) {
        id = engine::state::free_marker_id_or_warn(*links.store, links.cue.peek());
    } else {
        id = engine::next_marker_id(links.cue.peek());
    }
    if (!id) return;
    audio_field(links, &AudioTrack::markers, step::markers).update([&](std::vector<engine::TrackMarker>& markers) {
        markers.push_back(engine::TrackMarker{engine::marker_id_value(*id), links.cells.menu_time.peek()});
    });
}

// Replaces the whole envelope, and only when the clipboard holds an envelope; other content leaves
// the track as it is.
void paste_automation(const EditorLinks& links) {
    const AudioTrack* audio = current_audio(links);
    if (!audio || !links.store) return;
    std::optional<engine::state::ClipboardContent> content = engine::state::clipboard_paste(*links.store);
    if (!content) return;
    const auto* envelope = std::get_if<engine::state::ClipboardEnvelope>(&*content);
    if (!envelope) return;
    // The length stays empty when it is unknown, so pasted_envelope can tell that from a file of
    // zero length.
    std::optional<float> length;
    if (auto l = engine::audio_source_length(*audio)) length = seconds_f32(*l);
    audio_field(links, &AudioTrack::envelope, step::envelope).write(pasted_envelope(envelope->points, length));
    push_live_envelope(links);
}

}  // namespace

// An absent index or one past the end removes nothing. The live envelope is pushed in either case,
// after the write, so that it follows the stored points.
void delete_envelope_point(const EditorLinks& links, std::optional<std::size_t> index) {
    const AudioTrack* audio = current_audio(links);
    if (!audio) return;
    if (index && *index < audio->envelope.size()) {
        std::vector<engine::EnvelopePoint> points = audio->envelope;
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(*index));
        audio_field(links, &AudioTrack::envelope, step::envelope).write(std::move(points));
    }
    push_live_envelope(links);
}

void add_envelope_point_at(const EditorLinks& links, double x, double y) {
    const AudioTrack* audio = current_audio(links);
    const WaveformCells& c = links.cells;
    const float height = c.view_height.peek();
    if (!audio || !audio->sourceinfo || !(height > 0)) return;
    const double content = current_content_width(links);
    const double length_s = file_length(*audio).as_secs_f64();
    // From client position to position in the scrolled content, held within its width. With the
    // view's left at 100, a scroll of 200 and x at 400 this gives 500; in content 1000 wide over a
    // 10 s file the point lands at 5 s.
    const double cx = std::min(content, std::max(x - c.view_left.peek() + links.scroll.peek(), 0.0));
    const auto t = static_cast<float>(cx / content * length_s);
    // Keeps the point 7 pixels from the top and bottom edges: in a view 100 high, 2 becomes 7 and
    // 98 becomes 93. The outer max stops the upper bound from dropping below 7 in a view under 14
    // high, where each y becomes 7.
    const auto drawn_y = static_cast<float>(std::min(std::max(y - c.view_top.peek(), 7.0), std::max(height - 7.0, 7.0)));
    audio_field(links, &AudioTrack::envelope, step::envelope).write(with_envelope_point(audio->envelope, t, drawn_y, height));
    push_live_envelope(links);
}

void open_context_menu(const EditorLinks& links, reactive::Event& event) {
    event.prevent_default();
    const auto* mouse = event.data<reactive::MouseData>();
    if (!mouse) return;
    const WaveformCells& c = links.cells;
    const AudioTrack* audio = current_audio(links);
    const core::Duration length = audio ? file_length(*audio) : core::Duration{};
    // The time under the mouse is fixed now, since scrolling or zooming before an action is picked
    // would give the same pixel another time.
    c.menu_time.write(page_x_to_time(mouse->client_x, c.view_left.peek(), links.scroll.peek(),
                                     current_content_width(links), length));
    // Clears what an earlier menu was opened on, so that an action can't reach that marker or
    // point.
    c.menu_marker.write(std::nullopt);
    c.menu_point.write(std::nullopt);
    open_menu_at(links, *mouse);
}

void open_point_context_menu(const EditorLinks& links, reactive::Event& event, std::size_t index) {
    // Stops the event here, as an outer handler such as open_context_menu would clear `menu_point`
    // again.
    event.stop_propagation();
    event.prevent_default();
    const auto* mouse = event.data<reactive::MouseData>();
    if (!mouse) return;
    const AudioTrack* audio = current_audio(links);
    core::Duration at;
    // Uses the point's own position instead of the mouse's, so "set start" or "set end" from this
    // menu lands exactly on the point.
    if (audio && index < audio->envelope.size()) at = core::Duration::from_secs_f64(audio->envelope[index].position);
    links.cells.menu_time.write(at);
    links.cells.menu_marker.write(std::nullopt);
    links.cells.menu_point.write(index);
    open_menu_at(links, *mouse);
}

void open_marker_context_menu(const EditorLinks& links, reactive::Event& event, std::size_t index) {
    event.stop_propagation();
    event.prevent_default();
    const auto* mouse = event.data<reactive::MouseData>();
    if (!mouse) return;
    links.cells.menu_marker.write(index);
    links.cells.menu_point.write(std::nullopt);
    open_menu_at(links, *mouse);
}

// Works from the cells the menu handlers filled, not from the mouse's present position. The track
// may have changed since, so the actions that take an index check it again.
void run_menu_action(const EditorLinks& links, MenuAction action) {
    const WaveformCells& c = links.cells;
    const AudioTrack* audio = current_audio(links);
    if (!audio) return;
    switch (action) {
        case MenuAction::remove_marker:
            if (auto m = c.menu_marker.peek()) remove_marker(links, *m);
            return;
        case MenuAction::delete_automation_point: delete_envelope_point(links, c.menu_point.peek()); return;
        case MenuAction::add_marker: add_marker_here(links); return;
        case MenuAction::add_automation_point:
            if (auto at = c.menu_position.peek()) add_envelope_point_at(links, at->first, at->second);
            return;
        // The new start is limited against the present end and the file's length, and set_end does
        // the same against the present start.
        case MenuAction::set_start:
            audio_field(links, &AudioTrack::start, step::start)
                .write(limited_start(c.menu_time.peek(), audio->end, file_length(*audio)));
            return;
        case MenuAction::set_end:
            audio_field(links, &AudioTrack::end, step::end)
                .write(limited_end(c.menu_time.peek(), audio->start, file_length(*audio)));
            return;
        case MenuAction::copy_automation:
            if (links.store) engine::state::clipboard_copy(*links.store, engine::state::ClipboardEnvelope{audio->envelope});
            return;
        case MenuAction::paste_automation: paste_automation(links); return;
    }
}

// The first line is the time in the file; timecode lines follow only where the track plays in the
// cue's schedule. Before the track's start there is no cue time to show, so the time stands alone.
std::vector<std::string> hover_readout_lines(const engine::Cue& cue, const std::string& track_id,
                                             core::Duration track_start, core::Duration t,
                                             const shared_ui::RowPlayback& rows) {
    std::vector<std::string> lines{core::format_hms_tenths(t)};
    if (t < track_start) return lines;
    // The schedule depends on which tag conditions hold at the moment, so it is worked out for
    // each call from the row playback.
    const engine::CueSchedule schedule = engine::cue_track_schedule(cue, [&rows](const engine::TrackTag& tag) {
        return rows.tag_condition_holds(tag.id, tag.requiresactive);
    });
    const auto entry = std::find_if(schedule.tracks.begin(), schedule.tracks.end(),
                                    [&](const engine::ScheduledTrack& s) { return s.track->id == track_id; });
    // A track that the schedule leaves out has no place in the cue's time, so it gets no timecode
    // lines.
    if (entry == schedule.tracks.end()) return lines;
    // From file time to cue time: with a track start of 2 s, a hover at 5 s and the track
    // scheduled at 10 s, the cue time is 10 + (5 - 2) = 13 s.
    const core::Duration cue_time = entry->start.saturating_add(t.saturating_sub(track_start));
    for (std::string& badge : engine::state::cue_timecode_badges(cue, cue_time, rows)) lines.push_back(std::move(badge));
    return lines;
}

}  // namespace tolvane::ui::components::waveform
