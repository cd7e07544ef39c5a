/*
 * Carries out go tracks in two halves: a timer coroutine sleeps until the track is due and sends
 * an event, and handle_go_track later runs that event against the store. The halves share only the
 * event, so a target removed in between is simply not found. The at_once list travels from the
 * timer through the event into PlayOptions, which is how a circle of plays that takes no time is
 * recognised and refused.
 */
#include "engine/playback/go.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/track_edit.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

// The parameters are taken by value because the coroutine goes on running after start_track_timer
// has returned and must own what it uses.
runtime::Task<void> go_track_timer_task(GoTrack go, core::Duration delay, core::Duration already_passed,
                                        MainWindowSender events, std::string cue_id, std::vector<GoStart> at_once) {
    co_await runtime::sleep(delay.to_chrono());
    if (go.mode == GoAction::Wait) {
        // Saturating, so a wait that is already over sleeps zero: a 10 s wait with 4 s passed
        // sleeps 6 s, with 12 s passed none.
        co_await runtime::sleep(go.startoverride.saturating_sub(already_passed).to_chrono());
        co_return;
    }
    GoTrackEvent event;
    event.target = std::move(go.target);
    event.fade_override = go.fadeoverride;
    event.start_override = go.startoverride;
    event.fade_curve = go.fadecurve;
    event.action = go.mode;
    // Read after the sleep, so it marks the moment the track came due, not the moment its cue
    // started.
    event.sent_at = runtime::UiExecutor::current().clock().now();
    event.source_cue = std::move(cue_id);
    event.at_once = std::move(at_once);
    if (!events.send(std::move(event))) TLOG_ERROR(go_log_target, "Failed to send GoTrack message");
}

TrackTimers::TrackTimers(runtime::UiExecutor& executor, MainWindowSender events, ControlTimers control)
    : executor_(executor), events_(std::move(events)), control_(std::move(control)) {}

// Go tracks get a spawned task whose handle is returned, with nothing counted as already passed,
// so a Wait sleeps its full time after the delay. Other tracks depend on control_, which is not
// given at_once; without it the result is null.
TimerTask TrackTimers::start_track_timer(const std::string& cue_id, const Track& track, core::Duration delay,
                                         std::vector<GoStart> at_once) {
    if (const GoTrack* go = track.go()) {
        return std::make_shared<runtime::JoinHandle<void>>(
            executor_.spawn(go_track_timer_task(*go, delay, {}, events_, cue_id, std::move(at_once))));
    }
    if (control_) return control_(cue_id, track, delay);
    return nullptr;
}

namespace {

class SharedClockTimecode final : public GoTimecode {
public:
    void start(const std::string& source_id, core::Duration at) override { timecode::timecode_start(source_id, at); }
    void stop(const std::string& source_id) override { timecode::timecode_stop(source_id); }
};

std::optional<std::size_t> index_of(const std::vector<Cue>& cues, std::string_view id) {
    const auto it = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == id; });
    if (it == cues.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cues.begin());
}

core::Duration total_duration(const state::AppStore& store, const Cue& cue) {
    const auto& tags = store.peek().project.tags;
    return cue_total_duration(cue, [&](const TrackTag& tag) {
        return track_tag_condition(tags, tag.id, tag.requiresactive);
    });
}

// A zero fade drops the curve too, so a curve given without a fade time has no effect.
runtime::Task<void> stop_one(state::AppStore& store, std::size_t index, core::Duration fade, FadeCurve curve) {
    if (fade.is_zero()) {
        co_await state::stop_cue_play(store, index, std::nullopt, std::nullopt);
    } else {
        co_await state::stop_cue_play(store, index, fade, curve);
    }
}

// Ids of the unlocked cues, in list order, that `keep` lets through.
template <class Keep>
std::vector<std::string> unlocked_ids(const std::vector<Cue>& cues, Keep keep) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (!cues[i].locked && keep(i)) ids.push_back(cues[i].id);
    }
    return ids;
}

// Said for a refused start: the circle, and that it stopped there. The same refusal again at once
// (a looping cue whose go track plays itself, at each turn) is not said again.
void refuse_circle(state::AppStore& store, const std::vector<std::string>& circle) {
    std::vector<std::string> names;
    for (const std::string& id : circle) {
        // A cue of the circle may have left the project since it was played; its bare id then
        // stands in for the description.
        const auto index = index_of(store.peek().project.cues, id);
        names.push_back(index ? state::cue_description(store.peek().project.cues[*index]) : id);
    }
    TLOG_WARN(go_log_target, "go track would start a cue of its own circle again at the same moment; refused",
              kv("circle", fmt::format("{}", fmt::join(circle, " -> "))));
    std::string text = fmt::format("Cue {} not started again: go tracks play it in a circle ({}) with no time passing",
                                   names.front(), fmt::join(names, " \u2192 "));
    // Only the newest notification is compared, so another one in between lets the same text
    // appear again. The log line above is written every time.
    const auto& told = store.peek().notifications;
    if (!told.empty() && told.back().text == text) return;
    state::push_notification(store, state::NotificationLevel::Warning, std::move(text));
}

}  // namespace

GoTimecode& shared_clock_timecode() {
    static SharedClockTimecode timecode;
    return timecode;
}

