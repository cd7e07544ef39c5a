/*
 * Repairs audio tracks whose file no longer exists, in rounds. Each round copies the tracks' paths
 * from the store, has a blocking job find the missing ones, asks the user for the first, then
 * tries to derive the new place of the others from that one answer. Nothing is kept between rounds
 * but the count and the last folder, because the project may change during any co_await. For the
 * same reason each write goes through a check that the track still holds the path that was looked
 * up.
 */
#include "engine/project/ops/relocation.hpp"

#include <atomic>
#include <filesystem>

#include "engine/blocking_jobs.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/project/relocation_paths.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/project_files.hpp"

namespace tolvane::engine::project_ops {
namespace {

std::atomic<bool> relocation_in_progress{false};

// Cleared however the run ends, also when its task is dropped.
struct RunFlag {
    ~RunFlag() { relocation_in_progress.store(false); }
};

// Copies, not pointers into the store: these are held across the scan and the dialog, during which
// cues can be edited or removed.
struct TrackRef {
    std::string cue_id;
    std::string track_id;
    std::string path;
};

struct Candidate {
    TrackRef ref;
    std::filesystem::path candidate;
};

const std::vector<platform::FileFilter> audio_filter{
    {"Audio", {"flac", "mp3", "mp2", "wav", "ogg", "aiff", "caf", "mp4", "m4a", "mkv", "webm", "wma", "asf"}}};

std::vector<TrackRef> audio_refs(AppStore& store) {
    std::vector<TrackRef> refs;
    for (const auto& cue : store.cues().peek()) {
        for (const auto& track : cue.tracks) {
            if (const auto* audio = track.audio(); audio && !audio->path.empty()) {
                refs.push_back(TrackRef{cue.id, track.id, audio->path});
            }
        }
    }
    return refs;
}

// Blocking: the candidates whose path is a file, in order.
std::vector<Candidate> check_candidates(std::vector<Candidate> candidates) {
    // The set holds each path once, so tracks sharing a file cost one test.
    PathSet paths;
    for (const auto& c : candidates) paths.insert(c.candidate.native());
    PathSet missing = missing_files(std::move(paths));
    std::erase_if(candidates, [&](const Candidate& c) { return missing.contains(c.candidate.native()); });
    return candidates;
}

}  // namespace

bool relocate_track_file(AppStore& store, const std::string& cue_id, const std::string& track_id,
                         const std::string& old_path, std::string new_path) {
    const auto& cues = store.cues().peek();
    auto cue = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == cue_id; });
    if (cue == cues.end()) return false;
    auto track = std::find_if(cue->tracks.begin(), cue->tracks.end(), [&](const Track& t) { return t.id == track_id; });
    if (track == cue->tracks.end()) return false;
    const AudioTrack* audio = track->audio();
    // The old path acts as a guard against stale answers: if the track went from a.wav to b.wav
    // while the dialog was open, a late answer for a.wav changes nothing and is not counted.
    if (!audio || audio->path != old_path) return false;
    state::apply_track_change(store, TrackChangeEvent{cue_id, track_id, std::move(new_path)}, state::AnalysisFlags{});
    return true;
}

runtime::Task<void> relocate_missing_files(AppStore& store) {
    if (relocation_in_progress.exchange(true)) co_return;
    // Constructed only after the exchange has won; a refused second call returns before this line
    // and so cannot clear the flag of the run in progress.
    RunFlag flag;
    std::uint64_t relocated = 0;
    std::filesystem::path last_folder;
    while (true) {
        std::vector<TrackRef> refs = audio_refs(store);
        PathSet stored;
        for (const auto& r : refs) stored.insert(r.path);
        auto scanned = co_await run_blocking(std::bind_front(&missing_files, std::move(stored)));
        // A scan that gave no result ends the run, but still through the summary below, as does
        // cancelling the dialog.
        if (!scanned) break;
        std::erase_if(refs, [&](const TrackRef& r) { return !scanned->contains(r.path); });
        if (refs.empty()) {
            // Said only when the first scan finds nothing to do; after a successful relocation the
            // closing count is shown instead.
            if (relocated == 0) state::push_notification(store, state::NotificationLevel::Info, "No missing files");
            break;
        }

        const TrackRef asked = refs.front();
        auto old_components = project::split_path_components(asked.path);
        platform::FileDialogRequest request;
        request.title = "Locate \"" + (old_components.empty() ? std::string() : old_components.back()) + "\"";
        if (!last_folder.empty()) request.start_folder = last_folder;
        request.filters = audio_filter;
        auto chosen = co_await state::ask_dialog(store, false, std::move(request));
        if (!chosen) break;
        auto chosen_text = project::path_text(*chosen);
        if (!chosen_text) {
            state::push_notification(store, state::NotificationLevel::Warning, "Selected path is not valid UTF-8");
            break;
        }
        last_folder = chosen->parent_path();
        if (relocate_track_file(store, asked.cue_id, asked.track_id, asked.path, *chosen_text)) ++relocated;

        project::RelocationPlan plan = project::plan_relocation(asked.path, *chosen);
        std::vector<Candidate> candidates;
        // Starts at 1 because entry 0 is the track just asked about. Tracks for which the plan
        // gives no candidate stay missing and come up again in the next round.
        for (std::size_t i = 1; i < refs.size(); ++i) {
            if (auto path = project::relocation_candidate(plan, refs[i].path)) {
                candidates.push_back(Candidate{std::move(refs[i]), std::move(*path)});
            }
        }
        auto found = co_await run_blocking(std::bind_front(&check_candidates, std::move(candidates)));
        // The chosen file is already applied, so a failed check loses only the derived ones; the
        // next round scans afresh.
        if (!found) continue;
        for (auto& c : *found) {
            auto text = project::path_text(c.candidate);
            if (!text) continue;
            if (relocate_track_file(store, c.ref.cue_id, c.ref.track_id, c.ref.path, std::move(*text))) ++relocated;
        }
    }
    // Reached from every break, so work done before a cancel is reported too: one chosen file plus
    // three found from it gives "Relocated 4 audio file(s)".
    if (relocated > 0) {
        state::push_notification(store, state::NotificationLevel::Info,
                                 "Relocated " + std::to_string(relocated) + " audio file(s)");
    }
}

}  // namespace tolvane::engine::project_ops
