/*
 * Holds the track selection in two forms, row positions and track ids, and reconciles them with
 * effects. A write to the positions runs an effect that records the matching ids; a change in the
 * cue's id list runs another that moves the positions to the recorded ids and then records again.
 * select_track_at writes positions only and leaves the ids to those effects. A deletion fixes its
 * ids first, asks through an alert, and finishes in a spawned task that calls back into
 * select_track_at.
 */
#include "ui/windows/edit_cue/track_selection.hpp"

#include "engine/state/track_list.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "engine/state/alert_store.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/track_list_edits.hpp"
#include "reactive/hooks.hpp"
#include "reactive/memo.hpp"
#include "ui/components/rows/row_scroll.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/edit_cue/window_parts.hpp"

namespace tolvane::ui::windows::edit_cue {

namespace {

// The tracks of the cue as the store holds them now (no subscription); null
// when it is gone.
const std::vector<engine::Track>* peek_tracks(state::AppStore& store, const std::string& cue_id, std::uint64_t hint) {
    const auto index = state::cue_index_by_id(store, cue_id, hint);
    if (!index) return nullptr;
    // Points into the store's own list, so it is good only until that list is next written.
    // Callers read from it at once and do not keep it.
    return &store.cues().peek()[*index].tracks;
}

// The selection's positions as ids, recorded when they differ from the record.
void record_selection_ids(state::AppStore& store, const std::string& cue_id, std::uint64_t hint,
                          const EditCueState& state) {
    // Starts empty and stays so when the cue is gone, which clears the record. Positions past the
    // end are skipped: with three tracks, a selected position of 3 leaves `primary` empty.
    TrackSelectionIds ids;
    if (const auto* tracks = peek_tracks(store, cue_id, hint)) {
        const std::uint64_t selected = state.selected_track.peek();
        if (selected < tracks->size()) ids.primary = (*tracks)[selected].id;
        for (std::uint64_t row : state.track_selection.peek()) {
            if (row < tracks->size()) ids.others.push_back((*tracks)[row].id);
        }
    }
    state.track_selection_ids.set_if_different(std::move(ids));
}

// The positions moved to where the recorded ids stand in `ids`.
void follow_selection_ids(const std::vector<std::string>& ids, const EditCueState& state) {
    const TrackSelectionIds recorded = state.track_selection_ids.peek();
    // When the primary track is no longer listed, the position stays as it is and so falls on
    // whichever track now stands there.
    if (auto at = std::find(ids.begin(), ids.end(), recorded.primary); at != ids.end()) {
        state.selected_track.set_if_different(static_cast<std::uint64_t>(at - ids.begin()));
    }
    const std::vector<std::uint64_t>& current = state.track_selection.peek();
    if (current.empty()) return;
    // A multi-selection holds only while all of its tracks are still there.
    std::vector<std::uint64_t> rows;
    // With b and d recorded and the list now d, a, b, the rows come out as 2 and 0 and are sorted
    // to 0 and 2. Were b missing, the whole multi-selection would be cleared instead of shrinking
    // to d.
    for (const std::string& id : recorded.others) {
        auto at = std::find(ids.begin(), ids.end(), id);
        if (at == ids.end()) {
            rows.clear();
            break;
        }
        rows.push_back(static_cast<std::uint64_t>(at - ids.begin()));
    }
    std::sort(rows.begin(), rows.end());
    state.track_selection.set_if_different(std::move(rows));
}

// Narrows without wrapping: 5000000000 becomes 2147483647, which select_track_at then clamps to
// the last row. A plain cast could turn a large row into a negative one and select the first
// track.
std::int32_t saturated_row(std::int64_t row) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::vector<std::string> track_ids(const std::vector<engine::Track>& tracks) {
    std::vector<std::string> ids;
    ids.reserve(tracks.size());
    for (const engine::Track& track : tracks) ids.push_back(track.id);
    return ids;
}

void select_track_at(std::int32_t requested, state::AppStore& store, const std::string& cue_id,
                     const EditCueState& state) {
    // Comes before the lookup, so the multi-selection ends even when the cue turns out to be gone.
    if (!state.track_selection.peek().empty()) state.track_selection.write({});
    const auto* tracks = peek_tracks(store, cue_id, state::unknown_cue_index);
    if (tracks == nullptr) return;
    std::uint64_t target = 0;
    std::string id;
    if (!tracks->empty()) {
        // The bounds are signed so that a request above the list works: with three tracks, -1
        // selects 0 and 9 selects 2. The subtraction needs the non-empty check around it.
        const auto last = static_cast<std::int64_t>(tracks->size()) - 1;
        target = static_cast<std::uint64_t>(std::clamp<std::int64_t>(requested, 0, last));
        id = (*tracks)[target].id;
    }
    state.selected_track.write(target);
    components::rows::scroll_row_into_view(id);
}

void confirm_delete_tracks(state::AppStore& store, const state::AlertLens& alert, const std::string& cue_id,
                           std::uint64_t row, const EditCueState& state, reactive::Scope& scope) {
    const state::TrackRowSelection selection{state.selected_track.peek(), state.track_selection.peek()};
    // The request is turned into ids before the question is asked, so a list that changes while
    // the alert is open cannot shift the deletion onto other tracks.
    std::vector<std::string> ids = state::tracks_to_delete(store, cue_id, selection, row);
    if (ids.empty()) return;
    state::AlertReplyReceiver answer = state::show_alert(
        alert, ids.size() == 1 ? state::danger_question("Delete Track", "Are you sure you want to delete this track?", "Delete")
                               : state::danger_question("Delete Tracks",
                                                        fmt::format("Are you sure you want to delete {} tracks?", ids.size()),
                                                        "Delete"));
    // Runs when the deletion task ends, long after this function has returned. It therefore owns
    // its copies of the cue id and the state, while the store is held by reference and must
    // outlive the task.
    auto reveal = [&store, cue_id, state](std::int64_t selected) {
        select_track_at(saturated_row(selected), store, cue_id, state);
    };
    scope.spawn(state::delete_confirmed_tracks(store, cue_id, std::move(ids), state.selected_track, std::move(answer),
                                               std::move(reveal)));
}

void use_track_selection_by_id(state::AppStore& store, const std::string& cue_id, const EditCueState& state) {
    // One shared cell for the memo and both effects, whose closures outlive this call and could
    // not refer to a local.
    const auto& hint = reactive::use_hook([] { return std::make_shared<std::uint64_t>(state::unknown_cue_index); });
    // Subscribed to the cue's tracks only: a write to another cue leaves it
    // asleep.
    reactive::Memo<std::vector<std::string>> cue_track_ids = reactive::use_memo([&store, cue_id, hint] {
        const auto index = watch_cue(store, cue_id, *hint);
        if (!index) return std::vector<std::string>{};
        return state::tracks_of(store, *index).with([](const std::vector<engine::Track>& tracks) {
            return track_ids(tracks);
        });
    });
    // Depends on the two position signals alone, since the tracks are peeked. If a list change ran
    // it too, the old positions could be recorded against the new list before the next effect had
    // used the old ids to follow the tracks.
    reactive::use_effect([&store, cue_id, state, hint] {
        (void)state.selected_track.read();
        (void)state.track_selection.read();
        record_selection_ids(store, cue_id, *hint, state);
    });
    reactive::use_effect([&store, cue_id, state, hint, cue_track_ids] {
        follow_selection_ids(cue_track_ids.read(), state);
        // A selected track that left the list leaves its position selected: the ids
        // follow it, so a later move keeps the track now shown rather than reaching
        // back for the gone one.
        record_selection_ids(store, cue_id, *hint, state);
    });
    // Narrows the record to the primary id, so a change in the other selected rows does not reset
    // the waveform's view.
    reactive::Memo<std::string> selected_track_id =
        reactive::use_memo([ids = state.track_selection_ids] { return ids.read().primary; });
    reactive::use_effect([selected_track_id, state] {
        (void)selected_track_id.read();
        state.waveform_zoom.set_if_different(1.0);
        state.waveform_scroll.set_if_different(0.0);
    });
}

}  // namespace tolvane::ui::windows::edit_cue
