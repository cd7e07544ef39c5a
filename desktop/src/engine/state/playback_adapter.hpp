#pragma once
// The playback manager behind the store's PlaybackPort. Two halves:
//
//   StorePlaybackView  the application store as the playback manager reads and writes it (the
//                      project's cues, outputs and tags, the settings, the live playback table,
//                      notifications, the after-play reorder, the device table and the device
//                      manager's reports), every write a notifying store write
//   ManagerPlayback    the port: play, stop, stop-all and a track's stop handed to the manager with that view,
//                      and the manager's lock as the store's playback lock
//
// UI thread only, like the store. Both outlive every task that plays or stops through them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/playback_port.hpp"

namespace tolvane::engine::state {

class StorePlaybackView final : public playback::PlaybackStore {
public:
    explicit StorePlaybackView(AppStore& store) : store_(store) {}

    const std::vector<Cue>& cues() const override;
    const std::vector<Output>& outputs() const override;
    const settings::Settings& settings() const override;
    bool tag_active(const std::string& id) const override;
    const playback::LivePlayback& live_playback() const override;
    void write_live_playback(const std::function<void(playback::LivePlayback&)>& change) override;
    void push_notification(std::uint8_t level, std::string text) override;
    void reorder_after_play(const std::string& cue_id, const playback::LiveCue& entry) override;

    std::vector<playback::PresentDevice> present_output_devices() const override;
    playback::OutputStatus output_status(const std::string& output_id) const override;
    void write_output_status(const std::string& output_id, const playback::OutputStatus& status) override;
    playback::TrackFlags track_flags(const std::string& cue_id, const std::string& track_id) const override;
    void write_track_flags(std::vector<playback::TrackFlagsWrite> changes) override;

    // Wall clock in milliseconds since 1970, from the store's services.
    std::int64_t wall_ms() const;

private:
    AppStore& store_;
};

// What the manager reaches besides the store; null members have nothing to stop or start.
struct ManagerWiring {
    playback::TimecodeStops* timecode = nullptr;
    playback::TimerStarter* timers = nullptr;
    std::optional<MainWindowSender> events;
};

class ManagerPlayback final : public PlaybackPort {
public:
    ManagerPlayback(AppStore& store, playback::PlaybackManager& manager, ManagerWiring wiring = {});

    runtime::Task<void> schedule_cue_playback(AppStore& store, PlayRequest request) override;
    runtime::Task<void> stop_cue(AppStore& store, StopRequest request) override;
    runtime::Task<void> stop_all_cues(AppStore& store, StopAllRequest request) override;
    runtime::Task<void> stop_track(AppStore& store, TrackStopRequest request) override;
    runtime::Mutex& playback_lock() override { return manager_.mutex; }

    // What play and stop are handed (the device manager takes the same).
    playback::PlaybackServices services();
    StorePlaybackView& view() noexcept { return view_; }

private:
    StorePlaybackView view_;
    playback::PlaybackManager& manager_;
    ManagerWiring wiring_;
};

}  // namespace tolvane::engine::state
