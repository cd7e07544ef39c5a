/*
 * Carries out the track list's row actions: selecting, moving, dropping, copying, pasting and
 * deleting tracks, and setting a marker at the playhead. Callers name a cue by id, and each action
 * looks up its current index first, doing nothing to the tracks if the cue is gone. Functions that
 * shift rows return the selection that fits the new list, for the caller to keep. Deleting runs in
 * steps: tracks_to_delete fixes the ids, delete_confirmed_tracks waits for the answer, and
 * remove_cue_track stops and erases each one. After edits that can part a track from its click
 * track, prune_sync_click_refs runs within the same update.
 */
#include "engine/state/track_list_edits.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "core/utf8.hpp"
#include "engine/cue_timing.hpp"
#include "engine/events/main_window_post.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/track_list.hpp"
#include "engine/track_edit.hpp"
#include "engine/track_paste.hpp"

namespace tolvane::engine::state {
namespace {

// The rows an action on `row` concerns: the multi-selection when it holds the row, else the row.
std::vector<std::uint64_t> rows_concerned(const TrackRowSelection& selection, std::uint64_t row) {
    // A click outside the multi-selection thus acts on the clicked row alone, and the selected
    // rows are left out.
    if (std::find(selection.multi.begin(), selection.multi.end(), row) != selection.multi.end()) return selection.multi;
    return {row};
}

std::optional<std::size_t> track_index_by_id(const Cue& cue, const std::string& track_id) {
    const auto it =
        std::find_if(cue.tracks.begin(), cue.tracks.end(), [&](const Track& t) { return t.id == track_id; });
    if (it == cue.tracks.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cue.tracks.begin());
}

// Appends the audio files to the cue at `cue`; the others are named in one notification.
std::size_t append_files_at(AppStore& store, std::size_t cue, const std::vector<std::filesystem::path>& files) {
    std::size_t added = 0;
    std::string refused;
    for (const auto& file : files) {
        if (accepted_audio_stem(file)) {
            // Each file goes to the end of the list, so the new tracks keep the order of `files`
            // and sit together; drop_audio_files relies on that.
            add_audio_track_from_file(store, file, std::nullopt, cue);
            ++added;
            continue;
        }
        if (!refused.empty()) refused += ", ";
        // File names need not be valid UTF-8, while the notification is text, hence the lossy
        // conversion.
        refused += core::lossy_utf8(file.filename().string());
    }
    if (!refused.empty())
        push_notification(store, NotificationLevel::Warning, "Not audio files, not added: " + refused);
    return added;
}

std::int64_t store_wall_ms(AppStore& store) {
    const auto since_epoch = store.services().wall_clock().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

}  // namespace

// A range runs between the selected row and the clicked one, and the selected row stays as the
// anchor: with 5 selected, a range click on 2 gives multi 2, 3, 4, 5 and selected 5. A further
// range click on 7 then gives 5, 6, 7. A plain click drops the multi-selection.
TrackRowSelection click_track_row(const TrackRowSelection& selection, std::uint64_t row, bool range) {
    if (!range) return {row, {}};
    TrackRowSelection out{selection.selected, {}};
    const std::uint64_t last = std::max(selection.selected, row);
    // The end is tested inside the loop, after the push, so the last row is included and i never
    // steps past it, even at the largest value.
    for (std::uint64_t i = std::min(selection.selected, row);; ++i) {
        out.multi.push_back(i);
        if (i == last) break;
    }
    return out;
}

TrackRowSelection move_cue_tracks(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                                  std::uint64_t from, std::uint64_t to) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return selection;
    const std::uint64_t n = store.cue(*cue).peek().tracks.size();
    if (from >= n || to >= n) return selection;
    const bool block = std::find(selection.multi.begin(), selection.multi.end(), from) != selection.multi.end();
    // Rows in `multi` are ascending, as click_track_row and this function build them, so the last
    // is the highest. If it is past the list, the selection is out of date and nothing moves.
    if (block && selection.multi.back() >= n) return selection;
    // A single row is a block of one: it lands at `to`, and the selection follows the same rule
    // (t for the moved row, one up or down for the rows it passed).
    const std::vector<std::uint64_t> rows = block ? selection.multi : std::vector<std::uint64_t>{from};
    // Worked out from the count and rows before the move; both the move and the returned selection
    // use its result.
    const SelectionMove move = selection_move_index(n, rows, from, to, selection.selected);
    tracks_of(store, *cue).update([&](std::vector<Track>& tracks) {
        move_rows(tracks, rows, move.block_start);
        // A new order can put a track above the click track it syncs to, so the references are
        // pruned once the rows are in place.
        prune_sync_click_refs(tracks);
    });
    TrackRowSelection out{move.new_index, {}};
    if (block) {
        // The moved rows now lie side by side: three rows landing at block_start 2 are selected as
        // 2, 3, 4.
        for (std::uint64_t i = 0; i < rows.size(); ++i) out.multi.push_back(move.block_start + i);
    }
    return out;
}

std::size_t append_audio_files(AppStore& store, const std::string& cue_id,
                               const std::vector<std::filesystem::path>& files) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return 0;
    return append_files_at(store, *cue, files);
}

