#pragma once
// GlobalStore: the one record of application state that every window renders from and every
// command changes (the open show, its file and saved text, the selection, the settings, device
// tables, notifications, window handles). One per process, built by the main window, held in a
// reactive::Store and touched only on the UI thread; engine threads, the remote server and
// blocking jobs never hold it, they send messages or return results to a UI task.
//
// AppStore bundles the store with what its operations need besides the record: the services
// (ports to the playback manager, dialogs, autosave, timecode, analysis, ...) and the counters
// that number opens, saves and project replacements. Operations take an AppStore&; it outlives
// every task that uses it.
//
// Paths: each field's step is its position in the table below (StoreField), so a reader of a
// field is told about writes to that field, to anything inside it and to the whole record.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/playback/live_playback.hpp"
#include "engine/playback/meters.hpp"
#include "engine/playback/playback_services.hpp"
#include "engine/project/project.hpp"
#include "engine/settings/settings.hpp"
#include "engine/state/remote_server.hpp"
#include "engine/state/save_generations.hpp"
#include "engine/state/services.hpp"
#include "engine/state/store_types.hpp"
#include "reactive/store.hpp"
#include "runtime/clock.hpp"

namespace tolvane::engine::state {

// Path steps of the record's fields.
enum class StoreField : std::uint32_t {
    project = 0, project_path = 1, saved_text = 2, unsaved_changes = 3, main_window_focused = 4,
    selected_index = 5, multi_selection = 6, active_group = 7, pad_view_index = 8,
    scroll_after_text_fit = 9, settings_window = 10, cue_text_editor_window = 11, import_window = 12,
    cue_text_window = 13, batch_edit_window = 14, multitrack_window = 15, dezuvodo_waiting = 16,
    eq_window = 17, meters_window = 18, send_window = 19, clock_window = 20, main_window_context = 21,
    edit_cue_window = 22, settings = 23, analysis_count = 24, output_devices = 25, input_devices = 26,
    last_cue_action = 28, live_playback = 29, clipboard = 30, remote_server_port = 34,
    remote_server_running = 35, remote = 36, discovery = 41, notifications = 42, device_status = 43,
    go_select_seq = 44, pending_multitrack_files = 45, meter_views = 46,
    link_peers = 70,
};
// Path steps inside Project and Settings that operations select.
inline constexpr std::uint32_t project_cues_step = 3;
inline constexpr std::uint32_t project_outputs_step = 4;
inline constexpr std::uint32_t project_control_devices_step = 5;
inline constexpr std::uint32_t project_timecodes_step = 6;
inline constexpr std::uint32_t project_mididevices_step = 7;
inline constexpr std::uint32_t project_tags_step = 8;
inline constexpr std::uint32_t project_groups_step = 9;
inline constexpr std::uint32_t settings_key_step_offset = 2;
// Path step of a cue's track list inside the Cue.
inline constexpr std::uint32_t cue_tracks_step = 25;

// What the device manager reports of the outputs and the tracks (never written to the project
// file): the outputs panel, the rows and the status bar read it.
struct PlaybackDeviceStatus {
    std::map<std::string, playback::OutputStatus, std::less<>> outputs;  // output id ->
    playback::TrackFlagTable tracks;  // (cue id, track id) ->
    friend bool operator==(const PlaybackDeviceStatus&, const PlaybackDeviceStatus&) = default;
};

struct GlobalStore {
    project::Project project = fresh_project();
    std::filesystem::path project_path;  // empty: never saved
    std::string saved_text;              // project text at the last new, open or save
    bool unsaved_changes = false;
    bool main_window_focused = true;
    std::uint64_t selected_index = 0;
    std::vector<std::uint64_t> multi_selection;
    std::string active_group;  // empty: all cues
    std::uint64_t pad_view_index = 0;
    bool scroll_after_text_fit = false;
    WindowHandle settings_window;
    WindowHandle cue_text_editor_window;
    WindowHandle import_window;
    WindowHandle cue_text_window;
    WindowHandle batch_edit_window;
    WindowHandle multitrack_window;
    std::vector<std::filesystem::path> dezuvodo_waiting;
    WindowHandle eq_window;
    WindowHandle meters_window;
    WindowHandle send_window;
    WindowHandle clock_window;
    WindowHandle main_window_context;
    WindowHandle edit_cue_window;
    settings::Settings settings;
    std::uint64_t analysis_count = 0;
    DeviceTable output_devices;
    DeviceTable input_devices;
    std::optional<runtime::TimePoint> last_cue_action;  // the last accepted play or stop
    playback::LivePlayback live_playback;
    ClipboardStore clipboard;
    std::uint16_t remote_server_port = 0;
    bool remote_server_running = false;
    RemoteServerState remote;
    std::shared_ptr<DiscoveryState> discovery = std::make_shared<DiscoveryState>();
    std::vector<Notification> notifications;  // oldest first, at most 200
    PlaybackDeviceStatus device_status;
    std::uint64_t go_select_seq = 0;  // advanced when a go track selects a cue (remote screens follow)
    // Files that arrived by DeZuVodo for multitrack cues, one list per upload, oldest first: they
    // wait for the Add Multitrack Cue window, where the operator picks their outputs.
    std::vector<std::vector<std::filesystem::path>> pending_multitrack_files;
    std::vector<LinkPeerEntry> link_peers;  // present audio-link peers, by name then id (the link service's)
    // The open devices' meters as the level meters last published them, sorted by device id;
    // written on the UI thread only when they changed.
    std::vector<playback::MeterView> meter_views;

