#pragma once
// The confirmation flows: delete cues, delete outputs, save before New or Open. Each computes
// what it is about before the alert opens (later selection changes do not change what is
// deleted), shows the question, waits for one answer and acts on it; an alert replaced or closed
// first is no answer, and nothing happens. The returned task is the flow: the caller spawns it
// on the UI runtime.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// "007 Intro" for cue 7 named Intro.
std::string cue_description(const Cue& cue);

runtime::Task<void> confirm_delete_cues(AppStore& store, AlertLens alert, std::uint64_t row);
// Deletes cues by id, stopping a playing one first; ids that name no cue any more are skipped.
runtime::Task<void> delete_cues_by_id(AppStore& store, std::vector<std::string> ids);

// The outputs panel's own deletion (it also clears what referred to the outputs): the ids to
// delete and, one for each, the row it stood at when the question was asked.
using DeleteOutputs =
    std::function<void(AppStore&, const std::vector<std::string>& ids, const std::vector<std::uint64_t>& rows)>;
runtime::Task<void> confirm_delete_outputs(AppStore& store, AlertLens alert, std::vector<std::uint64_t> selected_rows,
                                           std::uint64_t row, DeleteOutputs delete_outputs);

// What runs once the current project may be replaced.
using ProjectStep = std::function<runtime::Task<void>(AppStore&)>;
// Without unsaved changes `next` runs at once; otherwise Save (then `next` only when saved),
// Don't Save (autosave discarded, then `next`) or Cancel.
runtime::Task<void> answer_save_prompt(AppStore& store, AlertLens alert, std::string title, ProjectStep next);
runtime::Task<void> confirm_save_before_new(AppStore& store, AlertLens alert);
runtime::Task<void> confirm_save_before_open(AppStore& store, AlertLens alert, std::optional<std::filesystem::path> path);

}  // namespace tolvane::engine::state