TrackRowSelection drop_audio_files(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                                   const std::vector<std::filesystem::path>& files, std::optional<std::uint64_t> row) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return selection;
    // Taken before the files are appended: it marks where the new tracks begin and is the divider
    // for the rotation.
    const std::uint64_t before = store.cue(*cue).peek().tracks.size();
    const std::uint64_t added = append_files_at(store, *cue, files);
    // No row, or a row past the old list, means the end, where the files already are.
    const std::uint64_t at = row && *row < before ? *row : before;
    if (at == before || added == 0) return selection;
    tracks_of(store, *cue).update([&](std::vector<Track>& tracks) {
        // Brings the appended tracks to `at` without changing the order within either part. With
        // tracks A B C D, files x y and row 1, A B C D x y becomes A x y B C D.
        std::rotate(tracks.begin() + static_cast<std::ptrdiff_t>(at),
                    tracks.begin() + static_cast<std::ptrdiff_t>(before), tracks.end());
    });
    // The selection stays on the same track: in that example selected 2 (C) becomes 4, while 0 (A)
    // stays 0. The multi-selection is dropped, as its rows no longer match.
    return {selection.selected >= at ? selection.selected + added : selection.selected, {}};
}

void copy_cue_tracks(AppStore& store, const std::string& cue_id, const TrackRowSelection& selection,
                     std::uint64_t row) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return;
    const auto& tracks = store.cue(*cue).peek().tracks;
    std::vector<Track> clones;
    for (const std::uint64_t i : rows_concerned(selection, row)) {
        // Rows of an outdated selection that lie past the list are skipped.
        if (i < tracks.size()) clones.push_back(tracks[i]);
    }
    if (clones.empty()) {
        clipboard_copy(store, std::nullopt);
        return;
    }
    // The cue id goes along so that a paste can tell whether it lands in the cue the tracks came
    // from.
    clipboard_copy_tracks(store, std::move(clones), cue_id);
}

std::uint64_t paste_cue_tracks(AppStore& store, const std::string& cue_id, std::uint64_t selected,
                               std::optional<std::uint64_t> position) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return selected;
    const bool same_cue = store.peek().clipboard.source_cue == cue_id;
    auto content = clipboard_paste(store);
    auto* pasted = content ? std::get_if<ClipboardTracks>(&*content) : nullptr;
    if (!pasted || pasted->tracks.empty()) return selected;
    std::vector<Track>& copies = pasted->tracks;
    // Within the same cue, references to other tracks can still be met; in another cue those
    // tracks are absent, so references leaving the copied set are dropped.
    if (!same_cue) drop_outside_references(copies);
    // Has to come before the events are built below, so that they carry the ids the copies have
    // when inserted.
    fit_copies_to_cue(copies, store.cue(*cue).peek());
    // Collected now because the copies are moved into the list further down, and sent only after
    // that, when the tracks they name exist.
    std::vector<TrackChangeEvent> analyses;
    for (Track& copy : copies) {
        if (AudioTrack* audio = copy.audio()) {
            clear_audio_track_analysis(*audio);
            analyses.push_back(TrackChangeEvent{cue_id, copy.id, audio->path});
        }
    }
    const std::uint64_t n = store.cue(*cue).peek().tracks.size();
    const std::uint64_t at = position && *position < n ? *position : n;
    const std::uint64_t count = copies.size();
    tracks_of(store, *cue).update([&](std::vector<Track>& tracks) {
        tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
        // A copy whose click track stayed behind, pasted above it in the same cue, would sync to
        // a click that starts after it.
        prune_sync_click_refs(tracks);
    });
    // The main window starts the analysis of each audio copy when it applies these.
    for (auto& change : analyses) (void)post_main_window_event(std::move(change));
    // Keeps the selection on its track: with 5 tracks, 3 copies pasted at 2 turn selected 4 into
    // 7, and 1 stays 1. In an empty cue there was no selected track to follow, so the value is
    // unchanged.
    return n > 0 && selected >= at ? selected + count : selected;
}

