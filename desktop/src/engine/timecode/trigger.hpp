#pragma once
// The timecode trigger: several times a frame it compares each triggering source's frame with
// its cues' trigger frames. A source running through a trigger time fires the cue from its
// start; a jump into a cue's span chases it; a jump out of the span, or the source stopping,
// stops the cues the trigger started; moving back before the trigger time re-arms `finished`.
//
// A cue the trigger started is not started again, nor stopped by a jump, within its source's
// hold (source_hold_ns): a sender whose timecode jumps back and forth across the cue's time many
// times a second would otherwise restart it at that rate, faster than anyone hears a cue. What
// the timecode did meanwhile counts as one jump, taken where it stands once the hold is over. A
// source that stops still stops the cue at once.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "engine/devices.hpp"
#include "engine/timecode/timecode_fps.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::timecode {

// One cue as the trigger sees it.
struct TriggerCueView {
    std::string id;
    std::string tctriggersource;  // empty: none
    core::Duration tctriggertime;
    bool finished = false;
};

// What the trigger reads and does through the application's stores and playback control.
class TriggerStore {
public:
    virtual ~TriggerStore() = default;
    virtual std::vector<TimecodeSource> timecode_sources() const = 0;
    virtual std::vector<TriggerCueView> cues() const = 0;  // the project's cue list, in order
    virtual std::int64_t timecode_seek_frames() const = 0;
    virtual bool cue_is_live(std::string_view cue_id) const = 0;
    virtual core::Duration cue_live_length(std::string_view cue_id) const = 0;
    virtual core::Duration cue_total_duration(std::size_t cue_index) const = 0;
    virtual void set_finished(std::size_t cue_index, bool finished) = 0;
    virtual std::optional<std::size_t> find_cue_index(std::string_view cue_id) const = 0;
    virtual runtime::Task<> stop_cue_by_id(std::size_t cue_index) = 0;
    // Plays the cue from a fraction (0..1) of its length.
    virtual runtime::Task<> start_cue_play(std::size_t cue_index, double fraction) = 0;
};

struct WatchedSource {
    std::string id;
    TimecodeFps fps = TimecodeFps::Fps25;
    std::optional<std::int64_t> frame;
    double hold_secs = 1.0;  // source_hold_ns of its clock
};

struct TriggerAction {
    enum class Kind : std::uint8_t { Play, Stop, Rearm };
    std::size_t cue_index = 0;
    Kind kind = Kind::Play;
    double offset_secs = 0.0;  // Play: from the cue's beginning
    friend bool operator==(const TriggerAction&, const TriggerAction&) = default;
};

struct TriggerState {
    std::map<std::string, std::optional<std::int64_t>, std::less<>> last_frames;
    std::set<std::string, std::less<>> fired_cues;
    bool idle = false;
    // Seconds since the first tick: the sum of the ticks' elapsed times.
    double now = 0.0;
    // Cues the trigger started lately, by id: until `until`, their jumps wait (`jumped`).
    struct Hold {
        double until = 0.0;
        bool jumped = false;
    };
    std::map<std::string, Hold, std::less<>> holds;
};

// Sources that may trigger (all but Output sources with control "Cue Triggered"), in project
// order, with their clocks' current frames.
std::vector<WatchedSource> watched_sources(const std::vector<TimecodeSource>& sources);

// The decisions of one tick, `elapsed` seconds after the previous one.
std::vector<TriggerAction> decide_trigger_tick(TriggerState& state, const std::vector<WatchedSource>& sources,
                                               double elapsed, const TriggerStore& store);

// Carries the actions out in order: re-arms and `finished` marks at once, stops and plays as
// tasks spawned on the UI executor.
void apply_trigger_actions(const std::vector<TriggerAction>& actions, const std::shared_ptr<TriggerStore>& store,
                           runtime::UiExecutor& executor);

// The trigger task: 10 ms ticks while some source may trigger, 500 ms otherwise.
runtime::Task<> timecode_trigger_loop(std::shared_ptr<TriggerStore> store);

}  // namespace tolvane::engine::timecode
