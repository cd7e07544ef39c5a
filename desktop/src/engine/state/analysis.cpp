/*
 * Turns a call to analyse a track into a TrackAnalysisStart for the start_analysis service, and
 * words the notices about changed and damaged files. Ids are resolved to positions, positions to a
 * selector, and hand_over then writes the path and sends the request; the editor brings its own
 * selector. A newly installed project takes a separate route that sends requests without writing
 * paths. Ids and paths are copied out of the store before a write, because references from peek()
 * may not outlive it. No function here waits for a result.
 */
#include "engine/state/analysis.hpp"

#include <filesystem>
#include <vector>

#include "engine/state/confirmations.hpp"
#include "engine/state/cue_list.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::engine::state {
namespace {

// Writes the path (also when unchanged) and hands the request over with what the track held.
void hand_over(AppStore& store, const KindSelector<AudioTrack>& track, std::size_t cue_index, const std::string& cue_id,
               const std::string& track_id, std::string path, AnalysisFlags flags, bool changed_on_disk = false) {
    const AudioTrack& audio = track.peek();
    // Both values must be taken before the update: afterwards the paths would compare equal, and
    // `audio` may no longer refer to the track.
    bool path_changed = audio.path != path;
    std::uint32_t old_checksum = audio.checksum;
    track.update([&](AudioTrack& a) { a.path = path; });
    // Without a runner the new path is still stored; only the analysis is left out.
    if (!store.services().start_analysis) return;
    // The epoch marks the project the request belongs to, and the runner drops the request once
    // the store's epoch differs. The track's position is passed as unknown, so the track is looked
    // up by its id.
    store.services().start_analysis(TrackAnalysisStart{cue_id, track_id, std::move(path), flags.existing_track,
                                                       flags.force, flags.normalize, flags.trim, path_changed,
                                                       old_checksum, store.counters().analysis_epoch.load(),
                                                       cue_index, unknown_cue_index, changed_on_disk});
}

}  // namespace

void start_track_analysis(AppStore& store, const std::string& cue_id, const std::string& track_id, std::string path,
                          AnalysisFlags flags) {
    const auto c = cue_index_by_id(store, cue_id);
    if (!c) return;
    const auto& tracks = store.cues().peek()[*c].tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (tracks[t].id == track_id) {
            // Return straight after this call: it writes to the store, so `tracks` may no longer
            // be valid for another turn of the loop.
            start_track_analysis_at(store, *c, t, std::move(path), flags);
            return;
        }
    }
}

void start_track_analysis_at(AppStore& store, std::size_t cue, std::size_t track, std::string path,
                             AnalysisFlags flags) {
    const auto& cues = store.cues().peek();
    if (cue >= cues.size() || track >= cues[cue].tracks.size()) return;
    // Copies: the update below may reallocate what these refer to.
    const std::string cue_id = cues[cue].id;
    const std::string track_id = cues[cue].tracks[track].id;
    // The selector is empty for a track that is not audio, and then neither the path is written
    // nor a request sent.
    if (auto audio = audio_track_selector_at(store.cue(cue).field(&Cue::tracks, cue_tracks_step), track)) {
        hand_over(store, *audio, cue, cue_id, track_id, std::move(path), flags);
    }
}

void start_installed_project_analyses(AppStore& store) {
    if (!store.services().start_analysis) return;
    // The requests first, as copies: a start may change the store.
    std::vector<TrackAnalysisStart> starts;
    // The defaults mark the tracks as existing, so the settings for normalising and trimming on
    // import do not touch a saved show.
    const AnalysisFlags flags{};
    const auto& cues = store.cues().peek();
    std::size_t tracks = 0;
    for (const auto& cue : cues) tracks += cue.tracks.size();
    // Counts tracks of every kind, so it is an upper bound: tracks without audio are skipped
    // below.
    starts.reserve(tracks);
    for (std::size_t c = 0; c < cues.size(); ++c) {
        const auto& cue_tracks = cues[c].tracks;
        for (std::size_t t = 0; t < cue_tracks.size(); ++t) {
            const auto* audio = cue_tracks[t].audio();
            if (!audio) continue;
            // The path is the track's own, hence path_changed is false. The generation is 0 only
            // until the loop below fills it in.
            starts.push_back(TrackAnalysisStart{cues[c].id, cue_tracks[t].id, audio->path, flags.existing_track,
                                                flags.force, flags.normalize, flags.trim, false, audio->checksum, 0, c,
                                                t});
        }
    }
    // The runner counts each request in the store as it starts: one change for the views.
    auto batch = store.batch();
    for (auto& start : starts) {
        // The runner returns without counting or working when this differs from the store's
        // current epoch, so it has to be set before the request is handed over.
        start.generation = store.counters().analysis_epoch.load();
        store.services().start_analysis(std::move(start));
    }
}