// Gives ids instead of rows, because the list may change while the operator is being asked.
std::vector<std::string> tracks_to_delete(AppStore& store, const std::string& cue_id,
                                          const TrackRowSelection& selection, std::uint64_t row) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return {};
    const auto& tracks = store.cue(*cue).peek().tracks;
    std::vector<std::string> ids;
    for (const std::uint64_t i : rows_concerned(selection, row)) {
        if (i < tracks.size()) ids.push_back(tracks[i].id);
    }
    return ids;
}

// The strings and the list are taken by value so that they live in the coroutine across its waits;
// the store is only referenced and must outlive the task.
runtime::Task<void> delete_confirmed_tracks(AppStore& store, std::string cue_id, std::vector<std::string> track_ids,
                                            reactive::Signal<std::uint64_t> selected_track, AlertReplyReceiver answer,
                                            std::function<void(std::int64_t)> reveal) {
    const auto reply = co_await wait_alert_reply(std::move(answer));
    // No reply counts as a refusal: nothing is deleted and `reveal` is not called.
    if (!reply || reply->choice != AlertChoice::Confirm) co_return;
    for (const std::string& track_id : track_ids) {
        // Every wait may have changed the list: the cue and the track are found again by id.
        const auto cue = cue_index_by_id(store, cue_id);
        if (!cue) co_return;
        const Cue& found = store.cue(*cue).peek();
        const auto position = track_index_by_id(found, track_id);
        // This track has already gone by other means; the remaining ones are still handled.
        if (!position) continue;
        const std::uint64_t s = selected_track.peek();
        std::optional<std::string> kept;
        // The selected track's id is copied before the wait, since `found` refers into the store
        // and must not be used after it.
        if (s < found.tracks.size()) kept = found.tracks[s].id;
        co_await remove_cue_track(store, cue_id, track_id);
        const auto after = cue_index_by_id(store, cue_id);
        if (!after) continue;
        const auto same = kept ? track_index_by_id(store.cue(*after).peek(), *kept) : std::nullopt;
        // Follows the selected track to its new row: with D selected at row 3, deleting row 1
        // moves the selection to 2. If the selected track was itself deleted, the selection takes
        // the row it was deleted from.
        selected_track.write(same ? *same : *position);
    }
    if (reveal) reveal(static_cast<std::int64_t>(selected_track.peek()));
}

runtime::Task<void> remove_cue_track(AppStore& store, std::string cue_id, std::string track_id) {
    if (PlaybackPort* playback = store.services().playback) {
        // Named, not a temporary in the co_await: g++ 12 destroys such a temporary twice.
        TrackStopRequest request{cue_id, track_id, std::nullopt, std::nullopt};
        // The guard ends with this block, so the lock covers the stop but not the edit of the
        // list. Stopping comes first, while the track is still in its cue.
        auto guard = co_await playback->playback_lock().lock();
        co_await playback->stop_track(store, std::move(request));
    }
    // The lock is released: the cue may have moved or gone while the stop waited for it.
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) co_return;
    tracks_of(store, *cue).update([&](std::vector<Track>& tracks) {
        // Erases by id, not by an index from before the wait; if the track is already gone,
        // nothing is removed.
        std::erase_if(tracks, [&](const Track& t) { return t.id == track_id; });
        prune_sync_click_refs(tracks);
    });
}

std::optional<std::uint32_t> free_marker_id_or_warn(AppStore& store, const Cue& cue) {
    const auto id = next_marker_id(cue);
    // The warning is given here, so callers just give up on an empty result.
    if (!id) push_notification(store, NotificationLevel::Warning, "No free marker id in this cue");
    return id;
}

bool add_marker_at_playhead(AppStore& store, const std::string& cue_id, const std::string& track_id) {
    const auto cue = cue_index_by_id(store, cue_id);
    if (!cue) return false;
    const Cue& found = store.cue(*cue).peek();
    const auto index = track_index_by_id(found, track_id);
    if (!index || !found.tracks[*index].audio()) return false;
    // A marker needs a playhead, so a track without a live entry adds none. This comes before the
    // id is sought, so the "no free id" warning appears only when a marker could otherwise be set.
    const auto live = playback::live_track_handle(store.peek().live_playback, track_id, store_wall_ms(store));
    if (!live) return false;
    const auto id = free_marker_id_or_warn(store, found);
    if (!id) return false;
    // The live position counts frames and is turned into time with the live sample rate: 96000
    // frames at 48000 Hz are 2 seconds. A relaxed load is enough, as just this one value is read
    // and no other data depends on its order.
    const TrackMarker marker{marker_id_value(*id),
                             audio_frames_duration(live->position.load(std::memory_order_relaxed), live->sample_rate)};
    tracks_of(store, *cue).at(*index).update([&](Track& t) { t.audio()->markers.push_back(marker); });
    return true;
}

}  // namespace tolvane::engine::state
