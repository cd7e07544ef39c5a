/*
 * Turns the peaks of the open devices into smoothed meter values and clip notices.
 * `run_level_meters` loops without end, and each round `meter_tick` collects the peaks, finds a
 * label per device, runs the ballistics and writes to the store. One `MeterBallistics` lives as
 * long as the loop and carries levels, holds, clip latches, cached labels and notice times from
 * tick to tick. Within a tick, `MeterBallistics::tick` comes before `clip_notices`, because it
 * produces the clip events the notices are made from.
 */
#include "engine/playback/meters.hpp"

#include <algorithm>
#include <cmath>

#include "engine/blocking_jobs.hpp"
#include "runtime/executor.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

namespace {

// `tick` maps dB to the 0..1 scale with a literal 60, and `ChannelMeter::peak_db` defaults to -60,
// so all three must change together.
constexpr float floor_db = -60.0f;
// In units of the 0..1 scale; over 60 dB this is 48 dB per second.
constexpr float fall_per_second = 0.8f;
constexpr runtime::Duration hold_time = std::chrono::milliseconds(1500);
constexpr runtime::Duration clip_notice_spacing = std::chrono::seconds(30);

float peak_to_db(float peak) {
    if (peak <= 0.0f) return floor_db;  // a NaN fails this test and is measured (as silence)
    // With the NaN as its first argument `std::max` returns the NaN, so the floor is applied by
    // the test below. A peak of 0.5 gives about -6 dB.
    const double db = std::max(20.0 * std::log10(static_cast<double>(peak)), static_cast<double>(floor_db));
    return std::isnan(db) ? floor_db : static_cast<float>(db);
}

// Owns copies of the function and the id, so the job on the blocking pool refers to nothing in the
// waiting coroutine.
struct LookupJob {
    DeviceNameLookup lookup;
    std::string device_id;
    std::string operator()() const { return lookup(device_id); }
};

LookupJob lookup_job(const DeviceNameLookup& lookup, const std::string& id) { return {lookup, id}; }

}  // namespace

MeterControls& meter_controls() {
    static MeterControls controls;
    return controls;
}

// `labels` is indexed in step with `devices` and needs an entry for each; `clips` is appended to,
// not cleared.
std::vector<MeterView> MeterBallistics::tick(const std::vector<DevicePeaks>& devices, const std::vector<std::string>& labels,
                                             runtime::TimePoint now, bool clip_reset, std::vector<ClipEvent>& clips) {
    // A device that closed is forgotten in all three maps, so on reopening it starts at the floor
    // with no clip latched, its label is looked up afresh and its first clip is announced at once.
    std::erase_if(devices_, [&](const auto& e) {
        return std::none_of(devices.begin(), devices.end(), [&](const DevicePeaks& d) { return d.device_id == e.first; });
    });
    std::erase_if(label_cache_, [&](const auto& e) {
        return std::none_of(devices.begin(), devices.end(), [&](const DevicePeaks& d) { return d.device_id == e.first; });
    });
    std::erase_if(last_clip_notice_, [&](const auto& e) {
        return std::none_of(devices.begin(), devices.end(), [&](const DevicePeaks& d) { return d.device_id == e.first; });
    });
    // Done before the new peaks are read, so a channel still clipping in this tick latches again.
    if (clip_reset) {
        for (auto& [id, d] : devices_) {
            std::fill(d.clip.begin(), d.clip.end(), false);
            std::fill(d.peak_db.begin(), d.peak_db.end(), floor_db);
        }
    }
    // A clock that stands still or steps back counts as no time passed, so levels never rise
    // through a negative decay.
    const runtime::Duration elapsed = now > previous_ ? now - previous_ : runtime::Duration{};
    previous_ = now;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    // The fall for this tick: 50 ms gives 0.04, so a full meter empties in about 25 ticks; 500 ms
    // gives 0.4.
    const float decay = static_cast<float>((static_cast<double>(secs.count()) +
                                            static_cast<double>((elapsed - secs).count()) / 1e9) *
                                           fall_per_second);

    std::vector<MeterView> views;
    views.reserve(devices.size());
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const auto& peaks = devices[d].peaks;
        const std::size_t n = peaks.size();
        Device& state = devices_[devices[d].device_id];
        // Channels added since the last tick start at rest, those that remain keep their state.
        state.clip.resize(n, false);
        state.level.resize(n, 0.0f);
        state.hold.resize(n, Hold{0.0f, now});
        state.peak_db.resize(n, floor_db);
        MeterView view{devices[d].device_id, labels[d], {}};
        view.channels.reserve(n);
        std::size_t first_clip = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float p = peaks[i];
            if (p > 1.0f) {
                state.clip[i] = true;
                // Numbered from 1 so that 0 can mean "none". If indexes 2 and 4 clip, the device
                // reports one event, for channel 3.
                if (first_clip == 0) first_clip = i + 1;
            }
            const float db = peak_to_db(p);
            state.peak_db[i] = std::max(state.peak_db[i], db);
            // -12 dB becomes 0.8, and anything above 0 dB stays at 1, while `peak_db` keeps the
            // real excess: a peak of 2.0 is stored as about +6 dB.
            const float norm = std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
            const float fallen = state.level[i] - decay;
            state.level[i] = std::isnan(fallen) ? norm : std::max(norm, fallen);
            Hold& hold = state.hold[i];
            // An equal peak also restarts the hold. Once the hold time has passed, the value falls
            // by `decay` each tick, since `set_at` stays put until a level reaches it again.
            if (norm >= hold.value) {
                hold = {norm, now};
            } else if (now > hold.set_at + hold_time) {
                hold.value = std::max(hold.value - decay, 0.0f);
            }
            view.channels.push_back({state.level[i], hold.value, static_cast<bool>(state.clip[i]), state.peak_db[i]});
        }
        if (first_clip != 0) clips.push_back({devices[d].device_id, labels[d], first_clip});
        views.push_back(std::move(view));
    }
    return views;
}

