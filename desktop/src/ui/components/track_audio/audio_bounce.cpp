#include "ui/components/track_audio/audio_bounce.hpp"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/state/analysis_result.hpp"
#include "engine/track_levels.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_audio {
namespace {

namespace bounce = engine::bounce;
using core::Duration;

constexpr const char* question_text =
    "Renders trim, fades, automation and EQ into a new 24-bit FLAC next to the source file. Track volume is not "
    "applied.";

// floor(seconds · rate), 0 for a negative or NaN product, at most the largest 64-bit number.
std::uint64_t sample_at(Duration t, std::uint32_t rate) noexcept {
    const double s = std::floor(t.as_secs_f64() * static_cast<double>(rate));
    if (!(s > 0)) return 0;
    if (s >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(s);
}

// `samples` at `rate` as a duration, exactly to the nanosecond below.
Duration samples_duration(std::uint64_t samples, std::uint32_t rate) noexcept {
    const std::uint64_t whole = samples / rate;
    const std::uint64_t rest = samples % rate;
    return Duration::from_secs(whole).saturating_add(Duration::from_nanos(rest * 1'000'000'000ull / rate));
}

// What the flow tells the operator at its end.
struct Report {
    std::string title;
    std::string message;
};

// The swap, when the track is still there and unchanged where it counts; the reason otherwise.
void swap_if_unchanged(state::AppStore& store, const BounceSnapshot& snapshot, const bounce::BounceOutcome& outcome,
                       std::string& message) {
    const auto found = state::audio_track_by_id(store, snapshot.cue_id, snapshot.track_id);
    if (!found) {
        message += "\nThe track no longer exists.";
        return;
    }
    // The check and the write happen in this one turn of the UI thread: no edit can come between.
    if (!bounce_inputs_match(*found->lens.peek().audio(), snapshot.audio)) {
        message += "\nThe track was edited during the bounce, so it was not swapped.";
        return;
    }
    found->lens.update([&](engine::Track& t) { swap_in_bounce(*t.audio(), outcome); });
}

Report report_for(state::AppStore& store, const BounceSnapshot& snapshot, bool swap,
                  const std::optional<bounce::BounceResult>& result) {
    if (!result) return {"Bounce failed", "The bounce worker stopped unexpectedly"};
    if (result->kind == bounce::BounceResult::Kind::Failed) return {"Bounce failed", result->message};
    std::string message = bounce_done_message(result->outcome.path, result->outcome.reduction_db);
    if (swap) swap_if_unchanged(store, snapshot, result->outcome, message);
    return {"Bounce finished", std::move(message)};
}

runtime::Task<void> bounce_flow(state::AppStore& store, state::AlertLens alert, BounceSnapshot snapshot, BounceJob job,
                                state::AlertReplyReceiver question) {
    const std::optional<state::AlertReply> answer = co_await state::wait_alert_reply(std::move(question));
    if (!answer || answer->choice == state::AlertChoice::Cancel) co_return;
    const bool swap = answer->choice == state::AlertChoice::Confirm;

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    state::show_progress_alert(alert, "Bouncing\u2026", {}, cancel);
    // Every alert shown gets a reply channel of its own, so this one names the progress alert;
    // holding it keeps the identity from being reused.
    const std::shared_ptr<state::AlertReplySender> progress = alert.peek().reply;

    bounce::BounceRequest request{snapshot.audio, store.settings().peek().silence_threshold_db, cancel};
    // A named closure: g++ 12 mis-copies a temporary one with captured strings inside co_await.
    auto work = [job = std::move(job), request = std::move(request)] { return job(request); };
    std::optional<bounce::BounceResult> result = co_await engine::run_blocking(std::move(work));

    const auto still_ours = [&] { return alert.peek().open && alert.peek().reply == progress; };
    if (result && result->kind == bounce::BounceResult::Kind::Cancelled) {
        if (still_ours()) state::close_alert(alert);
        co_return;
    }
    Report report = report_for(store, snapshot, swap, result);
    // An alert that came up meanwhile belongs to another flow: it is answered first.
    if (!still_ours()) co_await state::wait_until_alert_closed(alert);
    // The answer to "OK" is dropped.
    (void)state::show_ok_alert(alert, std::move(report.title), std::move(report.message));
}

}  // namespace

runtime::Task<void> start_bounce(state::AppStore& store, state::AlertLens alert, BounceSnapshot snapshot,
                                 BounceJob job) {
    auto question = state::show_alert(alert, state::AlertQuestion{
                                                 .title = "Bounce Track",
                                                 .message = question_text,
                                                 .confirm_label = "Bounce & swap",
                                                 .second_label = "Bounce only",
                                                 .style = state::AlertButtonStyle::Submit,
                                                 .cancellable = true,
                                                 .text_input = std::nullopt,
                                             });
    return bounce_flow(store, std::move(alert), std::move(snapshot), std::move(job), std::move(question));
}

bool bounce_inputs_match(const engine::AudioTrack& now, const engine::AudioTrack& then) noexcept {
    return now.path == then.path && now.start == then.start && now.end == then.end && now.fadein == then.fadein &&
           now.fadeout == then.fadeout && now.fadeincurve == then.fadeincurve &&
           now.fadeoutcurve == then.fadeoutcurve && now.envelope == then.envelope && now.eq == then.eq;
}

void rebase_markers(std::vector<engine::TrackMarker>& markers, Duration start, std::uint32_t rate,
                    std::uint64_t frames) {
    // Without a rate the new file has no timeline to move them onto.
    if (rate == 0) return;
    const std::uint64_t b = sample_at(start, rate);
    std::vector<engine::TrackMarker> kept;
    kept.reserve(markers.size());
    for (engine::TrackMarker m : markers) {
        const std::uint64_t s = sample_at(m.position, rate);
        if (s < b || s - b > frames) continue;
        m.position = samples_duration(s - b, rate);
        kept.push_back(m);
    }
    markers = std::move(kept);
}

void swap_in_bounce(engine::AudioTrack& audio, const bounce::BounceOutcome& outcome) {
    const engine::SourceInfo& info = outcome.analysis.source_info;
    rebase_markers(audio.markers, audio.start, info.samplerate, info.frames);
    audio.start = audio.end = audio.fadein = audio.fadeout = {};
    audio.envelope.clear();
    audio.eq.band.clear();
    audio.eq.enabled = true;
    audio.volume = engine::capped_gain(audio.volume, engine::true_peak_ceiling(info.truepeakdb));
    // The path as the file system has it: a lossy text would name a file that does not exist.
    audio.path = outcome.path;
    audio.checksum = outcome.checksum;
    audio.sourceinfo = info;
    audio.peaks = std::make_shared<const engine::WaveformPeaks>(outcome.analysis.waveform);
}

std::string bounce_done_message(const std::string& path, double reduction_db) {
    std::string name = core::lossy_utf8(std::filesystem::path(path).filename().string());
    if (reduction_db > 0)
        return fmt::format("{} \u2014 reduced by {:.1f} dB to stay under \u22121 dBTP.", name, reduction_db);
    return name;
}

}  // namespace tolvane::ui::components::track_audio
