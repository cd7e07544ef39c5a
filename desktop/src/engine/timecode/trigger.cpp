/*
 * Starts, stops and rearms cues as the timecode of their source moves. An endless task polls: it
 * takes a snapshot of the watched sources, decides the actions from that and the previous frames,
 * then applies them. Deciding changes only the trigger state and reads the store, while applying
 * sets the finished flags at once and leaves stopping and playing to detached tasks. The order
 * matters, because actions name cues by index and no await lies between the two steps.
 */
#include "engine/timecode/trigger.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/timecode/clock.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::timecode {
namespace {

double seconds(core::Duration d) noexcept { return d.as_secs_f64(); }

// The cue's length: its live length while live, else its computed length.
core::Duration cue_length(const TriggerStore& store, const TriggerCueView& cue, std::size_t index) {
    return store.cue_is_live(cue.id) ? store.cue_live_length(cue.id) : store.cue_total_duration(index);
}

// Arguments are taken by value because the task runs detached, after the action list is gone. It
// carries the id instead of an index, since the cue list may change before it runs.
runtime::Task<> stop_task(std::shared_ptr<TriggerStore> store, std::string cue_id) {
    if (const auto index = store->find_cue_index(cue_id)) co_await store->stop_cue_by_id(*index);
}

// A live cue is stopped first so that it can restart at the new position. The index is looked up
// again after that wait, and a cue deleted meanwhile is not started.
runtime::Task<> play_task(std::shared_ptr<TriggerStore> store, std::string cue_id, double fraction) {
    if (store->cue_is_live(cue_id)) {
        if (const auto index = store->find_cue_index(cue_id)) co_await store->stop_cue_by_id(*index);
    }
    if (const auto index = store->find_cue_index(cue_id)) co_await store->start_cue_play(*index, fraction);
}

}  // namespace

std::vector<WatchedSource> watched_sources(const std::vector<TimecodeSource>& sources) {
    std::vector<WatchedSource> out;
    for (const TimecodeSource& s : sources) {
        // Outputs started by cues are left out, so their clocks cannot trigger cues in turn.
        if (s.kind == TimecodeKind::Output && s.control == TimecodeControl::CueTriggered) continue;
        const ClockHandle clock = find_timecode_clock(s.id);
        // A source without a clock is still listed, with no frame, which lets the decision see
        // that its timecode has gone.
        WatchedSource& watched = out.emplace_back(WatchedSource{s.id, s.fps, std::nullopt});
        if (clock) {
            watched.frame = clock_current_frame(*clock);
            watched.hold_secs = static_cast<double>(source_hold_ns(*clock)) / 1e9;
        }
    }
    return out;
}

