/*
 * Turns one planned track into what a play can start, for its main output and for a twin output if
 * the route has one. prepare_track_pair copies and adjusts the settings, makes a state per output
 * and, unless the track is due late, opens the file for each through open_one. The twin's open is
 * spawned before the primary's is awaited, so both limits run side by side. A failed or late open
 * leaves that side absent and does not stop the other.
 */
#include "engine/playback/track_preparation.hpp"

#include "core/log.hpp"
#include "engine/playback/track_state_creation.hpp"
#include "runtime/executor.hpp"
#include "runtime/select.hpp"

namespace tolvane::engine::playback {

using core::Duration;
using core::log::kv;

namespace {

// The settings a track plays with in this play (a click track's record of its own making).
struct PlaySettings {
    // A copy, so the fades and trims of this play do not reach the plan's track.
    AudioTrack audio;
    std::optional<ClickParameters> click;
    std::optional<ClickLength> click_length;
};

std::optional<PlaySettings> play_settings(const TrackPlan& plan, const PreparationSettings& settings) {
    PlaySettings out;
    if (const auto* audio = plan.track.audio()) {
        out.audio = *audio;
    } else if (const auto* click = plan.track.click()) {
        // A click track borrows the audio record so that the steps below treat both kinds alike;
        // fields not set here keep their defaults.
        out.audio.output = click->output;
        out.audio.outputname = click->outputname;
        out.audio.volume = click->volume;
        out.audio.fadeincurve = FadeCurve::Linear;
        out.audio.fadeoutcurve = FadeCurve::Linear;
        out.click = ClickParameters{click->length, click->bpm,    click->pitch, click->accentpitch,
                                    click->beats,  click->beatsperbar, click->preset};
        out.click_length = ClickLength{click->length, click->bpm, click->beats};
    } else {
        return std::nullopt;
    }
    AudioTrack& a = out.audio;
    // The play can lengthen a fade but not shorten it, and its curve comes along only when its
    // length wins: a 3 s minimum replaces a 1 s fade in, while a 5 s one keeps its length and
    // curve.
    if (plan.fade_in_minimum > a.fadein) {
        a.fadein = plan.fade_in_minimum;
        a.fadeincurve = settings.crossfade_curve;
    }
    if (plan.fade_out_override > a.fadeout) {
        a.fadeout = plan.fade_out_override;
        a.fadeoutcurve = settings.crossfade_curve;
    }
    // Stops at zero: a start of 1 s with 2 s of pre-roll becomes 0.
    a.start = a.start.saturating_sub(plan.pre_roll);
    if (!plan.post_roll.is_zero()) a.end = a.end.saturating_add(plan.post_roll);
    return out;
}

// Points into the route, which must live as long as the target is used.
struct OpenTarget {
    std::uint32_t sample_rate = 0;
    const Output* output = nullptr;
    std::optional<std::pair<std::string, double>> linked;
};

std::optional<NewTrackState> make_state(const PlaySettings& ps, const TrackPlan& plan, const OpenTarget& target,
                                        const std::optional<std::pair<Duration, FadeCurve>>& fade_override) {
    NewTrackStateInputs in;
    in.sample_rate = target.sample_rate;
    in.track_id = plan.track.id;
    in.audio = &ps.audio;
    in.click = ps.click_length;
    in.start_time = plan.start;
    in.start_fraction = plan.start_fraction;
    in.output = target.output;
    in.linked = target.linked;
    in.fade_override = fade_override;
    return new_track_state(in);
}

// One open under its limit: prepared, absent, or (second) timed out.
runtime::Task<std::pair<TrackStart, bool>> open_one(TrackOpenRequest request, Duration limit) {
    auto outcome = co_await runtime::timeout(limit.to_chrono(), spawn_track_state_creation(std::move(request)));
    // The outer optional is empty when the limit passed, the inner one when the open itself gave
    // nothing; only the first counts as timed out.
    if (!outcome) co_return std::pair<TrackStart, bool>{std::monostate{}, true};
    if (!*outcome) co_return std::pair<TrackStart, bool>{std::monostate{}, false};
    co_return std::pair<TrackStart, bool>{std::move(**outcome), false};
}

TrackOpenRequest open_request(const PlaySettings& ps, const PreparationSettings& settings, NewTrackState made) {
    return {ps.audio.path,       ps.click,          settings.decode_ahead,
            std::move(made.state), made.first_sample, settings.open_file,
            FileRecord{ps.audio.analysed_as, ps.audio.checksum}};
}

}  // namespace

runtime::Task<std::optional<TrackStartPair>> prepare_track_pair(PreparationSettings settings, TrackPlan plan,
                                                                std::optional<TrackRoute> route, PlaybackStore* store) {
    const auto ps = play_settings(plan, settings);
    if (!ps) co_return std::nullopt;
    TrackStartPair pair;
    if (!route) co_return pair;

    // The override reaches only audio tracks that start exactly at the earliest audio start: with
    // that at 2 s, a track at 2 s gets it and one at 5 s keeps its own fade.
    std::optional<std::pair<Duration, FadeCurve>> fade_override;
    if (settings.fade_in_override && plan.track.audio() && settings.earliest_audio_start &&
        plan.start == *settings.earliest_audio_start) {
        fade_override = settings.fade_in_override;
    }
    const OpenTarget primary{route->sample_rate, &route->output, route->stands_in_for};
    std::optional<OpenTarget> twin;
    if (route->twin) {
        twin = OpenTarget{route->twin_sample_rate, &route->twin->first,
                          std::pair<std::string, double>{route->output.id, route->output.volume}};
    }
    // A track due at exactly 60 s is still opened now, one due at 61 s is deferred. A single track
    // is opened whatever its start.
    const bool open_now = settings.single_track || plan.start <= defer_horizon;
    if (!open_now) {
        if (auto made = make_state(*ps, plan, primary, fade_override)) pair.primary = std::move(made->state);
        if (twin) {
            if (auto made = make_state(*ps, plan, *twin, fade_override)) pair.twin = std::move(made->state);
        }
        co_return pair;
    }

    // Spawned first, so two slow files cost about one limit, not two in a row.
    std::optional<runtime::JoinHandle<std::pair<TrackStart, bool>>> twin_open;
    if (twin) {
        if (auto made = make_state(*ps, plan, *twin, fade_override)) {
            twin_open.emplace(runtime::UiExecutor::current().spawn(
                open_one(open_request(*ps, settings, std::move(*made)), settings.open_limit)));
        }
    }
    if (auto made = make_state(*ps, plan, primary, fade_override)) {
        auto [start, timed_out] = co_await open_one(open_request(*ps, settings, std::move(*made)), settings.open_limit);
        pair.primary = std::move(start);
        // Only the primary's timeout sets the flag and tells the operator; a late twin is simply
        // absent.
        if (timed_out) {
            pair.open_timed_out = true;
            TLOG_ERROR(manager_log_target, "audio file open timed out", kv("track", plan.track.id),
                       kv("path", ps->audio.path));
            if (store) store->push_notification(2, slow_open_notice(plan.track.name));
        }
    }
    if (twin_open) {
        if (auto result = co_await *twin_open) pair.twin = std::move(result->first);
    }
    co_return pair;
}

}  // namespace tolvane::engine::playback
