#pragma once
// Level meters: the raw per-channel peaks that each open device's callback publishes become
// meter values for the views: dB with a -60 dBFS floor on a 0..1 scale, instant rise, a fall of
// 0.8 of the scale per second, a 1.5 s peak hold, a clip latch (a peak above 1.0) and the highest
// peak, per device, with a display label; a clipping output is announced at most every 30 s per
// device. The task ticks every 50 ms while a view shows meters, else every 500 ms, or at once on
// `meter_wake`, and publishes only when something changed.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/playback/mixer_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/notify.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

struct ChannelMeter {
    float level = 0.0f;
    float hold = 0.0f;
    bool clip = false;
    float peak_db = -60.0f;
    friend bool operator==(const ChannelMeter&, const ChannelMeter&) = default;
};

struct MeterView {
    std::string device_id;
    std::string label;
    std::vector<ChannelMeter> channels;
    friend bool operator==(const MeterView&, const MeterView&) = default;
};

// The open devices' meter stores, keyed "host:device_id"; changed where multiplexes come and go.
class OpenDeviceTable {
public:
    void set(std::map<std::string, std::shared_ptr<PeakMeters>> devices) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }
    template <class F>
    void visit(F f) {
        std::lock_guard lock(mutex_);
        for (auto& [id, meters] : devices_) f(id, *meters);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<PeakMeters>> devices_;
};

// What the views share with the task.
struct MeterControls {
    std::atomic<std::size_t> viewer_count{0};
    std::atomic<bool> clip_reset{false};
    runtime::Notify wake;
};
MeterControls& meter_controls();

struct DevicePeaks {
    std::string device_id;
    std::vector<float> peaks;
};

struct ClipEvent {
    std::string device_id;
    std::string label;
    std::size_t channel = 0;  // from 1
};

// The ballistics of every device between ticks.
class MeterBallistics {
public:
    // One tick: devices sorted by id, labels in the same order.
    std::vector<MeterView> tick(const std::vector<DevicePeaks>& devices, const std::vector<std::string>& labels,
                                runtime::TimePoint now, bool clip_reset, std::vector<ClipEvent>& clips);
    // The clip notices due now (at most one per device every 30 s).
    std::vector<std::string> clip_notices(const std::vector<ClipEvent>& clips, runtime::TimePoint now);
    void start(runtime::TimePoint now) { previous_ = now; }
    std::map<std::string, std::string>& label_cache() { return label_cache_; }

private:
    struct Hold {
        float value = 0.0f;
        runtime::TimePoint set_at{};
    };
    struct Device {
        std::vector<bool> clip;
        std::vector<float> level;
        std::vector<Hold> hold;
        std::vector<float> peak_db;
    };
    std::map<std::string, Device, std::less<>> devices_;
    std::map<std::string, std::string> label_cache_;
    std::map<std::string, runtime::TimePoint, std::less<>> last_clip_notice_;
    runtime::TimePoint previous_{};
};

// Where the task reads labels and writes its results.
class MeterStore {
public:
    virtual ~MeterStore() = default;
    // The display name the device tables give for an id, if any.
    virtual std::optional<std::string> device_name(const std::string& device_id) const = 0;
    virtual const std::vector<MeterView>& meter_views() const = 0;
    virtual void write_meter_views(std::vector<MeterView> views) = 0;
    virtual void push_notification(std::uint8_t level, std::string text) = 0;
};

// Asks the audio system for a device's name (blocking; runs on the blocking pool).
using DeviceNameLookup = std::function<std::string(const std::string& device_id)>;

runtime::Task<void> run_level_meters(OpenDeviceTable& table, MeterStore& store, MeterControls& controls,
                                     DeviceNameLookup lookup);

// One tick's work after the wait (exposed for the benchmark and tests).
runtime::Task<void> meter_tick(OpenDeviceTable& table, MeterStore& store, MeterControls& controls,
                               MeterBallistics& ballistics, const DeviceNameLookup& lookup);

}  // namespace tolvane::engine::playback