    // The show before anything is opened: "New Project", nothing in it.
    static project::Project fresh_project();
};

// Process-wide counters beside the record (atomic: blocking jobs and other tasks read them).
struct StoreCounters {
    std::atomic<std::uint64_t> open_sequence{0};    // numbers opens; the newest wins
    std::atomic<std::uint64_t> project_epoch{0};    // bumped when the project is replaced
    std::atomic<std::uint64_t> analysis_epoch{0};   // bumped when the project is replaced
    std::atomic<std::uint64_t> save_generation{0};  // numbers saves in the order they write
    std::atomic<std::uint64_t> notification_sequence{1};
};

class AppStore {
public:
    AppStore(GlobalStore initial, Services services);
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    reactive::Lens<GlobalStore> root() const { return store_.lens(); }
    const GlobalStore& peek() const { return store_.peek(); }
    Services& services() noexcept { return services_; }
    StoreCounters& counters() noexcept { return counters_; }
    const std::shared_ptr<SaveGenerations>& save_generations() const noexcept { return save_generations_; }

    // Lenses of the fields most operations use.
    reactive::Lens<project::Project> project() const;
    reactive::Lens<std::vector<Cue>> cues() const;
    reactive::Lens<Cue> cue(std::size_t index) const { return cues().at(index); }
    reactive::Lens<settings::Settings> settings() const;
    reactive::Lens<std::uint64_t> selected_index() const;
    reactive::Lens<std::vector<std::uint64_t>> multi_selection() const;
    reactive::Lens<std::string> active_group() const;
    reactive::Lens<std::vector<Notification>> notifications() const;
    template <class M>
    reactive::Lens<M> field(M GlobalStore::*member, StoreField step) const {
        return root().field(member, static_cast<std::uint32_t>(step));
    }

    // Holds the store's notifications while it lives (reactive::StoreBatch).
    [[nodiscard]] reactive::StoreBatch batch() const { return store_.batch(); }

    // The user changed the settings record: hand it to the settings writer. Ends a hold.
    void save_settings();
    // The recent list or the last project changed, as opening, saving and making shows change
    // them: handed to the writer as save_settings does, but not while the settings file is held.
    void save_recent_projects();
    // The settings file could not be read whole: nothing the desk changes by itself is written
    // over it until the user changes a setting, and then the record in use is written, which
    // holds every value that was read.
    void hold_settings_file() { settings_file_held_ = true; }

private:
    reactive::Store<GlobalStore> store_;
    Services services_;
    StoreCounters counters_;
    bool settings_file_held_ = false;
    std::shared_ptr<SaveGenerations> save_generations_ = std::make_shared<SaveGenerations>();
};

}  // namespace tolvane::engine::state