// An override of 30 s in a 60 s cue gives 0.5, and one of 90 s is capped at 1.0. The zero check
// also keeps a cue without length from dividing by zero.
double go_start_fraction(core::Duration start_override, core::Duration total) {
    if (total.is_zero() || start_override.is_zero()) return 0.0;
    return std::min(start_override.as_secs_f64() / total.as_secs_f64(), 1.0);
}

runtime::Task<void> stop_cues_in_order(state::AppStore& store, std::vector<std::string> cue_ids, core::Duration fade,
                                       FadeCurve curve) {
    // Other UI tasks may edit the cue list while a stop is awaited, so an index taken before the
    // loop could point at a different cue. Ids that are gone are skipped.
    for (const std::string& id : cue_ids) {
        const auto index = index_of(store.peek().project.cues, id);
        if (!index) continue;
        co_await stop_one(store, *index, fade, curve);
    }
}

runtime::Task<void> handle_go_track(state::AppStore& store, GoTrackEvent event, GoTimecode& timecode) {
    // This reference and the index below hold only until the first co_await, so each action
    // finishes with them before it suspends or hands over ids instead.
    const auto& cues = store.peek().project.cues;
    const auto target = index_of(cues, event.target);
    switch (event.action) {
    case GoAction::SelectCue:
        if (!target) co_return;
        state::select_cue_at(store, static_cast<std::int64_t>(*target), true);
        // The counter moves even if the target was already selected, so a repeated selection still
        // leaves a change in the store.
        store.field(&state::GlobalStore::go_select_seq, state::StoreField::go_select_seq).update([](std::uint64_t& n) {
            ++n;
        });
        co_return;
    case GoAction::PlayCue: {
        if (!target) co_return;
        const double position = go_start_fraction(event.start_override, total_duration(store, cues[*target]));
        const auto& at_once = event.at_once;
        // Cue and position must both match: a cue begun at 0.0 and now due at 0.5 is no repeat.
        // Exact comparison works because the same override and length always compute the same
        // fraction.
        if (const auto repeated = std::find(at_once.begin(), at_once.end(), GoStart{event.target, position});
            repeated != at_once.end()) {
            // The circle runs from the repeated start to the target: with starts 3, 1, 2 and
            // target 1 it is 1, 2, 1, leaving out cue 3, which only led into it.
            std::vector<std::string> circle;
            for (auto it = repeated; it != at_once.end(); ++it) circle.push_back(it->cue);
            circle.push_back(event.target);
            refuse_circle(store, circle);
            co_return;
        }
        state::PlayOptions options;
        // Moved only after the circle check, since at_once above refers to this same member.
        options.at_once = std::move(event.at_once);
        options.position = position;
        options.advance_selection = false;
        if (!event.fade_override.is_zero()) options.fade_in = state::FadeIn{event.fade_override, event.fade_curve};
        co_await state::start_cue_play(store, *target, options);
        co_return;
    }
    case GoAction::StopCue:
        if (!target) co_return;
        co_await stop_one(store, *target, event.fade_override, event.fade_curve);
        co_return;
    case GoAction::StopLoop:
        // The contains check must come first, because at() below throws for a cue that is not
        // live.
        if (!target || !store.peek().live_playback.live_cues.contains(event.target)) co_return;
        store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback)
            .update([&](LivePlayback& table) { table.live_cues.at(event.target).looping = false; });
        co_return;
    case GoAction::StopAllCues: {
        // The target is the one cue spared here; if its id matches none, every unlocked cue is
        // stopped.
        auto ids = unlocked_ids(cues, [&](std::size_t i) { return cues[i].id != event.target; });
        co_await stop_cues_in_order(store, std::move(ids), event.fade_override, event.fade_curve);
        co_return;
    }
    case GoAction::StopAllCuesBefore: {
        // A target at index 3 stops the unlocked cues 0 to 2. Without a target the end is the list
        // size, so all unlocked cues are stopped.
        const std::size_t end = target.value_or(cues.size());
        auto ids = unlocked_ids(cues, [&](std::size_t i) { return i < end; });
        co_await stop_cues_in_order(store, std::move(ids), event.fade_override, event.fade_curve);
        co_return;
    }
    case GoAction::TimecodeStart:
    case GoAction::TimecodeStop: {
        const auto& sources = store.peek().project.timecodes;
        // An unknown id, a source that is not an output and a cue-triggered one all fail this
        // single search and end in the same warning.
        const auto source = std::find_if(sources.begin(), sources.end(), [&](const TimecodeSource& s) {
            return s.id == event.target && s.kind == TimecodeKind::Output && s.control != TimecodeControl::CueTriggered;
        });
        if (source == sources.end()) {
            TLOG_WARN(go_log_target, "go track targets a timecode source that is not remote controlled",
                      kv("target", event.target));
            co_return;
        }
        if (event.action == GoAction::TimecodeStart) {
            // For a timecode source the start override is the time the clock starts from, not an
            // offset into a cue.
            timecode.start(source->id, event.start_override);
        } else {
            timecode.stop(source->id);
        }
        co_return;
    }
    // The timer task ends a Wait without sending, so this case only completes the switch.
    case GoAction::Wait:
        co_return;
    }
}

}  // namespace tolvane::engine::playback
