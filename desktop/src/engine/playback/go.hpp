#pragma once
// Go tracks: a track that, at its moment in the cue, acts on other cues or on a timecode clock.
// When a cue plays, each go track becomes a timer task on the UI executor; when it is due it sends
// a GoTrack message to the main window, whose event loop runs `handle_go_track` as a UI task of
// its own. A Wait sends nothing: it only keeps its cue alive for its time. Stopping the cue
// aborts the timers whose moment has not come.
//
// Every action looks its target up by id when it runs, never by a stored index.
//
// A go track may play its own cue, or a cue that plays its own (1 -> 2 -> 1): when time of the
// cues passes along the circle, the cues vamp (a go track at 60 s that plays its cue from 30 s
// loops 30-60 s). When none does (go tracks at the very start of their cues, each playing the next
// from its start), the circle would start the cues again and again at the same moment of the show,
// as fast as the desk can: a Play Cue that would start a cue again where a play it repeats began,
// with no time along the way (GoTrackEvent::at_once), is refused with one notice naming the cues of
// the circle.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/fade_curve.hpp"
#include "engine/playback/playback_services.hpp"
#include "engine/state/global_store.hpp"
#include "engine/tracks/go_track.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view go_log_target = "Tolvane::engine::playback::go";

// The timer of one go track of the cue `cue_id`: sleeps `delay`, then sends the message with
// `at_once` (a Wait instead sleeps the rest of its wait, its start override less what of it had
// already passed, and sends nothing).
runtime::Task<void> go_track_timer_task(GoTrack go, core::Duration delay, core::Duration already_passed,
                                        MainWindowSender events, std::string cue_id = {},
                                        std::vector<GoStart> at_once = {});

// The timers of a playing cue's tracks: go tracks here; control tracks through `control` (none:
// a control track gets no timer).
class TrackTimers final : public TimerStarter {
public:
    using ControlTimers = std::function<TimerTask(const std::string& cue_id, const Track& track, core::Duration delay)>;
    TrackTimers(runtime::UiExecutor& executor, MainWindowSender events, ControlTimers control = {});
    TimerTask start_track_timer(const std::string& cue_id, const Track& track, core::Duration delay,
                                std::vector<GoStart> at_once) override;

private:
    runtime::UiExecutor& executor_;
    MainWindowSender events_;
    ControlTimers control_;
};

// The clocks of timecode outputs that go tracks start and stop (the desk's are the shared clocks).
class GoTimecode {
public:
    virtual ~GoTimecode() = default;
    virtual void start(const std::string& source_id, core::Duration at) = 0;
    virtual void stop(const std::string& source_id) = 0;
};
GoTimecode& shared_clock_timecode();

// The start fraction of Play Cue: 0 without an override or a length, else override / total, at most 1.
double go_start_fraction(core::Duration start_override, core::Duration total);

// Runs one GoTrack message on the UI thread.
runtime::Task<void> handle_go_track(state::AppStore& store, GoTrackEvent event, GoTimecode& timecode);

// Stops the cues one after the other, each looked up by id when its turn comes; with a zero fade
// the settings' stop fade and curve apply.
runtime::Task<void> stop_cues_in_order(state::AppStore& store, std::vector<std::string> cue_ids,
                                       core::Duration fade, FadeCurve curve);

}  // namespace tolvane::engine::playback
