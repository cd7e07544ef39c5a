#pragma once
// What an analysis result does to its audio track: whether the track keeps the results it has,
// what is cleared before the new result arrives, how the result is written, and the two optional
// adjustments (volume from loudness, trim to the sound). UI thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

struct AnalysisResult {
    std::optional<SourceInfo> info;
    std::shared_ptr<const WaveformPeaks> peaks;
};

// The audio track with this id in the cue with this id (`cue_hint` and `track_hint`, where the cue
// and the track stood last, are looked at first), with that cue's place; none when either is gone
// or the track is of another kind.
struct AudioTrackAt {
    reactive::Lens<Track> lens;
    std::size_t cue = 0;
};
std::optional<AudioTrackAt> audio_track_by_id(AppStore& store, const std::string& cue_id, const std::string& track_id,
                                              std::uint64_t cue_hint = unknown_cue_index,
                                              std::uint64_t track_hint = unknown_cue_index);

// The track has source information with a key holding ", ", or without a key a tempo.
bool stored_analysis_is_current(const AudioTrack& track) noexcept;
// Volume for `target` LUFS, limited to a true peak of -1 dBTP, 30 dB of gain, and 1.0 when the
// true peak is unknown. Replaces the volume.
void normalize_track_volume(AudioTrack& track, const SourceInfo& info, double target_lufs) noexcept;
// Start and end at the found sound; fades no longer than the trimmed length.
void trim_to_sound(AudioTrack& track) noexcept;
// Start, end, fade-in and fade-out back to zero, each its own write.
void reset_trim(const reactive::Lens<Track>& track);

// What one request decided on its way.
struct ResultPlan {
    std::uint32_t new_checksum = 0;
    bool keep_existing = false;
    bool adjust = false;
    std::optional<Fingerprint> analysed_as{};  // the file's metadata when it was summed
};

// Before the result: false when the request ends here (track gone, path changed, results current).
bool prepare_track_for_result(AppStore& store, const TrackAnalysisStart& request, ResultPlan& plan);
void apply_analysis_result(AppStore& store, const TrackAnalysisStart& request, const ResultPlan& plan,
                           AnalysisResult result);

}  // namespace tolvane::engine::state
