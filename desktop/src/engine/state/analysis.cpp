#include "engine/state/analysis.hpp"

namespace tolvane::engine::state {

void start_track_analysis(AppStore& store, const std::string& cue_id, const std::string& track_id, std::string path,
                          AnalysisFlags flags) {
    const auto& cues = store.cues().peek();
    for (std::size_t c = 0; c < cues.size(); ++c) {
        if (cues[c].id != cue_id) continue;
        const auto& tracks = cues[c].tracks;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (tracks[t].id == track_id) {
                start_track_analysis_at(store, c, t, std::move(path), flags);
                return;
            }
        }
        return;
    }
}

void start_track_analysis_at(AppStore& store, std::size_t cue, std::size_t track, std::string path,
                             AnalysisFlags flags) {
    const auto& cues = store.cues().peek();
    if (cue >= cues.size() || track >= cues[cue].tracks.size()) return;
    const Track& found = cues[cue].tracks[track];
    const AudioTrack* audio = found.audio();
    if (!audio) return;
    bool path_changed = audio->path != path;
    std::uint32_t old_checksum = audio->checksum;
    std::string cue_id = cues[cue].id;
    std::string track_id = found.id;
    store.cue(cue).field(&Cue::tracks, 25).at(track).update([&](Track& t) { t.audio()->path = path; });
    if (store.services().start_analysis) {
        store.services().start_analysis(TrackAnalysisStart{std::move(cue_id), std::move(track_id), std::move(path),
                                                           flags.existing_track, flags.force, flags.normalize,
                                                           flags.trim, path_changed, old_checksum,
                                                           store.counters().analysis_epoch.load()});
    }
}

void apply_track_change(AppStore& store, const TrackChangeEvent& change, AnalysisFlags flags) {
    start_track_analysis(store, change.cue_id, change.track_id, change.audio_path, flags);
}

}  // namespace tolvane::engine::state