// Each cue is judged by how its source moved: steady running fires it when the trigger frame is
// crossed, while a jump, a first frame or a lost signal compares the position with the cue's whole
// span. After a play, a hold delays the reaction to further jumps for the source's hold time.
std::vector<TriggerAction> decide_trigger_tick(TriggerState& state, const std::vector<WatchedSource>& sources,
                                               double elapsed, const TriggerStore& store) {
    state.now += elapsed;
    // An expired hold with a jump noted is kept, because the cue's turn below still has to act on
    // it.
    std::erase_if(state.holds, [&](const auto& e) { return e.second.until <= state.now && !e.second.jumped; });
    state.idle = sources.empty();
    std::erase_if(state.last_frames, [&](const auto& e) {
        return std::none_of(sources.begin(), sources.end(), [&](const WatchedSource& s) { return s.id == e.first; });
    });
    const bool any_now = std::any_of(sources.begin(), sources.end(), [](const WatchedSource& s) { return s.frame.has_value(); });
    const bool any_before = std::any_of(state.last_frames.begin(), state.last_frames.end(),
                                        [](const auto& e) { return e.second.has_value(); });
    std::vector<TriggerAction> actions;
    // The check of the earlier frames allows one more pass after the last source falls silent;
    // that pass stops and rearms its cues.
    if (!any_now && !any_before) return actions;

    const std::int64_t threshold = store.timecode_seek_frames();
    const std::vector<TriggerCueView> cues = store.cues();
    for (const WatchedSource& source : sources) {
        std::optional<std::int64_t> old;
        bool had_frame = false;
        if (const auto it = state.last_frames.find(source.id); it != state.last_frames.end()) {
            old = it->second;
            had_frame = old.has_value();
            it->second = source.frame;
        } else {
            state.last_frames.emplace(source.id, source.frame);
        }
        const double rate = exact_rate(source.fps);
        for (std::size_t index = 0; index < cues.size(); ++index) {
            const TriggerCueView& cue = cues[index];
            if (cue.tctriggersource.empty() || cue.tctriggersource != source.id) continue;
            const std::int64_t m = frames_at(seconds(cue.tctriggertime), source.fps);
            const bool live = store.cue_is_live(cue.id);
            const bool fired = state.fired_cues.contains(cue.id);
            const auto held_entry = state.holds.find(cue.id);
            const bool held = held_entry != state.holds.end() && held_entry->second.until > state.now;
            // The hold is over and the timecode jumped during it: one jump, to where it is now.
            const bool jumped_in_hold = held_entry != state.holds.end() && !held && held_entry->second.jumped;
            if (jumped_in_hold) state.holds.erase(held_entry);
            // During a hold nothing is played and only the jump is noted. `held_entry` may be used
            // only in that branch, since otherwise it can be the end iterator or already erased.
            const auto play = [&](double offset) {
                if (held) {
                    held_entry->second.jumped = true;
                    return;
                }
                actions.push_back({index, TriggerAction::Kind::Play, offset});
                state.fired_cues.insert(cue.id);
                state.holds[cue.id] = TriggerState::Hold{state.now + source.hold_secs, false};
            };
            if (source.frame && had_frame && !jumped_in_hold) {
                const std::int64_t f = *source.frame, o = *old;
                // The frames expected since the last tick: at 25 fps, 0.1 s gives 2. Going from
                // 100 to 103 then misses by 1, but going to 200 misses by 98 and is a jump if the
                // threshold is lower.
                const std::int64_t advance = saturating_frame(std::trunc(rate * elapsed));
                const std::int64_t miss = f - o - advance;
                if ((miss < 0 ? -miss : miss) <= threshold) {
                    // The old frame is excluded and the new one included, so trigger frame 100
                    // fires on the step 99 to 100 and not again on 100 to 101.
                    if (o < m && m <= f && !live && !cue.finished) play(0.0);
                    continue;
                }
            }
            if (source.frame && held) {
                held_entry->second.jumped = true;
                continue;
            }
            if (source.frame) {
                const std::int64_t f = *source.frame;
                // At least one frame, so a cue of zero length can still match its exact trigger
                // frame. A 10 s cue at 25 fps triggered at 100 covers frames 100 to 349.
                const std::int64_t span = std::max<std::int64_t>(1, round_frame(seconds(cue_length(store, cue, index)) * rate));
                if (f >= m && f - m < span) {
                    // A live cue that timecode did not fire is left running. Frame 150 for trigger
                    // 100 at 25 fps plays from 2.0 s.
                    if (fired || !live) play(static_cast<double>(f - m) / rate);
                } else {
                    if (live && fired) actions.push_back({index, TriggerAction::Kind::Stop, 0.0});
                    if (const auto it = state.fired_cues.find(cue.id); it != state.fired_cues.end()) state.fired_cues.erase(it);
                    // Only a position before the trigger rearms the cue; past its end it stays
                    // finished.
                    if (f < m && cue.finished) actions.push_back({index, TriggerAction::Kind::Rearm, 0.0});
                }
            } else {
                // Without a frame the cue is stopped even during a hold, and it is rearmed
                // wherever the timecode last stood.
                if (live && fired) actions.push_back({index, TriggerAction::Kind::Stop, 0.0});
                if (const auto it = state.fired_cues.find(cue.id); it != state.fired_cues.end()) state.fired_cues.erase(it);
                if (cue.finished) actions.push_back({index, TriggerAction::Kind::Rearm, 0.0});
            }
        }
    }
    return actions;
}

void apply_trigger_actions(const std::vector<TriggerAction>& actions, const std::shared_ptr<TriggerStore>& store,
                           runtime::UiExecutor& executor) {
    if (actions.empty()) return;
    const std::vector<TriggerCueView> cues = store->cues();
    for (const TriggerAction& a : actions) {
        if (a.cue_index >= cues.size()) continue;
        const TriggerCueView& cue = cues[a.cue_index];
        switch (a.kind) {
            case TriggerAction::Kind::Rearm: store->set_finished(a.cue_index, false); break;
            case TriggerAction::Kind::Stop: executor.spawn(stop_task(store, cue.id)).detach(); break;
            case TriggerAction::Kind::Play: {
                // Set before the task runs, so that a later tick does not fire the cue again while
                // it is not yet live.
                store->set_finished(a.cue_index, true);
                const double length = seconds(cue_length(*store, cue, a.cue_index));
                // An offset of 2 s in an 8 s cue gives 0.25. A zero length would divide by zero,
                // so it starts at 0, and the cap holds positions past the end at 1.
                const double fraction = length == 0.0 ? 0.0 : std::min(a.offset_secs / length, 1.0);
                executor.spawn(play_task(store, cue.id, fraction)).detach();
                break;
            }
        }
    }
}

runtime::Task<> timecode_trigger_loop(std::shared_ptr<TriggerStore> store) {
    using namespace std::chrono_literals;
    TriggerState state;
    auto previous = runtime::UiExecutor::current().clock().now();
    for (;;) {
        co_await runtime::sleep(state.idle ? runtime::Duration(500ms) : runtime::Duration(10ms));
        const auto now = runtime::UiExecutor::current().clock().now();
        // The measured time is used, not the nominal 10 ms, so a late wake-up raises the expected
        // advance instead of looking like a jump.
        const double elapsed = now > previous ? std::chrono::duration<double>(now - previous).count() : 0.0;
        previous = now;
        const auto actions = decide_trigger_tick(state, watched_sources(store->timecode_sources()), elapsed, *store);
        apply_trigger_actions(actions, store, runtime::UiExecutor::current());
    }
}

}  // namespace tolvane::engine::timecode
