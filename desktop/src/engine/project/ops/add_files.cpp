#include "engine/project/ops/add_files.hpp"

#include <algorithm>
#include <map>

#include "engine/blocking_jobs.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/project/audio_files.hpp"
#include "engine/project/device_lists.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/selection.hpp"
#include "engine/state/track_list.hpp"

namespace tolvane::engine::project_ops {
namespace {

using PathList = std::vector<std::filesystem::path>;
using ChannelTable = std::map<std::filesystem::path, std::optional<std::uint32_t>>;

// Blocking: the channel counts of the files (each once).
ChannelTable count_channels(const ChannelCount& count, const PathList& files) {
    ChannelTable table;
    for (const auto& file : files) {
        if (!table.contains(file)) table.emplace(file, count(file));
    }
    return table;
}

std::optional<std::string> output_named(const project::Project& p, const std::string& lowered) {
    for (const auto& output : p.outputs) {
        if (project::unicode_lower(output.name) == lowered) return output.id;
    }
    return std::nullopt;
}

}  // namespace

AddedCues add_files_as_cues(AppStore& store, const std::vector<std::filesystem::path>& files,
                            std::optional<std::uint64_t> start) {
    AddedCues added;
    for (const auto& file : files) {
        if (!project::is_audio_file(file)) continue;
        auto stem = project::file_stem_text(file);
        if (!stem) continue;
        std::uint64_t wanted = start ? (added.created ? added.last_index + 1 : *start) : state::append_index(store);
        std::uint64_t index = state::add_new_cue(store, wanted);
        added.created = true;
        added.last_index = index;
        if (index >= store.cues().peek().size()) continue;
        store.cue(index).update([&](Cue& cue) { cue.name = std::move(*stem); });
        state::add_audio_track_from_file(store, file, std::nullopt, index);
    }
    return added;
}

state::AddFilesAsCues files_as_cues_for_drops(AppStore& store) {
    return [&store](std::vector<std::filesystem::path> files, std::optional<std::uint64_t> row) {
        add_files_as_cues(store, files, row);
    };
}

void add_files_as_one_cue(AppStore& store, const std::vector<std::filesystem::path>& files, bool at_insert_position) {
    PathList kept;
    std::copy_if(files.begin(), files.end(), std::back_inserter(kept), [](const auto& f) { return project::is_audio_file(f); });
    if (kept.empty()) return;
    std::uint64_t index = 0;
    if (at_insert_position) {
        index = state::add_new_cue(store, state::append_index(store));
    } else {
        index = state::add_new_cue(store, state::insert_index_after_selection(store));
        state::select_cue_at(store, static_cast<std::int64_t>(index), true);
    }
    for (const auto& file : kept) {
        if (index >= store.cues().peek().size()) break;
        state::add_audio_track_from_file(store, file, std::nullopt, index);
    }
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
        const auto& project = store.project().peek();
        std::vector<std::string> asked;
        for (const auto& spec : specs) {
            if (spec.output != import_new_output) continue;
            std::string lowered = project::unicode_lower(spec.output_name);
            if (output_named(project, lowered) || std::find(asked.begin(), asked.end(), lowered) != asked.end()) continue;
            asked.push_back(std::move(lowered));
            to_open.push_back(spec.path);
        }
    }
    ChannelTable counts;
    if (!to_open.empty()) {
        auto job = co_await run_blocking(std::bind_front(&count_channels, channels, std::move(to_open)));
        if (job) counts = std::move(*job);
    }

    // From here on one turn: the outputs the tracks name cannot change under them.
    for (auto& spec : specs) {
        if (spec.output != import_new_output) continue;
        std::string lowered = project::unicode_lower(spec.output_name);
        if (auto id = output_named(store.project().peek(), lowered)) {
            spec.output = std::move(*id);
            continue;
        }
        // A file not counted (an output of that name went away while the files were opened)
        // is taken as Stereo, like a file that does not open.
        auto counted = counts.find(spec.path);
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
