/*
 * Keeps the cue list consistent while cues are added, looked up, copied and pasted. Insertion
 * picks a position from the selection and the active group, then corrects the selected index for
 * the shifted rows. Lookups turn ids, numbers and indices into one another and report a miss as an
 * empty optional. The clipboard stores content with its original ids; fresh ones are made on each
 * paste, with references inside the pasted content rewritten to match. State is read with peek and
 * changed through the store's lenses.
 */
#include "engine/state/cue_list.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "core/overloaded.hpp"
#include "core/record_id.hpp"
#include "engine/state/selection.hpp"

namespace tolvane::engine::state {
namespace {

using IdMap = std::map<std::string, std::string>;

// New track ids; sync-click references among these tracks follow; no analysis under way.
void renew_tracks(std::vector<Track>& tracks) {
    // Two passes, so the map is complete before references are followed: a sync click may name a
    // track further down. If a refers to b and they become x and y, a's reference becomes y; a
    // reference to a track outside this vector stays as it was.
    IdMap renamed;
    for (auto& t : tracks) {
        std::string fresh = core::new_record_id();
        renamed[t.id] = fresh;
        t.id = std::move(fresh);
    }
    for (auto& t : tracks) {
        if (auto* audio = t.audio()) {
            if (auto it = renamed.find(audio->syncclick); it != renamed.end()) audio->syncclick = it->second;
            audio->analysis_count = 0;
            audio->new_file_analysis_count = 0;
            audio->changed_file_analysis_count = 0;
        }
    }
}

}  // namespace

std::uint32_t next_cue_number(AppStore& store) {
    auto number = store.project().field(&project::Project::next_cue_number, 10);
    std::uint32_t value = number.peek();
    // The stored value is the last number given out, despite the field's name: 7 stored means 8 is
    // written back and returned. At the largest 32-bit value it stays put instead of wrapping to
    // 0, so numbers can then repeat.
    if (value != std::numeric_limits<std::uint32_t>::max()) ++value;
    number.write(value);
    return value;
}

std::uint64_t append_index(AppStore& store) {
    const auto& cues = store.cues().peek();
    const std::string& group = store.active_group().peek();
    if (group.empty()) return cues.size();
    // Walks backwards to the last member of the group; the test runs before the decrement, so the
    // unsigned counter ends cleanly at 0. With groups A, B, A, B and A active the result is 3. A
    // group without cues falls through to the end of the list.
    for (std::size_t i = cues.size(); i-- > 0;) {
        if (cues[i].group == group) return i + 1;
    }
    return cues.size();
}

std::uint64_t insert_index_after_selection(AppStore& store) {
    const auto& cues = store.cues().peek();
    const std::string& group = store.active_group().peek();
    std::uint64_t s = store.selected_index().peek();
    // The bounds test must come first, as the selected index may lie past the end, for instance in
    // an empty list. With no active group any selected cue qualifies.
    if (s < cues.size() && (group.empty() || cues[s].group == group)) return s + 1;
    return append_index(store);
}

std::uint64_t add_new_cue(AppStore& store, std::uint64_t index) {
    Cue cue;
    cue.number = next_cue_number(store);
    cue.id = core::new_record_id();
    cue.name = "New cue";
    cue.group = store.active_group().peek();
    clear_multi_selection(store);
    // The size is taken before the insertion: it limits the position and later tells whether there
    // was a cue to stay selected.
    std::uint64_t n = store.cues().peek().size();
    std::uint64_t position = std::min(index, n);
    store.cues().update([&](std::vector<Cue>& cues) {
        cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(position), std::move(cue));
    });
    std::uint64_t s = store.selected_index().peek();
    // Inserting at or before the selected row pushes that cue down one: selected 1, inserted at 1,
    // gives 2. In a list that was empty nothing was selected, so the index is not moved.
    if (n != 0 && position <= s) store.selected_index().write(s + 1);
    return position;
}

void add_cue_command(AppStore& store) {
    std::uint64_t index = add_new_cue(store, insert_index_after_selection(store));
    select_cue_at(store, static_cast<std::int64_t>(index), false);
    reveal_cue_row(store, index, true);
}