bool analyse_changed_file(AppStore& store, std::size_t cue, std::size_t track) {
    const auto& cues = store.cues().peek();
    if (cue >= cues.size() || track >= cues[cue].tracks.size()) return false;
    const AudioTrack* audio = cues[cue].tracks[track].audio();
    // The runner raises this count inside start_analysis, not in its later task, so a second call
    // right after the first already sees it and returns false.
    if (!audio || audio->changed_file_analysis_count > 0 || !store.services().start_analysis) return false;
    const std::string cue_id = cues[cue].id;
    const std::string track_id = cues[cue].tracks[track].id;
    std::string path = audio->path;
    auto selector = audio_track_selector_at(store.cue(cue).field(&Cue::tracks, cue_tracks_step), track);
    if (!selector) return false;
    // The path is written back unchanged, so path_changed stays false and `true` for
    // changed_on_disk alone marks the new content. With it the runner skips the wait for a permit
    // and raises the track's new-file and changed-file counts.
    hand_over(store, *selector, cue, cue_id, track_id, std::move(path), AnalysisFlags{}, true);
    return true;
}

std::vector<std::string> tracks_analysed_for_changed_files(const Cue& cue) {
    std::vector<std::string> named;
    for (const Track& track : cue.tracks) {
        const AudioTrack* audio = track.audio();
        // The count falls again when the request ends, so a track leaves this list by itself.
        if (!audio || audio->changed_file_analysis_count == 0) continue;
        const std::string file = std::filesystem::path(audio->path).filename().string();
        const std::string name = shared_ui::utility::shown_name(track.name);
        // The file name is added only when it says something new: a track shown as "tone.wav" that
        // plays tone.wav is listed once as "tone.wav", not as "tone.wav (tone.wav)".
        named.push_back(file.empty() || file == name ? name : name + " (" + file + ")");
    }
    return named;
}

std::string changed_file_notice(const Track& track, const Cue& cue, const std::string& path) {
    return "\"" + std::filesystem::path(path).filename().string() + "\" changed since its analysis and is analyzed again (" +
           shared_ui::utility::shown_name(track.name) + " in cue " + cue_description(cue) + ")";
}

// The file is named from `path`, not from the track: the runner reports damage before the track's
// path is compared with the request's, so the track may hold another file by then.
std::string damaged_file_notice(const Track& track, const Cue& cue, const std::string& path, const std::string& damage) {
    return "Damaged audio file \"" + std::filesystem::path(path).filename().string() + "\": " + damage + " (" +
           shared_ui::utility::shown_name(track.name) + " in cue " + cue_description(cue) + ")";
}

void start_track_analysis_in_editor(AppStore& store, const KindSelector<AudioTrack>& track, const std::string& cue_id,
                                    const std::string& track_id, std::string path, bool force) {
    // The editor knows no cue position, so the cue is found by id. The flags are existing_track,
    // force, normalize and trim in that order: only `force` varies, and the import settings stay
    // out of it.
    hand_over(store, track, unknown_cue_index, cue_id, track_id, std::move(path), AnalysisFlags{true, force, false, false});
}

void apply_track_change(AppStore& store, const TrackChangeEvent& change, AnalysisFlags flags) {
    // Goes by id, so a message about a cue or track that has been removed meanwhile changes
    // nothing.
    start_track_analysis(store, change.cue_id, change.track_id, change.audio_path, flags);
}

}  // namespace tolvane::engine::state
