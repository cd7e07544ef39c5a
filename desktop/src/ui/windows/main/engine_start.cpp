/*
 * Builds the desk's object graph in one constructor and hands the window's long-running work out
 * as tasks and callables. The event channel comes first, then the store, whose services hold raw
 * pointers to objects the desk keeps owning. Later objects borrow from earlier ones, so both the
 * order of construction and the reverse order in which the members are destroyed matter.
 * Engine-side work reports back by sending events through copies of one sender. The playback
 * manager, timecode clocks, upload folder, remote logins and device-open registry belong to the
 * process and outlive a desk.
 */
#include "ui/windows/main/engine_start.hpp"

#include <atomic>
#include <mutex>

#include "core/log.hpp"
#include "engine/autosave/autosave.hpp"
#include "engine/export/store_job_host.hpp"
#include "engine/midi/midi_output.hpp"
#include "engine/playback/control/connections.hpp"
#include "engine/playback/control/dispatch.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/link/link_service.hpp"
#include "engine/playback/link_devices.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/timecode/ltc_input.hpp"
#include "engine/timecode/store_ports.hpp"
#include "engine/timecode/trigger.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/main/connections.hpp"
#include "ui/windows/main/network_midi.hpp"
#include "ui/windows/update_flow.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/events/main_window_post.hpp"
#include "engine/link/link_events.hpp"
#include "engine/midi/midi_hub.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/analysis_runner.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/snapshots.hpp"
#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/artnet_output.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/timecode_fps.hpp"
#include "engine/user_folders.hpp"
#include "runtime/engine.hpp"
#include "server/remote_publishing.hpp"
#include "server/remote_server.hpp"
#include "ui/windows/gtk_file_dialog.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {

namespace playback = engine::playback;

namespace {

// Forwards to the timecode engine's free function and holds no state, so one instance can serve
// both the playback adapter and the cue manager.
class SharedTimecodeStops final : public playback::TimecodeStops {
public:
    void stop_cue_timecode(const std::string& source, const std::string& cue_id) override {
        engine::timecode::stop_cue_timecode(source, cue_id);
    }
};

SharedTimecodeStops& shared_stops() {
    static SharedTimecodeStops stops;
    return stops;
}

// The DeZuVodo upload folder the server writes into; the store's setting follows it.
std::shared_ptr<server::UploadFolder> process_upload_folder() {
    static const auto folder = std::make_shared<server::UploadFolder>();
    return folder;
}

// The clients logged in to the remote server, kept over its restarts.
std::shared_ptr<server::RemoteLogins> process_remote_logins() {
    static const auto logins = std::make_shared<server::RemoteLogins>();
    return logins;
}

// One run of the remote server on the thread the store started for it.
state::RemoteServerRunner server_runner() {
    return [](state::RemoteServerShared parts) {
        // Without a snapshot or an event receiver there is nothing to serve from, so the run ends
        // before a context is built.
        if (!parts.snapshot || !parts.events) return;
        // The waveform subscription is made anew for each run, while the upload folder and the
        // logins are shared pointers, so a run co-owns the process's objects instead of starting
        // with empty ones.
        server::ServerContext context{std::move(*parts.snapshot),
                                      server::remote_waveform_channel().subscribe(),
                                      std::move(*parts.events),
                                      parts.password,
                                      parts.discovery,
                                      process_upload_folder(),
                                      parts.port,
                                      parts.stop,
                                      server::ServerHooks{},
                                      process_remote_logins()};
        server::run_remote_server_thread(std::move(context));
    };
}

// The store's first value: the saved settings and a new project, nothing else. Never inlined:
// g++ 12 reports a false "maybe uninitialized" in the record's temporary when it is.
[[gnu::noinline]] std::unique_ptr<state::AppStore> make_store(engine::settings::Settings settings,
                                                              state::Services services) {
    state::GlobalStore initial;
    // Copied out before the next line moves the settings away; the other way round, the port would
    // be read from a moved-from record.
    initial.remote_server_port = settings.server_port;
    initial.settings = std::move(settings);
    return std::make_unique<state::AppStore>(std::move(initial), std::move(services));
}

}  // namespace

