/*
 * Gates plays and stops of single cues, then carries them out against the store and the playback
 * port. A request by id is resolved to an index, passes a check that applies the minimum interval,
 * and goes on as a coroutine. Plays and stops share one timestamp, last_cue_action, so a recent
 * stop can hold back a play and the reverse. The checks do not wait, so the timestamp of an
 * accepted play is in place before its task first suspends. A play changes flags and selection,
 * waits for the port and then starts the timecode clock; a stop takes the playback lock here
 * before calling the port.
 */
#include "engine/state/play_gate.hpp"

#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "engine/cue_timing.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/selection.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view timecode_target = "Tolvane::engine::timecode::clock";
constexpr std::string_view events_target = "shared_ui::events";

reactive::Lens<std::optional<runtime::TimePoint>> last_action(AppStore& store) {
    return store.field(&GlobalStore::last_cue_action, StoreField::last_cue_action);
}

// The interval rule shared by both checks: the value to record when accepted, none when refused.
// A pinned cue fired from a pad skips the rule and leaves the last action where it was.
std::optional<std::optional<runtime::TimePoint>> interval_rule(AppStore& store, bool pinned, bool from_pad) {
    auto last = last_action(store).peek();
    // The outer optional is the verdict and the inner one the timestamp, which may itself be
    // empty. Handing back the old value lets the caller write the result unconditionally without
    // moving the interval.
    if (from_pad && pinned) return std::optional<std::optional<runtime::TimePoint>>(last);
    runtime::TimePoint now = store.services().clock->now();
    if (last) {
        // A clock reading at or before the last action counts as zero elapsed. A negative duration
        // would turn into a huge number in the unsigned cast and let the request through.
        auto elapsed = now > *last ? now - *last : runtime::Duration::zero();
        auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        // Whole milliseconds, strictly less: with a minimum of 250, a request after 249.9 ms is
        // cut to 249 and refused, one after 250 ms passes. A setting of 0 refuses nothing.
        if (ms < store.settings().peek().play_cue_min_interval_ms) return std::nullopt;
    }
    return std::optional<std::optional<runtime::TimePoint>>(now);
}

std::int64_t round_frames(double value) noexcept {
    // NaN fails both range comparisons below and would reach the integer cast, whose result is
    // undefined for it.
    if (std::isnan(value)) return 0;
    double r = std::round(value);  // halves away from zero
    // The bound is 2^63, which a double holds exactly while the largest int64 is not
    // representable. Hence >= and not >: a value equal to the bound already overflows the cast.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Failure costs only the flash: it is logged, and the caller goes on with the play.
void flash_row(AppStore& store, std::size_t index) {
    if (!eval_in_main_window(store, flash_row_script(), std::to_string(index))) {
        TLOG_WARN(events_target, "main window desktop context unavailable for cue flash");
    }
}

void start_timecode(AppStore& store, std::size_t index, double position) {
    const auto& cues = store.cues().peek();
    if (index >= cues.size()) return;
    const Cue& cue = cues[index];
    const auto& live = store.peek().live_playback.live_cues;
    core::Duration length;
    // The length in the live entry wins when the cue has one. Otherwise it is computed from the
    // cue's tracks under the tag states of this moment.
    if (auto it = live.find(cue.id); it != live.end()) {
        length = it->second.length;
    } else {
        length = cue_total_duration(cue, [&](const TrackTag& tag) {
            return track_tag_condition(store.project().peek().tags, tag.id, tag.requiresactive);
        });
    }
    // std::clamp would pass NaN through, so it is caught first. In a 60 s cue, 0.5 gives an offset
    // of 30 s and 1.7 is taken as the end.
    double fraction = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    core::Duration offset = core::Duration::from_secs_f64(length.as_secs_f64() * fraction);
    const TimecodeSource* source = nullptr;
    for (const auto& tc : store.project().peek().timecodes) {
        // The id alone is not enough: a source of another kind or another control mode leaves
        // `source` null, and the cue then plays without starting a clock.
        if (tc.id == cue.tcrunsource && tc.kind == TimecodeKind::Output && tc.control == TimecodeControl::CueTriggered) {
            source = &tc;
            break;
        }
    }
    TimecodeClocks* clocks = store.services().timecode;
    if (!source || !clocks || !clocks->has_clock(source->id)) return;
    double rate = frame_rate_of(source->fps);
    std::int64_t frame = timecode_start_frame(cue.tcrunstart, offset, cue.tcpreroll, rate);
    // A run that another cue owns on this source is not taken over. The clocks are told of the
    // ignored start, and the start itself is skipped.
    if (clocks->owned_by_other(source->id, cue.id)) {
        TLOG_INFO(timecode_target, "timecode start ignored, owned by another cue", core::log::kv("source", source->id),
                  core::log::kv("cue", cue.id));
        clocks->ignore_start(source->id, cue.id);
        return;
    }
    TLOG_INFO(timecode_target, "timecode start", core::log::kv("source", source->id),
              core::log::kv("at", clocks->frame_text(frame, static_cast<std::uint8_t>(source->fps))),
              core::log::kv("cue", cue.id));
    clocks->start(source->id, cue.id, frame);
}

}  // namespace

