/*
 * Asks the user before cues or outputs are deleted or an unsaved project is replaced, then acts on
 * the reply. Each asking flow builds an AlertQuestion, suspends in wait_alert_reply and treats a
 * missing reply like a cancel. Confirmed cue deletion goes on to delete_cues_by_id, which stops a
 * live cue, erases it and keeps the stored selection index in step. The save prompt takes its
 * follow-up as a ProjectStep, so New and Open share one path.
 */
#include "engine/state/confirmations.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "engine/state/cue_list.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/selection.hpp"
#include "engine/state/snapshots.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::engine::state {

// The number is padded with zeros to at least three digits: 7 gives 007, while 1234 stays 1234.
std::string cue_description(const Cue& cue) {
    return fmt::format("{:03} {}", cue.number, shared_ui::utility::shown_name(cue.name));
}

namespace {

// The row matters only when the count is below two; a row past the end of the list falls back to
// "this cue" instead of being indexed.
AlertQuestion delete_cues_question(const std::vector<Cue>& cues, std::size_t count, std::uint64_t row) {
    if (count >= 2) {
        return danger_question("Delete Cues", fmt::format("Are you sure you want to delete {} cues?", count), "Delete");
    }
    // The cue's name is plain text in the message; the popup never reads it as markup.
    std::string what = row < cues.size() ? cue_description(cues[row]) : std::string("this cue");
    return danger_question("Delete Cue", "Are you sure you want to delete " + what + "?", "Delete");
}

}  // namespace

runtime::Task<void> confirm_delete_cues(AppStore& store, AlertLens alert, std::uint64_t row) {
    // Rows become ids before the wait, because the list can change while the alert is open and a
    // row number could then name another cue.
    std::vector<std::uint64_t> rows = effective_selection(store, row);
    std::vector<std::string> ids = cue_ids_at(store, rows);
    AlertQuestion question = delete_cues_question(store.cues().peek(), rows.size(), row);
    auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
    if (!reply || reply->choice != AlertChoice::Confirm) co_return;
    co_await delete_cues_by_id(store, std::move(ids));
}

runtime::Task<void> delete_cues_by_id(AppStore& store, std::vector<std::string> ids) {
    for (const auto& id : ids) {
        // Looked up afresh for each id, since every erase shifts the rows behind it; an id that
        // occurs twice finds nothing the second time.
        auto index = cue_index_by_id(store, id);
        if (!index) continue;
        // The stop comes before the erase, while the cue still has a row for the request to carry.
        // The guard holds the playback lock until the stop has finished and goes out of scope
        // before the list changes.
        if (store.peek().live_playback.live_cues.contains(id)) {
            if (PlaybackPort* playback = store.services().playback) {
                StopRequest request{*index, std::nullopt, std::nullopt, true, id};
                auto guard = co_await playback->playback_lock().lock();
                co_await playback->stop_cue(store, std::move(request));
            }
            // The stop may have let other tasks change the list.
            index = cue_index_by_id(store, id);
            if (!index) continue;
        }
        std::uint64_t removed = *index;
        store.cues().update([&](std::vector<Cue>& cues) { cues.erase(cues.begin() + static_cast<std::ptrdiff_t>(removed)); });
        clear_multi_selection(store);
        std::uint64_t count = store.cues().peek().size();
        std::uint64_t s = store.selected_index().peek();
        // Keeps the index on the same cue when an earlier one goes: selected 4, removed 1, gives
        // 3. If the selected cue itself was last, as row 4 of 5, the index drops to the new last
        // row, 3. An emptied list leaves the index alone.
        if (s > removed) store.selected_index().write(s - 1);
        else if (count != 0 && s >= count) store.selected_index().write(count - 1);
    }
}

runtime::Task<void> confirm_delete_outputs(AppStore& store, AlertLens alert, std::vector<std::uint64_t> selected_rows,
                                           std::uint64_t row, DeleteOutputs delete_outputs) {
    // (An if, not a conditional: g++ 12 mishandles class-type temporaries of a conditional inside
    // coroutines.)
    std::vector<std::uint64_t> rows{row};
    // A row outside the selection is deleted alone: with rows 1 and 2 selected, a request on row 5
    // covers just 5, while one on row 2 covers both.
    if (std::find(selected_rows.begin(), selected_rows.end(), row) != selected_rows.end()) rows = selected_rows;
    std::vector<std::string> ids;
    std::vector<std::uint64_t> id_rows;
    const auto& outputs = store.project().peek().outputs;
    for (auto r : rows) {
        // Rows past the end are dropped before either push, so ids and id_rows stay parallel and
        // the count in the question matches what is handed on.
        if (r >= outputs.size()) continue;
        ids.push_back(outputs[r].id);
        id_rows.push_back(r);
    }
    AlertQuestion question =
        ids.size() > 1
            ? danger_question("Delete Outputs", fmt::format("Are you sure you want to delete {} outputs?", ids.size()),
                              "Delete")
            : danger_question("Delete Output", "Are you sure you want to delete this output?", "Delete");
    auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
    if (!reply || reply->choice != AlertChoice::Confirm) co_return;
    if (delete_outputs) delete_outputs(store, ids, id_rows);
}

runtime::Task<void> answer_save_prompt(AppStore& store, AlertLens alert, std::string title, ProjectStep next) {
    if (!has_unsaved_changes(store)) {
        co_await next(store);
        co_return;
    }
    AlertQuestion question{std::move(title), "Do you wish to save your current project?", "Save",
                           std::string("Don't Save"), AlertButtonStyle::Submit, true, std::nullopt};
    auto reply = co_await wait_alert_reply(show_alert(alert, std::move(question)));
    if (!reply) co_return;
    switch (reply->choice) {
        case AlertChoice::Confirm:
            // A save that reports false ends the flow, so the step that replaces the project does
            // not run over unsaved work.
            if (!co_await save_project(store, alert)) co_return;
            break;
        case AlertChoice::Second:
            if (store.services().autosave) store.services().autosave->discard();
            break;
        case AlertChoice::Cancel: co_return;
    }
    co_await next(store);
    schedule_autosave(store);
}

// Plain functions, not coroutines: g++ 12 mis-handles lambda captures made inside a coroutine
// body, so the continuations are bound here.
runtime::Task<void> confirm_save_before_new(AppStore& store, AlertLens alert) {
    return answer_save_prompt(store, alert, "New Project", &new_project_step);
}

runtime::Task<void> confirm_save_before_open(AppStore& store, AlertLens alert, std::optional<std::filesystem::path> path) {
    // The lambda holds copies of the lens and the path, because it runs after the user's answer,
    // when this function has long returned and its parameters are gone.
    return answer_save_prompt(store, alert, "Open Project",
                              [alert, path](AppStore& s) { return open_project_dialog(s, alert, path); });
}

}  // namespace tolvane::engine::state