// Searches the outputs before the inputs, over all hosts, and returns the first match, so an id
// found in both tables gets its output name. An unknown id gives nullopt and leaves the fallback
// to the caller.
std::optional<std::string> MeterViews::device_name(const std::string& device_id) const {
    // Pointers, because an initializer list of the tables themselves would copy both of them on
    // each lookup.
    for (const auto* table : {&store_.peek().output_devices, &store_.peek().input_devices}) {
        for (const auto& [host, devices] : *table) {
            for (const auto& device : devices) {
                if (device.id == device_id) return device.name;
            }
        }
    }
    return std::nullopt;
}

void MeterViews::write_meter_views(std::vector<engine::playback::MeterView> views) {
    // An unchanged list stops here, so the field is not updated and the views rendering from it
    // get no write to react to.
    if (views == store_.peek().meter_views) return;
    store_.field(&state::GlobalStore::meter_views, state::StoreField::meter_views)
        .update([&](std::vector<engine::playback::MeterView>& list) { list = std::move(views); });
}

// The number is cast as it comes, so the caller must pass the value of a NotificationLevel.
void MeterViews::push_notification(std::uint8_t level, std::string text) {
    state::push_notification(store_, static_cast<state::NotificationLevel>(level), std::move(text));
}

// A null `engine` or `pool` in the host leaves out what needs it: without a pool there is no
// playback task thread, and without both there is no control sender, hence no control track
// timers. `executor` is dereferenced without a test and must be set.
DeskEngine::DeskEngine(EngineHost host) : host_(std::move(host)), manager_(playback::playback_manager()) {
    // The event channel first: the server and every engine thread get a clone of its sender.
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    sender_ = std::move(tx);
    receiver_ = std::move(rx);

    auto loaded = engine::settings::load_settings();
    // What the file held, so that a save keeps what is edited in it while the desk runs.
    if (const auto path = engine::settings::settings_path(); path && loaded.base) {
        // The base is set only when the settings path is known and the load produced contents to
        // compare with.
        engine::settings::settings_writer().set_base(*path, *loaded.base);
    }
    autosave_files_ = std::make_unique<engine::autosave::AutosaveFiles>([] { return engine::config_dir_path(); });
    // The writer is built over the files object, which the class declares first so that it is
    // destroyed last. Its notices travel as events because the store they end up in does not exist
    // yet at this point.
    autosave_writer_ = std::make_unique<engine::autosave::AutosaveWriter>(
        *autosave_files_, [events = sender_](state::NotificationLevel level, std::string text) mutable {
            events.send(engine::NoticeEvent{static_cast<std::uint8_t>(level), std::move(text)});
        });
    // A settings change that cannot be written is told as the autosave's trouble is.
    engine::settings::settings_writer().set_notice([events = sender_](engine::settings::SaveNoticeLevel level,
                                                                      std::string text) mutable {
        using Level = engine::settings::SaveNoticeLevel;
        // The settings writer has its own level type, so the levels are matched by name before
        // they become the number a NoticeEvent carries. Whatever is neither Error nor Warning is
        // shown as Info.
        const auto shown = level == Level::Error     ? state::NotificationLevel::Error
                           : level == Level::Warning ? state::NotificationLevel::Warning
                                                     : state::NotificationLevel::Info;
        events.send(engine::NoticeEvent{static_cast<std::uint8_t>(shown), std::move(text)});
    });
    // Stays null without system services, and the store's `file_dialog` service is then null as
    // well.
    if (host_.system_services) file_dialog_ = make_gtk_file_dialog();

    state::Services services = state::default_services();
    // A raw pointer, as for the file dialog below: the desk owns both, and both are declared
    // before `store_`, so the store is destroyed while they still exist.
    services.autosave = autosave_writer_.get();
    // Static, because the store receives a bare pointer that must stay valid after this
    // constructor returns.
    static const auto clocks = engine::timecode::registry_timecode_clocks();
    services.timecode = clocks.get();
    services.file_dialog = file_dialog_.get();
    services.load_project = &engine::project::load_project_job;
    services.set_upload_folder = [](const std::filesystem::path& folder) { process_upload_folder()->set(folder); };
    // Only the settings are moved out of `loaded`; the notices below still read its other members.
    store_ = make_store(std::move(loaded.settings), std::move(services));
    // The built-in empty show counts as saved: otherwise a recovery question left open for a
    // second autosaves it, and closing the desk asks to save a show nobody touched.
    state::mark_project_saved(*store_);
    if (loaded.damaged()) {
        // Opening the start-up show puts it into the recent list: that must not write the
        // defaults of what could not be read over the file the user still has.
        store_->hold_settings_file();
        state::push_notification(*store_, state::NotificationLevel::Warning, engine::settings::damaged_settings_notice(loaded));
    }
    // This comes before the server's start, so the remote is already held off when that start is
    // decided. The hold is tried only for an unread password, and the notice is posted only if it
    // answers true.
    if (loaded.password_unread() && state::keep_remote_off_until_password(*store_)) {
        state::push_notification(*store_, state::NotificationLevel::Warning,
                                 "The remote password could not be read, so the web remote is off until a password is "
                                 "set again in Settings > Remote");
    }
    if (!loaded.limited.empty()) {
        state::push_notification(*store_, state::NotificationLevel::Warning,
                                 engine::settings::limited_settings_notice(loaded.limited));
    }

    // The server runs from here on, whatever the rest of the window does.
    state::start_initial_remote_server(*store_, host_.system_services ? server_runner() : state::RemoteServerRunner{},
                                       sender_);

    runtime::UiExecutor& executor = *host_.executor;
    if (host_.pool != nullptr) {
        // The manager gets a raw pointer to this thread object, which the desk owns; the
        // destructor has to take it back.
        task_thread_ = std::make_unique<playback::PlaybackTaskThread>(runtime::SteadyClock::instance(), *host_.pool);
        manager_.tasks = task_thread_.get();
    }
    if (host_.engine != nullptr && host_.pool != nullptr) {
        // Static, since the environment keeps only its address and is shared with the sender and
        // the connections.
        static engine::midi::MidiEngineControlOutput midi_output;
        auto env = std::make_shared<engine::playback::control::ControlEnvironment>();
        env->executor = host_.engine->executor();
        env->resolver = engine::playback::control::make_system_resolver(*host_.pool);
        env->midi = &midi_output;
        // From here on the environment is reached through a pointer to const, so its fields must
        // all be filled in before this line.
        control_env_ = env;
        control_sender_ = engine::playback::control::make_engine_control_sender(control_env_);
    }
    // A playing cue's control tracks send their commands through the engine's control sender, each
    // at its moment, to the device as the project names it when the cue starts.
    playback::TrackTimers::ControlTimers control_timers;
    // Left empty without a sender, because the timers that control_track_timers() makes
    // dereference `control_sender_`.
    if (control_sender_) control_timers = control_track_timers(executor);
    timers_ = std::make_unique<playback::TrackTimers>(executor, sender_, std::move(control_timers));
    playback_ = std::make_unique<state::ManagerPlayback>(*store_, manager_,
                                                         state::ManagerWiring{&shared_stops(), timers_.get(), sender_});
    // Filled in only now: the playback adapter is built over the store, so it could not be among
    // the services the store was created with.
    store_->services().playback = playback_.get();
    // Edits of a playing track's envelope and volume reach its live state without a restart.
    store_->services().set_live_track_envelope = [store = store_.get()](const std::string& id,
                                                                        const std::vector<engine::EnvelopePoint>& points) {
        // The live playback is looked up on each call, so an edit reaches what is playing at that
        // moment, not what was there when the desk was built.
        playback::set_live_track_envelope(store->peek().live_playback, id, points);
    };
    store_->services().set_live_track_volume = [store = store_.get()](const std::string& id, double volume) {
        playback::set_live_track_volume(store->peek().live_playback, id, volume);
    };
    store_->services().main_window_events = sender_;
    playback_services_ = playback_->services();

    // The output-device loop borrows this context by reference, which is why it is a member and
    // not a local of the constructor.
    device_context_.manager = &manager_;
    device_context_.services = playback_services_;
    // The context stores only a pointer to the registry, so the registry needs a lifetime beyond
    // this constructor.
    static playback::DeviceOpenRegistry registry;
    device_context_.opening.registry = &registry;
    // The system's audio hosts are asked for only when the host brought no list of its own.
    device_context_.opening.opener = playback::host_device_opener(
        playback::AudioEnvironment{host_.audio_hosts ? *host_.audio_hosts : platform::audio::system_audio_hosts()});
    // run_meters() reads this same table, which is how the device manager and the level meters
    // share the open devices.
    device_context_.meter_table = &meter_table_;
    // Outputs on host "Orrin Link" open as link sessions with the peers the link service finds.
    if (host_.system_services) playback::attach_link_devices(device_context_);

    meter_views_ = std::make_unique<MeterViews>(*store_);
    plays_ = std::make_unique<playback::ManagerPlays>(manager_, playback_services_);
    playback::CueManagerParts parts;
    parts.store = store_.get();
    parts.plays = plays_.get();
    parts.timecode = &shared_stops();
    parts.time = server::desk_time();
    // The result of publishing is discarded, so the cue manager is not told whether a snapshot
    // went out.
    parts.publish_snapshot = [](state::AppStore& store) { (void)server::publish_remote_snapshot(store, server::desk_time()); };
    cue_manager_ = std::make_unique<playback::CueManager>(executor, std::move(parts));

    job_host_ = std::make_unique<engine::exporting::StoreJobHost>(*store_);
    // `control_env_` may be null here; the connections object is made all the same, so
    // control_connections() has something to return.
    connections_ = std::make_unique<engine::playback::control::ControlConnections>(control_env_, sender_);

    analysis_ = std::make_unique<state::AnalysisRunner>(*store_, executor, state::cached_analysis_work());
    // The service captures the runner's raw pointer and may therefore be called only while this
    // desk lives.
    store_->services().start_analysis = [runner = analysis_.get()](const state::TrackAnalysisStart& request) {
        runner->start(request);
    };
}

