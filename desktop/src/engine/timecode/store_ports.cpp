/*
 * Connects the timecode engine to the application store in both directions. One adapter lets the
 * store query and drive clocks in the registry by source id; the other lets the trigger logic read
 * cues, sources and settings from the store and act on them. Neither keeps a copy of what it
 * reads: clocks are looked up and store data is read again on each call. Cue positions passed
 * between the trigger logic and the store are indexes into the current cue list, so they hold only
 * until that list changes.
 */
#include "engine/timecode/store_ports.hpp"

#include <algorithm>

#include "engine/cue_timing.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::timecode {
namespace {

// Holds no clock handle between calls, so a clock that is replaced or removed in the registry is
// picked up at the next call. For a source without a clock the queries on ownership and ignored
// starts answer false, and the cue operations do nothing.
class RegistryClocks final : public state::TimecodeClocks {
public:
    bool has_clock(const std::string& source_id) override { return find_timecode_clock(source_id) != nullptr; }

    bool owned_by_other(const std::string& source_id, const std::string& cue_id) override {
        const ClockHandle clock = find_timecode_clock(source_id);
        return clock && clock_owned_by_other(*clock, cue_id);
    }

    // Marks the cue as ignored on this clock; `start_ignored` reads the same mark back.
    void ignore_start(const std::string& source_id, const std::string& cue_id) override {
        if (const ClockHandle clock = find_timecode_clock(source_id)) clock_ignore_cue(*clock, cue_id, true);
    }

    bool start_ignored(const std::string& source_id, const std::string& cue_id) override {
        const ClockHandle clock = find_timecode_clock(source_id);
        return clock && clock_ignores_cue(*clock, cue_id);
    }

    void start(const std::string& source_id, const std::string& cue_id, std::int64_t frame) override {
        if (const ClockHandle clock = find_timecode_clock(source_id)) clock_start_for_cue(*clock, cue_id, frame);
    }

    std::string frame_text(std::int64_t frame, std::uint8_t fps) override {
        // The byte is checked before the cast, since a code above 3 matches no rate: 3 is read as
        // 30 fps, while 7 falls back to 25.
        const auto rate = fps <= static_cast<std::uint8_t>(TimecodeFps::Fps30) ? static_cast<TimecodeFps>(fps)
                                                                                : TimecodeFps::Fps25;
        return format_timecode_text(frame, nominal_rate(rate), is_drop_frame(rate));
    }

    std::string position_text(const std::string& source_id) override {
        // The temporary handle lives until the call returns, so the raw pointer stays valid while
        // the text is built.
        return clock_display_text(find_timecode_clock(source_id).get(), timecode_now_ns());
    }

    void start_test(const std::string& source_id) override {
        // A test must not disturb a clock that a cue is running, so both test operations first
        // check for an owner. The test starts from position zero.
        if (!run_by_cue(source_id)) timecode_start(source_id, core::Duration{});
    }

    void stop_test(const std::string& source_id) override {
        if (!run_by_cue(source_id)) timecode_stop(source_id);
    }

private:
    // Asks on behalf of no cue by passing an empty id. A source without a clock counts as not run
    // by a cue, so the test call still goes through.
    static bool run_by_cue(const std::string& source_id) {
        const ClockHandle clock = find_timecode_clock(source_id);
        return clock && clock_owned_by_other(*clock, "");
    }
};

class StoreTrigger final : public TriggerStore {
public:
    explicit StoreTrigger(state::AppStore& store) : store_(store) {}

    std::vector<TimecodeSource> timecode_sources() const override { return store_.project().peek().timecodes; }

    // Views keep the order of the store's cue list, so a view's position can be passed as
    // `cue_index` to the other methods.
    std::vector<TriggerCueView> cues() const override {
        std::vector<TriggerCueView> views;
        for (const Cue& cue : store_.cues().peek()) {
            views.push_back({cue.id, cue.tctriggersource, cue.tctriggertime, cue.finished});
        }
        return views;
    }

    std::int64_t timecode_seek_frames() const override { return store_.settings().peek().timecode_seek_frames; }

    bool cue_is_live(std::string_view cue_id) const override {
        const auto& live = store_.peek().live_playback.live_cues;
        return live.find(std::string(cue_id)) != live.end();
    }

    core::Duration cue_live_length(std::string_view cue_id) const override {
        return playback::live_cue_length(store_.peek().live_playback, cue_id);
    }

    // An index past the end gives a zero length. The project's tags decide the condition of each
    // tagged track, so the result can change with them while the cue itself stays the same.
    core::Duration cue_total_duration(std::size_t cue_index) const override {
        const auto& cues = store_.cues().peek();
        if (cue_index >= cues.size()) return {};
        const auto& tags = store_.project().peek().tags;
        return engine::cue_total_duration(cues[cue_index], [&](const TrackTag& tag) {
            return track_tag_condition(tags, tag.id, tag.requiresactive);
        });
    }

    void set_finished(std::size_t cue_index, bool finished) override {
        // The cue may have been deleted since the index was taken; such an update is dropped.
        if (cue_index >= store_.cues().peek().size()) return;
        store_.cue(cue_index).update([finished](Cue& cue) { cue.finished = finished; });
    }

    // Gives the first match. Code that waits between finding and using the index must look it up
    // again.
    std::optional<std::size_t> find_cue_index(std::string_view cue_id) const override {
        const auto& cues = store_.cues().peek();
        const auto it = std::find_if(cues.begin(), cues.end(), [&](const Cue& cue) { return cue.id == cue_id; });
        if (it == cues.end()) return std::nullopt;
        return static_cast<std::size_t>(it - cues.begin());
    }

    runtime::Task<> stop_cue_by_id(std::size_t cue_index) override {
        co_await state::stop_cue_play(store_, cue_index, std::nullopt, std::nullopt);
    }

    // `fraction` is a share of the cue's length, not seconds: 0.25 starts a quarter of the way in.
    // `options` lives in the coroutine frame and so outlasts the awaited start.
    runtime::Task<> start_cue_play(std::size_t cue_index, double fraction) override {
        state::PlayOptions options;
        options.position = fraction;
        co_await state::start_cue_play(store_, cue_index, options);
    }

private:
    state::AppStore& store_;
};

}  // namespace

std::unique_ptr<state::TimecodeClocks> registry_timecode_clocks() { return std::make_unique<RegistryClocks>(); }

// Tasks that share this pointer keep the adapter alive, but not the AppStore it refers to.
std::shared_ptr<TriggerStore> store_trigger_store(state::AppStore& store) { return std::make_shared<StoreTrigger>(store); }

}  // namespace tolvane::engine::timecode