double frame_rate_of(FrameRate fps) noexcept {
    switch (fps) {
        case FrameRate::Fps24: return 24.0;
        case FrameRate::Fps25: return 25.0;
        // Kept as the exact ratio: one hour comes to frame 107892 with it, against 108000 at a
        // flat 30.
        case FrameRate::Fps2997Df: return 30000.0 / 1001.0;
        case FrameRate::Fps30: return 30.0;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return 25.0;
}

// The two parts are rounded separately, so a given pre-roll shifts every start by the same number
// of frames. At 25 fps with run start 10 s, offset 0.5 s and pre-roll 0.25 s: 262.5 becomes 263,
// 6.25 becomes 6, and the result is 257; rounding the difference once would give 256. A pre-roll
// longer than start plus offset can make the result negative.
std::int64_t timecode_start_frame(core::Duration run_start, core::Duration offset, core::Duration preroll,
                                  double rate) noexcept {
    std::int64_t start = round_frames((run_start.as_secs_f64() + offset.as_secs_f64()) * rate);
    std::int64_t pre = round_frames(preroll.as_secs_f64() * rate);
    return start - pre;
}

bool cue_under_analysis(const Cue& cue) noexcept {
    for (const auto& track : cue.tracks) {
        const AudioTrack* audio = track.audio();
        // A running analysis blocks the cue only if the track has no earlier results or if the
        // analysis is for a new file. Repeating the analysis of a known file leaves the cue
        // playable.
        if (audio && audio->analysis_count > 0 && (!audio->sourceinfo || audio->new_file_analysis_count > 0)) return true;
    }
    return false;
}

// A row without an element on the page ends the script quietly. Running animations are cancelled
// first, so a quick second play flashes from full colour again.
std::string_view flash_row_script() {
    return R"JS((() => {
  const el = document.getElementById("cue-row-overlay-" + args);
  if (!el) return;
  for (const a of el.getAnimations()) a.cancel();
  el.animate([{ backgroundColor: "rgba(255, 0, 0, 0.5)" }, { backgroundColor: "transparent" }],
             { duration: 800, easing: "linear" });
})();)JS";
}

bool check_cue_playable(AppStore& store, std::size_t index, bool from_pad) {
    const auto& cues = store.cues().peek();
    if (index >= cues.size()) return false;
    bool pinned = cues[index].pinned;
    bool analysing = cue_under_analysis(cues[index]);
    // Tested before the analysis state is acted on, so a repeat within the interval is refused
    // without another notification.
    auto record = interval_rule(store, pinned, from_pad);
    if (!record) return false;
    // Only what the store holds: a GO never waits on the file system. Files that changed under the
    // show are found by the plays that read them, and analysed again ahead of other work.
    if (analysing) {
        const auto changed = tracks_analysed_for_changed_files(cues[index]);
        push_notification(store, NotificationLevel::Warning,
                          changed.empty() ? std::string("Cue not played: its audio is still being analyzed")
                                          : fmt::format("Cue not played: its audio changed on disk and is being "
                                                        "analyzed now: {}",
                                                        fmt::join(changed, ", ")));
        return false;
    }
    // Written only after both refusals are passed: a GO refused because of analysis starts no
    // interval, and another cue can be fired at once.
    last_action(store).write(*record);
    return true;
}

bool check_cue_stoppable(AppStore& store, std::size_t index, bool from_pad) {
    const auto& cues = store.cues().peek();
    if (index >= cues.size()) return false;
    // Analysis plays no part here: a cue whose files are still being analysed can be stopped.
    auto record = interval_rule(store, cues[index].pinned, from_pad);
    if (!record) return false;
    // A stop of a cue that is not playing still runs (it ends a play whose files are still
    // opening), but it moves nothing for the interval.
    if (store.peek().live_playback.live_cues.contains(cues[index].id)) last_action(store).write(*record);
    return true;
}

// Applies the rule and drops the timestamp, so asking changes nothing. The clock is read afresh,
// so ask right after the refusal. An index outside the list answers false, because the interval is
// not what refused it.
bool held_by_play_interval(AppStore& store, std::size_t index, bool from_pad) {
    const auto& cues = store.cues().peek();
    return index < cues.size() && !interval_rule(store, cues[index].pinned, from_pad);
}