// Returns a factory that makes one timer per call. The closure keeps `this` and the executor by
// reference, so both must outlive the TrackTimers that hold it.
engine::playback::TrackTimers::ControlTimers DeskEngine::control_track_timers(runtime::UiExecutor& executor) {
    namespace control = engine::playback::control;
    return [this, &executor](const std::string&, const engine::Track& track,
                             core::Duration delay) -> engine::playback::TimerTask {
        const engine::ControlTrack* track_control = track.control();
        // A track without a control part gets a null timer and no task is spawned.
        if (track_control == nullptr) return nullptr;
        auto kind = control::control_device_kind(store_->peek().project.control_devices, track_control->device);
        // The delay is turned into a fixed moment before the task is spawned. With a clock at 10 s
        // and a delay of 2 s, `due` is 12 s, even if the task first runs a little late.
        const runtime::TimePoint due = executor.clock().now() + delay.to_chrono();
        return std::make_shared<runtime::JoinHandle<void>>(executor.spawn(control::control_track_timer(
            *control_sender_, track_control->device, std::move(kind), track_control->command, due)));
    };
}

// The body runs before any member is destroyed, so the two process-wide objects let go of this
// desk while what they refer to still exists: the notice closure with its sender in the settings
// writer, and the manager's pointer to `task_thread_`.
DeskEngine::~DeskEngine() {
    engine::settings::settings_writer().set_notice({});
    // The manager is the process's: what this desk opened goes with it.
    manager_.tasks = nullptr;
}