std::vector<std::string> cue_ids_at(AppStore& store, const std::vector<std::uint64_t>& indices) {
    const auto& cues = store.cues().peek();
    std::vector<std::string> ids;
    for (auto i : indices) {
        // Indices past the end are dropped, so the result can be shorter than the input and
        // positions in the two need not match; order and repeats are kept.
        if (i < cues.size()) ids.push_back(cues[i].id);
    }
    return ids;
}

std::optional<std::uint64_t> cue_index_by_id(AppStore& store, const std::string& id, std::uint64_t hint) {
    const auto& cues = store.cues().peek();
    // The hint is only a shortcut: it counts when the id there matches, and a stale one costs a
    // full search, not a wrong answer.
    if (hint < cues.size() && cues[hint].id == id) return hint;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i].id == id) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> track_index_by_id(const std::vector<Track>& tracks, const std::string& id,
                                             std::uint64_t hint) {
    if (hint < tracks.size() && tracks[hint].id == id) return static_cast<std::size_t>(hint);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].id == id) return i;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> cue_index_by_number(AppStore& store, std::uint32_t number) {
    const auto& cues = store.cues().peek();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i].number == number) return i;
    }
    return std::nullopt;
}

std::optional<std::string> cue_id_at(AppStore& store, std::uint64_t index) {
    const auto& cues = store.cues().peek();
    if (index >= cues.size()) return std::nullopt;
    return cues[index].id;
}

namespace {
reactive::Lens<ClipboardStore> clipboard_lens(AppStore& store) {
    return store.field(&GlobalStore::clipboard, StoreField::clipboard);
}
}  // namespace

void clipboard_copy(AppStore& store, std::optional<ClipboardContent> content) {
    // The whole record is replaced, so a cue id left by an earlier clipboard_copy_tracks does not
    // linger beside the new content. Passing no content empties the clipboard.
    clipboard_lens(store).write(ClipboardStore{std::string(), std::move(content)});
}

void clipboard_copy_tracks(AppStore& store, std::vector<Track> tracks, std::string cue_id) {
    clipboard_lens(store).write(ClipboardStore{std::move(cue_id), ClipboardTracks{std::move(tracks)}});
}

void renew_identities(ClipboardContent& content) {
    std::visit(core::Overloaded{
                   [](ClipboardCues& c) {
                       // All cue ids are renewed before any go target is rewritten, since a target
                       // may be a later cue. A target outside the copied cues keeps its id and
                       // still points at the cue in the list.
                       IdMap renamed;
                       for (auto& cue : c.cues) {
                           std::string fresh = core::new_record_id();
                           renamed[cue.id] = fresh;
                           cue.id = std::move(fresh);
                           cue.finished = false;
                           cue.autoplay_ran = false;
                           cue.analysis_count = 0;
                           // Called once for each cue, so sync-click references are matched only
                           // among the tracks of the same cue.
                           renew_tracks(cue.tracks);
                       }
                       for (auto& cue : c.cues) {
                           for (auto& t : cue.tracks) {
                               if (auto* go = t.go()) {
                                   if (auto it = renamed.find(go->target); it != renamed.end()) go->target = it->second;
                               }
                           }
                       }
                   },
                   [](ClipboardTracks& t) { renew_tracks(t.tracks); },
                   [](ClipboardEnvelope&) {},
                   [](ClipboardEq&) {},
               },
               content);
}

std::optional<ClipboardContent> clipboard_paste(AppStore& store) {
    const auto& stored = clipboard_lens(store).peek().content;
    if (!stored) return std::nullopt;
    // The renewal works on a copy, so pasting twice gives two sets of distinct ids and the stored
    // references still fit the stored ids.
    ClipboardContent copy = *stored;
    renew_identities(copy);
    return copy;
}

void reset_played_cues(AppStore& store) {
    // The live ids are gathered once up front, so the test for each cue below is a set lookup.
    std::set<std::string> playing;
    for (const auto& [id, entry] : store.peek().live_playback.live_cues) playing.insert(id);
    for (std::size_t i = 0; i < store.cues().peek().size(); ++i) {
        store.cue(i).update([&](Cue& cue) {
            cue.finished = false;
            // A cue that plays keeps its mark, so autoplay does not start it twice in one window.
            if (!playing.contains(cue.id)) cue.autoplay_ran = false;
        });
    }
}

}  // namespace tolvane::engine::state
