#pragma once
// "Bounce to FLAC" of the audio track's form: the question, the progress alert with its cancel,
// the bounce job on the blocking pool, the result alert, and the swap of the new file into the
// track when the operator asked for it and the track was not edited meanwhile.
//
// The flow is one task of the form's window on the UI thread; the job gets a copy of the track
// taken at the click and shares only the cancel flag. The window has one alert: a flow acts on
// the alert it put up only while that alert is still up (its reply channel identifies it); when
// another alert replaced it, the result waits until that one is closed and never closes it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/bounce/bounce.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/tracks/audio_track.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::components::track_audio {

// The track as it was when the button was pressed.
struct BounceSnapshot {
    std::string cue_id;
    std::string track_id;
    engine::AudioTrack audio;
};

// The bounce job; the real one is engine::bounce::bounce_track. Blocking.
using BounceJob = std::function<engine::bounce::BounceResult(const engine::bounce::BounceRequest&)>;

// Puts the question up and returns the flow that follows the answer, for the caller to spawn.
runtime::Task<void> start_bounce(engine::state::AppStore& store, engine::state::AlertLens alert,
                                 BounceSnapshot snapshot, BounceJob job);

// Whether what shaped the rendered audio is still as it was: path, start, end, fades and curves,
// envelope and equaliser (numbers compared as numbers).
bool bounce_inputs_match(const engine::AudioTrack& now, const engine::AudioTrack& then) noexcept;
// Markers moved onto a file that begins at `start` of the old one, in samples of `rate`: those
// before the start or past `frames` are dropped, the rest keep their order and ids.
void rebase_markers(std::vector<engine::TrackMarker>& markers, core::Duration start, std::uint32_t rate,
                    std::uint64_t frames);
// The track switched to the bounced file: no trims, fades, automation or EQ bands, its volume
// under the new file's ceiling, the file's path, checksum, analysis and waveform.
void swap_in_bounce(engine::AudioTrack& audio, const engine::bounce::BounceOutcome& outcome);
// The bounced file's name, and the reduction when the job lowered the render.
std::string bounce_done_message(const std::string& path, double reduction_db);

}  // namespace tolvane::ui::components::track_audio