// run_meters() goes through this method too, so the window and the measuring loop act on the same
// controls.
engine::playback::MeterControls& DeskEngine::meter_controls() noexcept { return playback::meter_controls(); }

// The coroutine reaches its members through `this`, so the desk must outlive the task; the same
// holds for the other tasks started from this object.
runtime::Task<void> DeskEngine::run_cue_manager() { co_await cue_manager_->run(); }

runtime::Task<void> DeskEngine::run_timecode_trigger() {
    co_await engine::timecode::timecode_trigger_loop(engine::timecode::store_trigger_store(*store_));
}

runtime::Task<void> DeskEngine::run_link_service() {
    // Without system services or engine threads the task completes at once, so the window can
    // start it without asking first.
    if (!host_.system_services || host_.engine == nullptr) co_return;
    co_await engine::link::run_link_service(*store_, sender_, *host_.engine);
}

std::function<bool(std::vector<engine::MidiDevice>)> DeskEngine::midi_devices_apply() {
    // The replacement opens no ports and answers true for each list it is given.
    if (!host_.system_services || host_.engine == nullptr) return [](std::vector<engine::MidiDevice>) { return true; };
    return engine_midi_devices_apply(*host_.engine);
}

std::function<void(std::uint16_t, runtime::CancellationToken, runtime::CancellationToken, runtime::CancellationToken)>
DeskEngine::osc_input_start() {
    // An empty function, unlike the callable replacement for MIDI: the caller must test it, as
    // calling an empty std::function throws. `system_services` plays no part here.
    if (host_.engine == nullptr) return {};
    return engine_osc_input_start(*host_.engine, sender_);
}

