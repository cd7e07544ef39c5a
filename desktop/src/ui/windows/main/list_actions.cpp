/*
 * Carries out the cue list's gestures as changes to the store. The callbacks built at the end
 * capture the store and the scope by reference, so both must outlive them. Coroutines are handed
 * to the scope, while the other callbacks finish inside the call. Group and copy work on the
 * effective selection of a row; paste prepares its cues first, inserts them, then corrects the
 * selected index and starts analysis by position.
 */
#include "ui/windows/main/list_actions.hpp"

#include <algorithm>
#include <tuple>
#include <variant>

#include "engine/project/ops/add_files.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "engine/track_paste.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/cue_commands.hpp"

namespace tolvane::ui::windows::main {
namespace {

}  // namespace

void set_cues_group(state::AppStore& store, std::uint64_t row, const std::string& group_id) {
    // Taken before the multi-selection is cleared below, because the result depends on it.
    const auto rows = state::effective_selection(store, row);
    const std::size_t count = store.cues().peek().size();
    for (auto index : rows) {
        // Indices past the end are skipped. The loop changes no list length, so one count serves
        // for all rows.
        if (index < count) store.cue(index).update([&](engine::Cue& cue) { cue.group = group_id; });
    }
    state::clear_multi_selection(store);
}

void copy_cues(state::AppStore& store, std::uint64_t row) {
    const auto rows = state::effective_selection(store, row);
    const auto& cues = store.cues().peek();
    // Built in place: g++ 12 reports a false maybe-uninitialized when a cue list is moved
    // into the clipboard's variant.
    std::optional<state::ClipboardContent> content(std::in_place, std::in_place_type<state::ClipboardCues>);
    // Refers into content, so it must not be used once content is reset below.
    auto& copied = std::get<state::ClipboardCues>(*content).cues;
    for (auto index : rows) {
        if (index < cues.size()) copied.push_back(cues[index]);
    }
    if (copied.empty()) content.reset();
    state::clipboard_copy(store, std::move(content));
}

void paste_cues(state::AppStore& store, std::optional<std::uint64_t> row) {
    auto content = state::clipboard_paste(store);
    // Points into the local content, which therefore has to live until the cues have been moved
    // out.
    auto* pasted = content ? std::get_if<state::ClipboardCues>(&*content) : nullptr;
    if (!pasted || pasted->cues.empty()) return;
    const std::uint64_t count_before = store.cues().peek().size();
    // A row past the end is clamped to an append, which keeps the insert iterator valid: with 5
    // cues, row 9 gives position 5.
    const std::uint64_t at = std::min(row ? *row : state::append_index(store), count_before);
    state::clear_multi_selection(store);
    const std::string group = store.active_group().peek();
    for (auto& cue : pasted->cues) {
        cue.number = state::next_cue_number(store);
        if (!group.empty()) cue.group = group;
    }
    const std::uint64_t n = pasted->cues.size();
    store.cues().update([&](std::vector<engine::Cue>& cues) {
        cues.insert(cues.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(pasted->cues.begin()),
                    std::make_move_iterator(pasted->cues.end()));
    });
    // A cue at or behind the insert position moves down by n. With index 3 selected, pasting 2
    // cues at 1 gives 5, and pasting at 3 also gives 5, but pasting at 4 leaves 3. A list that was
    // empty had no selected cue to follow.
    const std::uint64_t selected = store.selected_index().peek();
    // Written directly: the selection stays on its cue without a reveal.
    if (count_before != 0 && selected >= at) store.selected_index().write(selected + n);

    // Filled during the updates and used only after them, so no analysis is started while a cue is
    // being updated. The positions are those after the insert.
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> audio;
    for (std::uint64_t c = at; c < at + n; ++c) {
        store.cue(c).update([&](engine::Cue& cue) {
            for (std::size_t t = 0; t < cue.tracks.size(); ++t) {
                // Tracks without audio are passed over and get no analysis.
                if (auto* a = cue.tracks[t].audio()) {
                    engine::clear_audio_track_analysis(*a);
                    audio.emplace_back(c, t, a->path);
                }
            }
        });
    }
    for (auto& [c, t, path] : audio) state::start_track_analysis_at(store, c, t, std::move(path), state::AnalysisFlags{});
}

runtime::Task<void> toggle_row_play(state::AppStore& store, std::uint64_t row) {
    // A row without a cue ends the task with nothing played or stopped.
    auto cue_id = state::cue_id_at(store, row);
    if (!cue_id) co_return;
    if (store.peek().live_playback.live_cues.contains(*cue_id)) {
        (void)co_await state::stop_cue_checked(store, std::move(*cue_id));
    } else {
        co_await play_cue_from_list(store, row, 0.0);
    }
}

// The store and scope pointers must be set, as they are dereferenced here. The alert, imports and
// openers are copied into the lambdas, so the handles themselves need not outlive this call.
CueListCallbacks main_cue_list_callbacks(const MainWindowHandles& handles) {
    state::AppStore& store = *handles.store;
    reactive::Scope& scope = *handles.scope;
    CueListCallbacks c;
    c.set_group = [&store](std::uint64_t row, const std::string& group_id) { set_cues_group(store, row, group_id); };
    c.select = [&store](std::uint64_t row, bool shift) { state::select_cue_range(store, row, shift); };
    c.toggle_play = [&store, &scope](std::uint64_t row) { scope.spawn(toggle_row_play(store, row)); };
    c.remove = [&store, &scope, alert = handles.alert](std::uint64_t row) {
        scope.spawn(state::confirm_delete_cues(store, alert, row));
    };
    c.files_dropped = [&store, &scope, imports = handles.imports, open = handles.openers.import_cues](
                          std::vector<std::filesystem::path> paths, std::optional<std::uint64_t> row) {
        scope.spawn(state::import_project_file(store, imports, std::move(paths), row,
                                               engine::project_ops::files_as_cues_for_drops(store), open));
    };
    c.edit = [open = handles.openers.edit_cue](std::uint64_t row) {
        // Calling an empty std::function would throw, so a missing opener is checked for here.
        if (open) open(row);
    };
    c.move = [&store](std::uint64_t dragged, std::uint64_t drop) { state::move_cue(store, dragged, drop); };
    c.copy = [&store](std::uint64_t row) { copy_cues(store, row); };
    c.paste = [&store](std::optional<std::uint64_t> row) { paste_cues(store, row); };
    c.play_from = [&store, &scope](std::uint64_t row, double fraction) {
        scope.spawn(play_cue_from_list(store, row, fraction));
    };
    return c;
}

}  // namespace tolvane::ui::windows::main