// Checks neither interval nor analysis; that is the caller's part. Nothing waits before the port
// call, so until then `index` still names the cue that was asked for.
runtime::Task<void> start_cue_play(AppStore& store, std::size_t index, PlayOptions options) {
    flash_row(store, index);
    if (!options.preview_track && index < store.cues().peek().size()) {
        // Only a play from the very start shuffles; one entered at 0.5 keeps the present track
        // order.
        bool shuffle = options.position == 0.0 && store.cue(index).peek().randomize;
        store.cue(index).update([&](Cue& cue) {
            cue.finished = true;
            // A play through the store ends the autoplay run.
            cue.autoplay_ran = false;
            // Shuffled before the play, so the new order is the one that sounds.
            if (shuffle) shuffle_cue_tracks(cue.tracks);
        });
    }
    // Firing a cue other than the selected one, say from a pad, leaves the operator's selection
    // alone. A caller that wants it kept in every case clears advance_selection.
    if (options.advance_selection && store.settings().peek().select_next_cue_on_play &&
        store.selected_index().peek() == index) {
        move_selection(store, +1);
    }
    // Taken before the wait, because afterwards the index may belong to another cue.
    const auto cue_id = cue_id_at(store, index);
    if (PlaybackPort* playback = store.services().playback) {
        // Named, not a temporary inside the co_await: g++ 12 frees such a temporary's string twice.
        PlayRequest request{index, options.position, options.preview_track, options.fade_in,
                            playback::PlayMode::Operator, cue_id.value_or(std::string()), std::move(options.at_once)};
        co_await playback->schedule_cue_playback(store, std::move(request));
    }
    // Previews run no timecode. Scheduling is complete here, so the cue's live entry can supply
    // the length. Without a playback port this step is still reached.
    if (options.preview_track || !cue_id) co_return;
    // The play waited: the cue may have moved in the list meanwhile.
    if (auto now_at = cue_index_by_id(store, *cue_id)) start_timecode(store, *now_at, options.position);
}

runtime::Task<void> stop_cue_play(AppStore& store, std::size_t index, std::optional<core::Duration> fade,
                                  std::optional<FadeCurve> curve) {
    if (index < store.cues().peek().size()) {
        const Cue& cue = store.cue(index).peek();
        const auto& live = store.peek().live_playback.live_cues;
        auto it = live.find(cue.id);
        bool preview = it != live.end() && it->second.track_preview;
        // Stopping the preview of a track must not end the cue's autoplay run. A cue with no live
        // entry does not count as a preview, so its flag is still cleared.
        if (cue.autoplay_ran && !preview) {
            // Stopping what autoplay started ends its run and marks it played.
            store.cue(index).update([](Cue& c) {
                c.autoplay_ran = false;
                c.finished = true;
            });
        }
    }
    PlaybackPort* playback = store.services().playback;
    if (!playback) co_return;
    // Taken before the wait for the lock; the port finds the cue by it once the lock is held.
    std::string cue_id = cue_id_at(store, index).value_or(std::string());
    StopRequest request{index, fade, curve, true, std::move(cue_id)};
    // The guard lives until the coroutine ends, which keeps the lock held across stop_cue as the
    // port demands.
    auto guard = co_await playback->playback_lock().lock();
    co_await playback->stop_cue(store, std::move(request));
}

runtime::Task<void> stop_all_under_lock(AppStore& store) { co_await stop_all_playing(store, true); }

// The id is taken by value so that the coroutine owns it across its waits; a reference could
// outlive the caller's string.
runtime::Task<bool> play_cue(AppStore& store, std::string cue_id, PlayOptions options, bool from_pad) {
    const auto index = cue_index_by_id(store, cue_id);
    if (!index || !check_cue_playable(store, *index, from_pad)) co_return false;
    co_await start_cue_play(store, *index, std::move(options));
    co_return true;
}

runtime::Task<bool> stop_cue_checked(AppStore& store, std::string cue_id, std::optional<core::Duration> fade,
                                     bool from_pad) {
    const auto index = cue_index_by_id(store, cue_id);
    if (!index || !check_cue_stoppable(store, *index, from_pad)) co_return false;
    co_await stop_cue_play(store, *index, fade, std::nullopt);
    co_return true;
}

// No interval applies: a stop-all is not held back by a recent play and leaves last_cue_action
// alone. The lock is taken here, so callers must not already hold it.
runtime::Task<void> stop_all_playing(AppStore& store, bool force) {
    PlaybackPort* playback = store.services().playback;
    if (!playback) co_return;
    auto guard = co_await playback->playback_lock().lock();
    // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
    const StopAllRequest request{std::nullopt, force};
    co_await playback->stop_all_cues(store, request);
}

}  // namespace tolvane::engine::state