// Neither lambda captures anything, so the check can run on a blocking thread without touching the
// desk. Without system services it answers an empty list, meaning no input was given up on.
std::function<std::vector<std::string>(std::vector<engine::TimecodeSource>)> DeskEngine::timecode_input_check() const {
    if (!host_.system_services) return [](std::vector<engine::TimecodeSource>) { return std::vector<std::string>{}; };
    return [](std::vector<engine::TimecodeSource> sources) { return engine::timecode::sync_ltc_inputs(std::move(sources)); };
}

// Fills the job's own record field by field, as send_project_through() in the event loop does; a
// change to one mapping belongs in the other as well.
runtime::Task<void> DeskEngine::send_project(engine::SendProjectRequest request) {
    engine::exporting::SendRequest send;
    send.desk_name = std::move(request.name);
    send.address = {std::move(request.ip), request.port};
    send.password = std::move(request.password);
    co_await engine::exporting::start_project_send(*job_host_, std::move(send));
}

runtime::Task<void> DeskEngine::export_project() { co_await engine::exporting::start_project_export(*job_host_); }

// Sends and exports share `job_host_`, so this one call covers either kind of job.
std::optional<engine::exporting::CancelledJob> DeskEngine::cancel_export() {
    return engine::exporting::cancel_export(*job_host_);
}

const engine::exporting::JobHost* DeskEngine::jobs() const noexcept { return job_host_.get(); }

std::function<runtime::Task<void>(api::UpdateInfo)> DeskEngine::install_offered(state::AlertLens alert) const {
    // Captures the alert lens but not `this`, so the function can be kept without tying it to the
    // desk.
    return [alert](api::UpdateInfo info) {
        return windows::install_update(alert, std::move(info), api::InstallContext{}, api::update_client_config());
    };
}

runtime::Task<void> DeskEngine::run_meters() {
    // The name lookup is a temporary of the awaited expression and so lives in this coroutine's
    // frame while the meters run. A device missing from both tables is shown by its id.
    co_await playback::run_level_meters(meter_table_, *meter_views_, meter_controls(), [this](const std::string& id) {
        return meter_views_->device_name(id).value_or(id);
    });
}

runtime::Task<void> DeskEngine::publish_waveforms() {
    // Each server run subscribes to this same channel in server_runner(), so a restarted server is
    // fed by the publisher already running.
    co_await server::publish_cue_waveforms(*store_, server::remote_waveform_channel());
}

void DeskEngine::start_engine_services() {
    // Art-Net needs the engine threads and the pool as well as system services. The senders below
    // are set in every case.
    if (host_.system_services && host_.engine != nullptr && host_.pool != nullptr) {
        engine::timecode::spawn_artnet_output(*host_.engine, *host_.pool, {});
        engine::timecode::spawn_artnet_input(*host_.engine, *host_.pool, {});
    }
    // MIDI input, network MIDI status and the audio link reach the event loop through these.
    engine::set_main_window_sender(sender_);
    (void)engine::link::set_link_event_sender(sender_);
    // Started last, so that the first event from a MIDI thread already finds the sender set above.
    if (host_.system_services) (void)engine::midi::start_midi_threads();
}

}  // namespace tolvane::ui::windows::main
