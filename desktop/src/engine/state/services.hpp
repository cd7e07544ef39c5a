#pragma once
// What the application store's operations reach outside the record: the playback manager, the
// timecode clocks, the autosave writer, the file dialogs, the analysis, the project loader and
// the audio device listing. The main window wires the real ones; tests hand in doubles. Every
// member is called on the UI thread unless its comment says "blocking" (then it runs on the
// blocking pool and touches no store).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/atomic_write.hpp"
#include "core/expected.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/project/project.hpp"
#include "engine/settings/settings.hpp"
#include "engine/state/playback_port.hpp"
#include "engine/state/store_types.hpp"
#include "platform/file_dialog.hpp"
#include "runtime/clock.hpp"

namespace tolvane::engine::state {

// The shared timecode clocks of the output sources, and their text form.
class TimecodeClocks {
public:
    virtual ~TimecodeClocks() = default;
    virtual bool has_clock(const std::string& source_id) = 0;
    // Running and owned by a cue other than `cue_id`.
    virtual bool owned_by_other(const std::string& source_id, const std::string& cue_id) = 0;
    // Remembers that the cue's start was ignored (under the clock's lock).
    virtual void ignore_start(const std::string& source_id, const std::string& cue_id) = 0;
    // The cue's start was ignored and the cue has not started the clock since (under the clock's
    // lock); false without such a clock.
    virtual bool start_ignored(const std::string& source_id, const std::string& cue_id) = 0;
    // Forgets the cue's ignored start, makes it the owner and runs the clock from `frame` now.
    virtual void start(const std::string& source_id, const std::string& cue_id, std::int64_t frame) = 0;
    // "HH:MM:SS:FF" of `frame` at the rate of table entry `fps` (drop-frame for entry 2).
    virtual std::string frame_text(std::int64_t frame, std::uint8_t fps) = 0;
    // What a position display shows of the source's clock now: its running timecode, or a
    // placeholder beginning with "-" while it does not count or has no clock.
    virtual std::string position_text(const std::string& source_id) = 0;
    // The Settings window's test run of a source's internal clock: from 00:00:00:00 with no
    // owning cue, or stopped. Neither touches a clock that a cue runs, nor an id without a clock.
    virtual void start_test(const std::string& source_id) = 0;
    virtual void stop_test(const std::string& source_id) = 0;
};

// The autosave writer: a pair of files beside the settings that hold the unsaved show.
class AutosavePort {
public:
    virtual ~AutosavePort() = default;
    // False when there is no place for the autosave files.
    virtual bool available() = 0;
    // The fingerprint of the last content the writer wrote completely, if any.
    virtual std::optional<std::uint64_t> last_fingerprint() = 0;
    // Starts a writer for this content (it takes the next generation).
    virtual void hand_over(std::string text, std::filesystem::path project_path, std::uint64_t fingerprint) = 0;
    // Advances the generation and deletes the autosave pair.
    virtual void discard() = 0;
    // The path under which an unreadable autosave was kept at start-up; taken once.
    virtual std::optional<std::filesystem::path> take_unreadable_note() = 0;

    using PutInPlace = core::expected<void, std::error_code>();
    // Taken by a project save when its text is rendered: the autosaves handed over before it
    // hold nothing that save lacks.
    virtual std::uint64_t draw_generation() { return 0; }
    // Blocking, on the save's job: `put_in_place` renames the fully written save over
    // `project_file` (`written` is the file it becomes). The autosave copies older than the save
    // are removed in the same step, so a kill right after it never offers them back.
    virtual core::expected<void, std::error_code> commit_save(std::uint64_t /*generation*/,
                                                              const std::filesystem::path& /*project_file*/,
                                                              const core::FileIdentity& /*written*/,
                                                              const std::function<PutInPlace>& put_in_place) {
        return put_in_place();
    }
};

// A request's cue position when none is known.
inline constexpr std::uint64_t unknown_cue_index = std::numeric_limits<std::uint64_t>::max();

// Where the analysis of one audio track is started (the request's own machinery lives with the
// analysis).
struct TrackAnalysisStart {
    std::string cue_id;
    std::string track_id;
    std::string path;
    bool existing_track = true;
    bool force = false;
    bool normalize = false;
    bool trim = false;
    bool path_changed = false;        // the path differs from the track's previous one
    std::uint32_t old_checksum = 0;   // the track's checksum when the request was made
    std::uint64_t generation = 0;     // the store's analysis epoch when the request was made
    // Where the cue stood when the request was made; its id decides, this is looked at first.
    std::uint64_t cue_index = unknown_cue_index;
    // Where the track stood in its cue, the same way (a cue may hold many thousands of tracks).
    std::uint64_t track_index = unknown_cue_index;
    // The file changed on disk since the track's analysis, which the requester told the operator:
    // counted as an analysis for a new file (its cue waits for it).
    bool changed_on_disk = false;
};

struct DeviceListing {
    DeviceTable outputs;
    DeviceTable inputs;
    bool asio_busy = false;
};

using ProjectLoad = core::expected<project::Project, std::string>;

struct Services {
    runtime::Clock* clock = &runtime::SteadyClock::instance();  // monotonic
    std::function<std::chrono::system_clock::time_point()> wall_clock = [] {
        return std::chrono::system_clock::now();
    };
    PlaybackPort* playback = nullptr;
    TimecodeClocks* timecode = nullptr;
    AutosavePort* autosave = nullptr;
    platform::FileDialog* file_dialog = nullptr;
    // Hands one track's analysis over; called after the store wrote the track's path.
    std::function<void(const TrackAnalysisStart&)> start_analysis;
    // Blocking: reads a project file with its media paths resolved.
    std::function<ProjectLoad(const std::filesystem::path&)> load_project;
    // Blocking: why an audio file cannot play ("file not found", "no audio data", ...), none when
    // it can; asked of each file before it becomes a cue.
    std::function<std::optional<std::string>(const std::filesystem::path&)> audio_file_problem =
        &playback::audio_file_problem;
    // Blocking: the default output's device id text ("wasapi:" + sink name), none when unknown.
    std::function<std::optional<std::string>()> default_output_device;
    // Blocking: both hosts, both directions.
    std::function<DeviceListing()> list_audio_devices;
    // Blocking: replaces a project file atomically. None: the real write, which keeps the replaced
    // file's mode and removes the autosave copies the save makes obsolete.
    std::function<core::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)> write_file;
    // Where saves and exports note the files they write under a temporary name, so that a start
    // after a kill removes what they left (core/unfinished_files.hpp); none: nothing is noted.
    std::optional<std::filesystem::path> unfinished_files;
    std::function<void(const settings::Settings&)> save_settings;
    // The project as file text for a file in `base_folder`; an error text when it cannot be
    // rendered. Defaults to the project writer.
    std::function<core::expected<std::string, std::string>(const project::Project&, const std::optional<std::string>&)>
        render_project;
    // A playing instance of the track follows its new volume at once.
    std::function<void(const std::string& track_id, double volume)> set_live_track_volume;
    // A playing instance of the track switches to this envelope at once.
    std::function<void(const std::string& track_id, const std::vector<EnvelopePoint>& envelope)> set_live_track_envelope;
    // Hands the upload folder to the web server's upload handler.
    std::function<void(const std::filesystem::path&)> set_upload_folder;
    // The main window's event channel, for what other windows ask of it (a device refresh).
    std::optional<MainWindowSender> main_window_events;
};

// The production services that need no window: settings saving and the audio devices.
Services default_services();

}  // namespace tolvane::engine::state
