/*
 * Turns audio file paths into cues and tracks in the store. Work that has to look into files runs
 * through `run_blocking`, with `judge_each` building a table of answers by path, and the store is
 * changed only after that wait. Dropped files pass through `playable_audio_files` and then
 * `add_files_as_cues`, while `add_multitrack_files` first collects channel counts, then settles
 * each track's output, then adds the tracks. Since the project can change during a wait, outputs
 * and the target cue are looked up again afterwards.
 */
#include "engine/project/ops/add_files.hpp"

#include <algorithm>
#include <map>
#include <type_traits>

#include <fmt/format.h>

#include "engine/blocking_jobs.hpp"
#include "engine/playback/file_problems.hpp"
#include "engine/project/audio_files.hpp"
#include "engine/project/device_lists.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"
#include "engine/state/track_list.hpp"

namespace tolvane::engine::project_ops {
namespace {

using PathList = std::vector<std::filesystem::path>;
// The value type follows what the judge returns, so one table type serves both channel counts and
// the reasons a file is refused.
template <class Judge>
using JudgedFiles = std::map<std::filesystem::path, std::invoke_result_t<const Judge&, const std::filesystem::path&>>;
using ChannelTable = JudgedFiles<ChannelCount>;
using AudioProblem = decltype(state::Services::audio_file_problem);

// Blocking: what `judge` says of each file (each once).
template <class Judge>
JudgedFiles<Judge> judge_each(const Judge& judge, const PathList& files) {
    JudgedFiles<Judge> table;
    for (const auto& file : files) {
        // The lookup comes first because the argument of `emplace` is evaluated even when the key
        // exists, which would judge a repeated file again.
        if (!table.contains(file)) table.emplace(file, judge(file));
    }
    return table;
}

// `lowered` must already have been through `unicode_lower`, since only the output's own name is
// lowered here. The first match in project order wins.
std::optional<std::string> output_named(const project::Project& p, const std::string& lowered) {
    for (const auto& output : p.outputs) {
        if (project::unicode_lower(output.name) == lowered) return output.id;
    }
    return std::nullopt;
}

}  // namespace

runtime::Task<PathList> playable_audio_files(AppStore& store, PathList files) {
    std::erase_if(files, [](const auto& f) { return !project::is_audio_file(f); });
    if (files.empty()) co_return files;
    // The job gets its own copy of `files`, because the list is walked again after the wait and
    // its paths are then moved out.
    auto judge = std::bind_front(&judge_each<AudioProblem>, store.services().audio_file_problem, files);
    auto job = co_await run_blocking(std::move(judge));
    // When the job itself fails, nothing counts as playable and no notice is given.
    if (!job) co_return PathList{};
    PathList playable;
    std::vector<std::string> refused;
    for (auto& file : files) {
        // The table holds an entry for each path in `files`, so `at` finds one, also for a path
        // listed twice. An empty reason means the file is playable.
        const auto& reason = job->at(file);
        if (!reason) {
            playable.push_back(std::move(file));
            continue;
        }
        refused.push_back(playback::file_problem_entry(file.filename().string(), file.string(), *reason));
    }
    if (!refused.empty()) {
        state::push_notification(store, state::NotificationLevel::Warning,
                                 fmt::format("Not added, no audio the desk can play: {}", fmt::join(refused, ", ")));
    }
    co_return playable;
}

AddedCues add_files_as_cues(AppStore& store, const std::vector<std::filesystem::path>& files,
                            std::optional<std::uint64_t> start) {
    AddedCues added;
    for (const auto& file : files) {
        if (!project::is_audio_file(file)) continue;
        auto stem = project::file_stem_text(file);
        // Tested before the cue is made, so a file without a usable stem leaves no unnamed cue
        // behind.
        if (!stem) continue;
        // With `start` 5 and cues landing at 5 and 6, the third file asks for 7: each request
        // follows the index the last cue really got. Without `start`, the insert position is asked
        // for anew for each file.
        std::uint64_t wanted = start ? (added.created ? added.last_index + 1 : *start) : state::append_index(store);
        std::uint64_t index = state::add_new_cue(store, wanted);
        added.created = true;
        added.last_index = index;
        ++added.count;
        if (index >= store.cues().peek().size()) continue;
        store.cue(index).update([&](Cue& cue) { cue.name = std::move(*stem); });
        state::add_audio_track_from_file(store, file, std::nullopt, index);
    }
    return added;
}

namespace {

// A coroutine of its own, not a lambda's: the lambda and its captures may be gone before it runs.
runtime::Task<void> add_playable_files_as_cues(AppStore& store, PathList files, std::optional<std::uint64_t> row) {
    const PathList playable = co_await playable_audio_files(store, std::move(files));
    (void)add_files_as_cues(store, playable, row);
}

}  // namespace

state::AddFilesAsCues files_as_cues_for_drops(AppStore& store) {
    // The store is captured by reference, so it must outlive the returned function and the tasks
    // it starts.
    return [&store](PathList files, std::optional<std::uint64_t> row) {
        return add_playable_files_as_cues(store, std::move(files), row);
    };
}

std::size_t add_files_as_one_cue(AppStore& store, const std::vector<std::filesystem::path>& files, bool at_insert_position) {
    // Filtering comes before the cue is made, so a list without audio files adds no empty cue.
    PathList kept;
    std::copy_if(files.begin(), files.end(), std::back_inserter(kept), [](const auto& f) { return project::is_audio_file(f); });
    if (kept.empty()) return 0;
    std::uint64_t index = 0;
    if (at_insert_position) {
        index = state::add_new_cue(store, state::append_index(store));
    } else {
        index = state::add_new_cue(store, state::insert_index_after_selection(store));
        state::select_cue_at(store, static_cast<std::int64_t>(index), true);
    }
    std::size_t made = 0;
    for (const auto& file : kept) {
        if (index >= store.cues().peek().size()) break;
        state::add_audio_track_from_file(store, file, std::nullopt, index);
        ++made;
    }
    return made;
}

std::optional<std::uint32_t> audio_file_channels(const std::filesystem::path& path) {
    auto reader = playback::open_audio_reader(path);
    if (!reader) return std::nullopt;
    return reader->channels;
}

runtime::Task<void> add_multitrack_files(AppStore& store, std::string cue_id, std::vector<MultitrackTrackSpec> specs,
                                         double volume, ChannelCount channels) {
    // The files behind names that no output has yet: their outputs may be created below.
    PathList to_open;
    {
        // This reference is confined to the block so that it is not used after the wait below.
        const auto& project = store.project().peek();
        std::vector<std::string> asked;
        for (const auto& spec : specs) {
            if (spec.output != import_new_output) continue;
            std::string lowered = project::unicode_lower(spec.output_name);
            // If "Drums" and "drums" are both asked for and neither exists, only the first one's
            // file is opened: the second will take the output created for the first.
            if (output_named(project, lowered) || std::find(asked.begin(), asked.end(), lowered) != asked.end()) continue;
            asked.push_back(std::move(lowered));
            to_open.push_back(spec.path);
        }
    }
    ChannelTable counts;
    if (!to_open.empty()) {
        auto job = co_await run_blocking(std::bind_front(&judge_each<ChannelCount>, channels, std::move(to_open)));
        if (job) counts = std::move(*job);
    }

    // From here on one turn: the outputs the tracks name cannot change under them.
    for (auto& spec : specs) {
        if (spec.output != import_new_output) continue;
        std::string lowered = project::unicode_lower(spec.output_name);
        // Looked up afresh for each spec, so it also finds outputs that appeared during the wait
        // or were created for an earlier spec in this loop.
        if (auto id = output_named(store.project().peek(), lowered)) {
            spec.output = std::move(*id);
            continue;
        }
        // A file not counted (an output of that name went away while the files were opened)
        // is taken as Stereo, like a file that does not open.
        auto counted = counts.find(spec.path);
        // An empty count does not equal 1, so only a file known to have exactly one channel gives
        // a Mono output.
        bool mono = counted != counts.end() && counted->second == 1u;
        std::string id;
        store.project().update([&](project::Project& p) { id = project::add_output(p, spec.output_name, mono); });
        spec.output = std::move(id);
    }
    // Found by id after the wait: a cue inserted, moved or deleted above it meanwhile must not
    // take its tracks.
    const auto cue_index = state::cue_index_by_id(store, cue_id);
    if (!cue_index) co_return;
    for (const auto& spec : specs) {
        state::add_audio_track_from_file(store, spec.path, state::OutputChoice{spec.output, spec.output_name, volume},
                                         *cue_index);
    }
}

}  // namespace tolvane::engine::project_ops
