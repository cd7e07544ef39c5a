/*
 * Builds the cue's row and its track list on one shared list component. Both make their handlers
 * once in a hook, and each render copies that set and adds what may have changed: the cue's index,
 * or the tracks and the selection. Handlers that reach the cue hold its id and not an index, so
 * they still find it after a move in the list. Selection handlers read the window's signals when
 * they run and write the outcome back, and the track list shows it on its next render.
 */
#include "ui/windows/edit_cue/window_parts.hpp"

#include "engine/state/track_list.hpp"

#include <filesystem>
#include <utility>

#include "components/cue_list/cue_list.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/track_list_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/play_commands.hpp"
#include "ui/windows/edit_cue/track_selection.hpp"

namespace tolvane::ui::windows::edit_cue {

using components::rows::CueRows;
using components::rows::TrackRows;
using shared_ui::components::CueListProps;
using shared_ui::components::ListKind;

namespace {

// The path step of a cue's tracks, shared by every lens on them.

state::TrackRowSelection current_selection(const EditCueState& s) {
    // Peeks because it runs inside event handlers: they need the value of the moment, not a
    // subscription.
    return {s.selected_track.peek(), s.track_selection.peek()};
}

// Takes the selection by value so the multi-selection can be moved out; the single selected row is
// a separate member and still valid after that move.
void apply_selection(const EditCueState& s, state::TrackRowSelection selection) {
    s.track_selection.set_if_different(std::move(selection.multi));
    s.selected_track.set_if_different(selection.selected);
}

// The list's handlers, made once per list so the rows keep their identities.
// The tasks they start belong to `scope`, the list's own, which outlives the
// rows a deletion removes.
CueListProps<TrackRows> track_list_handlers(const EditCueProps& props, reactive::Scope& scope) {
    state::AppStore& store = *props.store;
    // The lens on entry 0 only fills the field: track_list overwrites it on every render with the
    // cue's present index, and no handler here reads it.
    CueListProps<TrackRows> list{.items = state::tracks_of(store, 0)};
    list.on_row_click = [s = props.state](std::size_t row, bool range) {
        apply_selection(s, state::click_track_row(current_selection(s), row, range));
    };
    list.on_reorder = [&store, id = props.cue_id, s = props.state](std::size_t from, std::size_t to) {
        apply_selection(s, state::move_cue_tracks(store, id, current_selection(s), from, to));
    };
    list.on_file_drop = [&store, id = props.cue_id, s = props.state](std::vector<std::string> paths,
                                                                     std::optional<std::size_t> row) {
        const std::vector<std::filesystem::path> files(paths.begin(), paths.end());
        // Row 0 becomes position 0, while a drop outside the rows stays empty, so the two cases
        // remain distinct for the edit.
        std::optional<std::uint64_t> at;
        if (row) at = *row;
        apply_selection(s, state::drop_audio_files(store, id, current_selection(s), files, at));
    };
    list.on_copy = [&store, id = props.cue_id, s = props.state](std::size_t row) {
        state::copy_cue_tracks(store, id, current_selection(s), row);
    };
    list.on_paste = [&store, id = props.cue_id, s = props.state](std::optional<std::size_t> row) {
        std::optional<std::uint64_t> at;
        if (row) at = *row;
        // Pasting answers a selected row only, so the multi-selection is not written here, unlike
        // after a drop or a move.
        s.selected_track.set_if_different(state::paste_cue_tracks(store, id, s.selected_track.peek(), at));
    };
    list.on_remove = [&store, &scope, props](std::size_t row) {
        confirm_delete_tracks(store, props.alert, props.cue_id, row, props.state, scope);
    };
    list.on_preview = [&store, &scope, id = props.cue_id](std::size_t row) {
        // Stays false when the cue is gone or the row lies past the end, which can happen if the
        // list shrank after the row was drawn.
        bool live = false;
        if (auto index = state::cue_index_by_id(store, id)) {
            const auto& tracks = store.cues().peek()[*index].tracks;
            live = row < tracks.size() && track_in_live_cue(store, tracks[row].id);
        }
        // The live state is settled before the task starts and handed over by value, so the task
        // holds no reference into the track vector.
        scope.spawn(toggle_track_preview(store, id, row, live));
    };
    list.has_menu = true;  // "Copy" and "Paste" on the rows, "Paste" on the list
    list.list_kind = ListKind::Tracks;
    return list;
}

// The playback handle is moved into the play handler and may be empty; the cue then counts as not
// active.
CueListProps<CueRows> cue_strip_handlers(const EditCueProps& props, reactive::Scope& scope,
                                         shared_ui::RowPlaybackHandle playback) {
    state::AppStore& store = *props.store;
    CueListProps<CueRows> list{.items = store.cues()};
    // The row reports its index; the cue is the window's, by id, whatever stands
    // there now.
    list.on_play_toggle = [&store, &scope, id = props.cue_id, playback = std::move(playback)](std::size_t) {
        scope.spawn(toggle_cue_play(store, id, playback && playback->is_active(id)));
    };
    list.on_seek = [&store, &scope, id = props.cue_id](std::size_t, double fraction) {
        scope.spawn(play_cue_from(store, id, fraction));
    };
    list.seekable = true;
    list.list_kind = ListKind::Strip;
    return list;
}

}  // namespace

std::optional<std::uint64_t> watch_cue(state::AppStore& store, const std::string& cue_id, std::uint64_t& hint) {
    const auto index = state::cue_index_by_id(store, cue_id, hint);
    // The constant 0 is thrown away: `with` is called for its subscription alone. Watching the
    // whole list lets the caller render again if the cue comes back.
    if (!index) {
        (void)store.cues().with([](const std::vector<engine::Cue>&) { return 0; });
        return std::nullopt;
    }
    // Updated only when the cue is found, so a missing cue leaves the last known place as the
    // first guess for later.
    hint = *index;
    (void)state::tracks_of(store, *index).with([](const std::vector<engine::Track>&) { return 0; });
    return index;
}

reactive::Element cue_strip(const EditCueProps& props) {
    reactive::Scope& scope = reactive::current_scope();
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    // Looked up outside the hook below: a lookup is a hook of its own.
    const shared_ui::RowPlaybackHandle* playback = reactive::try_use_context<shared_ui::RowPlaybackHandle>();
    // Made on the first render from that render's props and kept. All hooks stand before the early
    // return below, since hooks go by call order and a missing cue must not change their number.
    const auto& handlers = reactive::use_hook(
        [&] { return cue_strip_handlers(props, scope, playback ? *playback : shared_ui::RowPlaybackHandle{}); });
    const auto index = watch_cue(*props.store, props.cue_id, hint);
    if (!index) return reactive::placeholder();
    // A copy, because the kept set is shared by later renders while the index belongs to this one.
    CueListProps<CueRows> list = handlers;
    list.only_index = static_cast<std::size_t>(*index);
    return reactive::Element(reactive::component(shared_ui::components::cue_list<CueRows>, std::move(list)));
}

reactive::Element track_list(const EditCueProps& props) {
    reactive::Scope& scope = reactive::current_scope();
    auto& hint = reactive::use_hook([] { return state::unknown_cue_index; });
    const auto& handlers = reactive::use_hook([&] { return track_list_handlers(props, scope); });
    const auto index = watch_cue(*props.store, props.cue_id, hint);
    if (!index) return reactive::placeholder();
    CueListProps<TrackRows> list = handlers;
    list.items = state::tracks_of(*props.store, *index);
    // Read, not peeked, so a change of selection renders the list again.
    list.selected = static_cast<std::size_t>(props.state.selected_track.read());
    // The kept handlers have an empty selection, so appending to the fresh copy cannot pile up
    // rows from earlier renders.
    for (std::uint64_t row : props.state.track_selection.read())
        list.selection.push_back(static_cast<std::size_t>(row));
    return reactive::Element(reactive::component(shared_ui::components::cue_list<TrackRows>, std::move(list)));
}

}  // namespace tolvane::ui::windows::edit_cue
