#pragma once
// The desk behind the main window: the application store with its production services, the
// main window's event channel, the remote-control server and the engine objects that play,
// open devices, step the cue manager and measure levels. The main window's root builds one
// DeskEngine on its first render (the store and the server first, so the remote works from the
// first render on) and starts its tasks from its own hooks; the object lives as long as the root.
//
// Everything here is UI-thread state except what the comments say is shared: the event sender
// (any thread), the upload folder and the server's shared objects (the server's threads).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "api/update.hpp"
#include "engine/devices.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/export/export_jobs.hpp"
#include "engine/playback/cue_manager.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/playback/go.hpp"
#include "engine/playback/meters.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "engine/state/playback_adapter.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/executor.hpp"

namespace runtime {
class EngineExecutor;
}
namespace tolvane::engine::autosave {
class AutosaveFiles;
class AutosaveWriter;
}
namespace tolvane::engine::state {
class AnalysisRunner;
}
namespace tolvane::engine::exporting {
class StoreJobHost;
}
namespace tolvane::engine::playback::control {
class ControlConnections;
class ControlSender;
struct ControlEnvironment;
}

namespace tolvane::ui::windows::main {

// What the program makes before the window and lends the desk for its whole life. Members left
// empty get the production choice.
struct EngineHost {
    runtime::UiExecutor* executor = nullptr;    // the UI thread's: the window's tasks run there
    runtime::EngineExecutor* engine = nullptr;  // Asio threads: OSC input, Art-Net, connections
    runtime::BlockingPool* pool = nullptr;      // file opens and project loads
    // The audio hosts the device manager opens outputs on (none: the system's).
    std::optional<platform::audio::AudioHostList> audio_hosts;
    // The project named on the command line, opened once the recovery question is settled.
    std::optional<std::filesystem::path> startup_project;
    // Off in tests: no MIDI ports, no Art-Net sockets, no remote server thread.
    bool system_services = true;
};

// The meter views the level meters publish, kept in the store's `meter_views` (the views that
// show meters render from there).
class MeterViews final : public engine::playback::MeterStore {
public:
    explicit MeterViews(engine::state::AppStore& store) : store_(store) {}
    std::optional<std::string> device_name(const std::string& device_id) const override;
    const std::vector<engine::playback::MeterView>& meter_views() const override { return store_.peek().meter_views; }
    void write_meter_views(std::vector<engine::playback::MeterView> views) override;
    void push_notification(std::uint8_t level, std::string text) override;

private:
    engine::state::AppStore& store_;
};

class DeskEngine {
public:
    // Builds the store from the saved settings and a new project, starts the remote server and
    // wires every service the store's operations reach.
    explicit DeskEngine(EngineHost host);
    ~DeskEngine();
    DeskEngine(const DeskEngine&) = delete;
    DeskEngine& operator=(const DeskEngine&) = delete;

    engine::state::AppStore& store() noexcept { return *store_; }
    const EngineHost& host() const noexcept { return host_; }
    // A clone of the main window's event sender (any thread may use it).
    engine::MainWindowSender events() const { return sender_; }
    // The receiving end, once: the event loop takes it.
    std::optional<engine::MainWindowReceiver> take_event_receiver() { return std::exchange(receiver_, std::nullopt); }

    engine::playback::PlaybackManager& manager() noexcept { return manager_; }
    engine::state::ManagerPlayback& playback() noexcept { return *playback_; }
    engine::playback::PlaybackServices& playback_services() noexcept { return playback_services_; }
    engine::playback::DeviceManagerContext& device_context() noexcept { return device_context_; }
    engine::playback::CueManager& cue_manager() noexcept { return *cue_manager_; }
    engine::playback::OpenDeviceTable& meter_table() noexcept { return meter_table_; }
    MeterViews& meter_views() noexcept { return *meter_views_; }
    engine::playback::MeterControls& meter_controls() noexcept;
    engine::autosave::AutosaveFiles* autosave_files() noexcept { return autosave_files_.get(); }

    // The long-running tasks behind the window, each a future of the root.
    runtime::Task<void> run_cue_manager();
    runtime::Task<void> run_timecode_trigger();
    runtime::Task<void> run_link_service();
    runtime::Task<void> run_meters();
    runtime::Task<void> publish_waveforms();

    // What the window's effects and commands hand to the engine.
    std::function<bool(std::vector<engine::MidiDevice>)> midi_devices_apply();
    std::function<void(std::uint16_t, runtime::CancellationToken, runtime::CancellationToken, runtime::CancellationToken)>
    osc_input_start();
    engine::playback::control::ControlConnections& control_connections() noexcept { return *connections_; }
    // The audio-input timecode readers of the sources (blocking): the names of those given up on.
    std::function<std::vector<std::string>(std::vector<engine::TimecodeSource>)> timecode_input_check() const;
    runtime::Task<void> send_project(engine::SendProjectRequest request);
    // File > Export Project: the save dialog, then the export (one export or send at a time).
    runtime::Task<void> export_project();
    std::optional<engine::exporting::CancelledJob> cancel_export();
    // The running export or send, for the status bar (null before the services start).
    const engine::exporting::JobHost* jobs() const noexcept;
    // Downloads, checks and starts an offered release's installer.
    std::function<runtime::Task<void>(api::UpdateInfo)> install_offered(engine::state::AlertLens alert) const;

    // Art-Net timecode output and input on the engine threads, the event sender where MIDI input
    // and the audio link find it, and the MIDI threads (once per process).
    void start_engine_services();

private:
    // The timer of each control track of a playing cue, over control_sender_.
    engine::playback::TrackTimers::ControlTimers control_track_timers(runtime::UiExecutor& executor);

    EngineHost host_;
    engine::MainWindowSender sender_;
    std::optional<engine::MainWindowReceiver> receiver_;
    std::unique_ptr<engine::autosave::AutosaveFiles> autosave_files_;
    std::unique_ptr<engine::autosave::AutosaveWriter> autosave_writer_;
    std::unique_ptr<platform::FileDialog> file_dialog_;
    std::unique_ptr<engine::state::AppStore> store_;
    engine::playback::PlaybackManager& manager_;
    std::unique_ptr<engine::playback::PlaybackTaskThread> task_thread_;
    // Before the timers: a control track's timer sends through the sender until the timers go.
    std::shared_ptr<const engine::playback::control::ControlEnvironment> control_env_;
    std::unique_ptr<engine::playback::control::ControlSender> control_sender_;
    std::unique_ptr<engine::playback::TrackTimers> timers_;
    std::unique_ptr<engine::state::ManagerPlayback> playback_;
    engine::playback::PlaybackServices playback_services_;
    engine::playback::DeviceManagerContext device_context_;
    engine::playback::OpenDeviceTable meter_table_;
    std::unique_ptr<MeterViews> meter_views_;
    std::unique_ptr<engine::playback::ManagerPlays> plays_;
    std::unique_ptr<engine::playback::CueManager> cue_manager_;
    std::unique_ptr<engine::state::AnalysisRunner> analysis_;
    std::unique_ptr<engine::exporting::StoreJobHost> job_host_;
    std::unique_ptr<engine::playback::control::ControlConnections> connections_;
};

}  // namespace tolvane::ui::windows::main
