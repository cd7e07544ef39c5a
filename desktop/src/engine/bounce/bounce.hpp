#pragma once
// A track bounce: one audio track rendered with its trims, fades, envelope and EQ (not its volume)
// into a new 24-bit FLAC file beside its source, lowered to −1 dBTP when it would peak above, then
// summed and analysed like an imported file, so that the track editor can switch the track to it.
//
// `bounce_track` is a blocking-pool job: it runs the bounce on a thread named "bounce" (lowered to
// background priority) and waits. The track is the editor's private copy; the cancel flag is the
// only shared state, read before every decoded block, before every encoded block, after encoding
// and after the analysis. Nothing stays on disk unless the result is Done.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/expected.hpp"
#include "engine/analytics/analysis.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::engine::bounce {

struct BounceRequest {
    AudioTrack track;  // a copy taken when the operator confirmed
    double silence_threshold_db = 0.0;  // for the analysis of the new file
    std::shared_ptr<const std::atomic<bool>> cancel;  // set by the editor's progress alert
};

struct BounceOutcome {
    analytics::AudioAnalysis analysis;
    std::string path;
    std::uint32_t checksum = 0;
    double reduction_db = 0.0;  // how far the render was lowered to stay under −1 dBTP
};

struct BounceResult {
    enum class Kind : std::uint8_t { Done, Cancelled, Failed };
    Kind kind = Kind::Done;
    BounceOutcome outcome;  // Done
    std::string message;    // Failed
};

// The analysis of the new file with its checksum (`reduction_db` left 0), or the analysis's text.
// An analysis that throws passes the exception on.
core::expected<BounceOutcome, std::string> analyze_bounced_file(const std::string& path, double silence_threshold_db,
                                                                std::uint32_t checksum);

// The last step, replaceable so that tests can fail it, throw in it or cancel during it.
using AnalyzeBounce = std::function<core::expected<BounceOutcome, std::string>(
    const std::string& path, double silence_threshold_db, std::uint32_t checksum)>;

// The system's text when no thread can start; "Bounce failed unexpectedly" when the bounce threw.
BounceResult bounce_track(const BounceRequest& request, const AnalyzeBounce& analyze = analyze_bounced_file);

// The whole bounce on the calling thread, which it lowers to background priority first.
BounceResult render_bounce(const AudioTrack& track, double silence_threshold_db, const std::atomic<bool>& cancel,
                           const AnalyzeBounce& analyze = analyze_bounced_file);

}  // namespace tolvane::engine::bounce
