/*
 * Takes one track through rendering, levelling, 24-bit conversion, FLAC encoding, the file write,
 * the checksum and the analysis, in that order. bounce_track hands render_bounce to a named worker
 * and turns a worker failure into a Failed result. Up to the file write, a stop just returns;
 * after it, the written file is removed on every way out except Done.
 */
#include "engine/bounce/bounce.hpp"

#include <filesystem>
#include <utility>

#include "engine/analytics/background_priority.hpp"
#include "engine/bounce/bounce_file.hpp"
#include "engine/bounce/bounce_render.hpp"
#include "engine/bounce/flac_encoder.hpp"
#include "engine/export/named_worker.hpp"
#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::bounce {
namespace {

namespace fs = std::filesystem;

BounceResult failed(std::string message) { return {BounceResult::Kind::Failed, {}, std::move(message)}; }
BounceResult cancelled() { return {BounceResult::Kind::Cancelled, {}, {}}; }

}  // namespace

core::expected<BounceOutcome, std::string> analyze_bounced_file(const std::string& path, double silence_threshold_db,
                                                                std::uint32_t checksum) {
    auto analysis = analytics::analyze_audio_file(fs::path(path), silence_threshold_db);
    if (!analysis) return core::unexpected(analysis.error().text());
    return BounceOutcome{std::move(*analysis), path, checksum, 0.0};
}

BounceResult render_bounce(const AudioTrack& track, double silence_threshold_db, const std::atomic<bool>& cancel,
                           const AnalyzeBounce& analyze) {
    analytics::set_background_priority();
    auto render = render_track_audio(track, cancel);
    // A cancelled render carries no message, so its flag picks the result.
    if (!render) return render.error().cancelled ? cancelled() : failed(std::move(render.error().message));

    const BounceLevel level = bounce_level(render_true_peak(*render));
    // Overwrites the floats in place, so the peak must be measured before this, and `samples` is a
    // view that dies with the render's contents. A peak of 1.0 is 0 dBTP: the reduction is 1 dB
    // and the gain about 0.891.
    const auto samples = convert_to_24_bit(render->samples, level.gain);
    auto flac = encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
    render->samples = {};  // the render is encoded: give its memory back before the file work
    // The encoder reports a cancel as an ordinary error text, so the flag decides which result
    // this is.
    if (!flac) return cancel.load() ? cancelled() : failed(std::move(flac.error()));
    if (cancel.load()) return cancelled();

    const auto written = write_bounce_file(fs::path(track.path), *flac);
    if (!written) return failed(written.error().message());
    // clear() keeps the capacity; shrink_to_fit() asks for it to be released before the analysis
    // starts.
    flac->clear();
    flac->shrink_to_fit();

    const std::string path = written->string();
    std::string message;
    BounceOutcome outcome;
    try {
        const auto sums = file_checksum_and_hash(*written);
        if (!sums) {
            message = sums.error().message();
        } else if (auto analysed = analyze(path, silence_threshold_db, sums->checksum)) {
            outcome = std::move(*analysed);
        } else {
            message = std::move(analysed.error());
        }
    } catch (...) {
        // The bounce fails unexpectedly; it still leaves no file behind.
        std::error_code ignored;
        fs::remove(*written, ignored);
        throw;
    }
    // A cancel raised during the analysis still discards the finished file. If a step failed as
    // well, its message wins and the result is Failed.
    if (message.empty() && !cancel.load()) {
        outcome.reduction_db = level.reduction_db;
        return {BounceResult::Kind::Done, std::move(outcome), {}};
    }
    std::error_code ignored;
    fs::remove(*written, ignored);
    return message.empty() ? cancelled() : failed(std::move(message));
}

BounceResult bounce_track(const BounceRequest& request, const AnalyzeBounce& analyze) {
    // Stands in for a request without a flag, so that the code below can read one unconditionally.
    static const std::atomic<bool> never{false};
    const std::atomic<bool>& cancel = request.cancel ? *request.cancel : never;
    auto result = exporting::run_named_worker(
        "bounce", [&] { return render_bounce(request.track, request.silence_threshold_db, cancel, analyze); },
        "Bounce failed unexpectedly");
    if (!result) return failed(std::move(result.error()));
    return std::move(*result);
}

}  // namespace tolvane::engine::bounce