std::vector<std::string> MeterBallistics::clip_notices(const std::vector<ClipEvent>& clips, runtime::TimePoint now) {
    std::vector<std::string> notices;
    for (const ClipEvent& clip : clips) {
        if (const auto last = last_clip_notice_.find(clip.device_id); last != last_clip_notice_.end()) {
            const auto since = now > last->second ? now - last->second : runtime::Duration{};
            // A suppressed clip leaves the stored time alone, so steady clipping is announced
            // again once more than 30 s have passed instead of being put off forever.
            if (since <= clip_notice_spacing) continue;
        }
        last_clip_notice_[clip.device_id] = now;
        notices.push_back("Output clipping on " + clip.label + " channel " + std::to_string(clip.channel));
    }
    return notices;
}

runtime::Task<void> meter_tick(OpenDeviceTable& table, MeterStore& store, MeterControls& controls,
                               MeterBallistics& ballistics, const DeviceNameLookup& lookup) {
    std::vector<DevicePeaks> devices;
    // Peaks are copied out here because `visit` holds the table's mutex, which must not stay
    // locked across the `co_await` below.
    table.visit([&](const std::string& id, PeakMeters& meters) {
        DevicePeaks device{id, std::vector<float>(meters.size())};
        for (std::size_t i = 0; i < meters.size(); ++i) device.peaks[i] = meters.take(i);
        devices.push_back(std::move(device));
    });  // the table is ordered by id
    // Reads and clears in one step, so a reset requested during this tick is kept for the next.
    const bool reset = controls.clip_reset.exchange(false);
    const runtime::TimePoint now = runtime::UiExecutor::current().clock().now();

    std::vector<std::string> labels;
    labels.reserve(devices.size());
    for (const DevicePeaks& device : devices) {
        const std::string& id = device.device_id;
        // The store's name comes first and is not cached, so a changed name shows at the next
        // tick.
        if (auto name = store.device_name(id)) {
            labels.push_back(std::move(*name));
        } else if (id.starts_with("asio:")) {
            labels.push_back(id.substr(5));
        } else if (const auto cached = ballistics.label_cache().find(id); cached != ballistics.label_cache().end()) {
            labels.push_back(cached->second);
        } else {
            std::string label = id;  // a lookup that fails leaves the id
            if (lookup) {
                std::optional<std::string> answer = co_await run_blocking(lookup_job(lookup, id));
                if (answer) label = std::move(*answer);
            }
            // The id left by a failed lookup is cached too, so the audio system is not asked again
            // on every tick while the device stays open.
            ballistics.label_cache()[id] = label;
            labels.push_back(ballistics.label_cache()[id]);
        }
    }
    std::vector<ClipEvent> clips;
    auto views = ballistics.tick(devices, labels, now, reset, clips);
    for (auto& text : ballistics.clip_notices(clips, now)) store.push_notification(1, std::move(text));
    if (!(views == store.meter_views())) store.write_meter_views(std::move(views));
}

// `lookup` is taken by value and lives in the coroutine; the three references must outlive the
// task.
runtime::Task<void> run_level_meters(OpenDeviceTable& table, MeterStore& store, MeterControls& controls,
                                     DeviceNameLookup lookup) {
    MeterBallistics ballistics;
    // Without this the first tick would measure its elapsed time from the clock's epoch.
    ballistics.start(runtime::UiExecutor::current().clock().now());
    for (;;) {
        // The count is read once per round, so a view that appears during a 500 ms wait gets the
        // faster pace early only if it also notifies `wake`.
        const auto wait = controls.viewer_count.load() != 0 ? std::chrono::milliseconds(50) : std::chrono::milliseconds(500);
        co_await runtime::select(controls.wake.wait(), runtime::sleep(wait));
        co_await meter_tick(table, store, controls, ballistics, lookup);
    }
}

}  // namespace tolvane::engine::playback
