#pragma once
// Starting the analysis of audio tracks from the store: the track's new path is written first,
// then the request is handed to the analysis runner (Services::start_analysis), which counts it,
// waits for one of two permits, runs the workers and applies the result. UI thread only.
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/track_selectors.hpp"

namespace tolvane::engine::state {

struct AnalysisFlags {
    bool existing_track = true;
    bool force = false;
    bool normalize = false;
    bool trim = false;
};

// Nothing happens when the cue or the track is gone or the track is not an audio track.
void start_track_analysis(AppStore& store, const std::string& cue_id, const std::string& track_id, std::string path,
                          AnalysisFlags flags);

// The same for the track at known positions (nothing when they are out of range or the track is
// not an audio track): a whole project's tracks are started without looking each one up.
void start_track_analysis_at(AppStore& store, std::size_t cue, std::size_t track, std::string path,
                             AnalysisFlags flags);

// Every audio track of the project just installed, in list order, as start_track_analysis_at
// with the track's own path would start it; that path is already the track's, so nothing is
// written back to the store (a write per track would notify its observers again for nothing).
void start_installed_project_analyses(AppStore& store);

// The audio track editor's request, through its handle of the track: the track exists and keeps
// its settings; `force` analyses again even when the track's results are current.
void start_track_analysis_in_editor(AppStore& store, const KindSelector<AudioTrack>& track, const std::string& cue_id,
                                    const std::string& track_id, std::string path, bool force);

// Starts the analysis of the audio track at these positions again because its file's content
// changed (as engine/tracks/file_change.hpp judges it, off this thread): counted as the analysis
// of a new file, so its cues wait for it, and run ahead of the background analyses. Nothing when
// one is already under way for that; false then, or when nothing was started. Never reads the
// file. The caller tells the operator.
bool analyse_changed_file(AppStore& store, std::size_t cue, std::size_t track);
// The cue's audio tracks under such an analysis, named as the notices name them ("Tone (tone.wav)").
std::vector<std::string> tracks_analysed_for_changed_files(const Cue& cue);

// "\"tone.wav\" changed since its analysis and is analyzed again (Tone in cue 001 Intro)".
std::string changed_file_notice(const Track& track, const Cue& cue, const std::string& path);

// "Damaged audio file \"tone.flac\": 2 damaged frames (Tone in cue 001 Intro)", after the reader's
// account of the damage its analysis met.
std::string damaged_file_notice(const Track& track, const Cue& cue, const std::string& path, const std::string& damage);

// The track-change message of the main window's event channel.
void apply_track_change(AppStore& store, const TrackChangeEvent& change, AnalysisFlags flags = {});

}  // namespace tolvane::engine::state
