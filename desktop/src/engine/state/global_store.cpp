/*
 * Builds the application's state store, hands out lenses into its fields and decides when settings
 * reach the settings writer. Each lens pairs a member pointer with a path step, and both must name
 * the same field, or readers would be told about writes to another one. The two save methods share
 * the hold flag: a change by the user clears it, while a change to the recent list only obeys it.
 */
#include "engine/state/global_store.hpp"

#include <ctime>

#include <fmt/core.h>

#include "engine/playback/audio_multiplex.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/devices.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/user_folders.hpp"

namespace tolvane::engine::state {

project::Project GlobalStore::fresh_project() {
    project::Project p;
    p.settings.name = "New Project";
    return p;
}

AppStore::AppStore(GlobalStore initial, Services services)
    : store_(std::move(initial)), services_(std::move(services)) {
    // The no-op stands in for an empty service, so the save methods can call it without testing it
    // first.
    if (!services_.save_settings) services_.save_settings = [](const settings::Settings&) {};
    if (!services_.render_project) {
        services_.render_project = [](const project::Project& p, const std::optional<std::string>& base)
            -> core::expected<std::string, std::string> { return project::project_to_xml(p, base); };
    }
}

reactive::Lens<project::Project> AppStore::project() const {
    return field(&GlobalStore::project, StoreField::project);
}
reactive::Lens<std::vector<Cue>> AppStore::cues() const {
    return project().field(&project::Project::cues, project_cues_step);
}
reactive::Lens<settings::Settings> AppStore::settings() const {
    return field(&GlobalStore::settings, StoreField::settings);
}
reactive::Lens<std::uint64_t> AppStore::selected_index() const {
    return field(&GlobalStore::selected_index, StoreField::selected_index);
}
reactive::Lens<std::vector<std::uint64_t>> AppStore::multi_selection() const {
    return field(&GlobalStore::multi_selection, StoreField::multi_selection);
}
reactive::Lens<std::string> AppStore::active_group() const {
    return field(&GlobalStore::active_group, StoreField::active_group);
}
reactive::Lens<std::vector<Notification>> AppStore::notifications() const {
    return field(&GlobalStore::notifications, StoreField::notifications);
}

void AppStore::save_settings() {
    // Cleared for good, so later saves of the recent list are written too.
    settings_file_held_ = false;
    services_.save_settings(peek().settings);
}

void AppStore::save_recent_projects() {
    if (!settings_file_held_) services_.save_settings(peek().settings);
}

Services default_services() {
    Services s;
    s.save_settings = [](const settings::Settings& value) { settings::save_settings(value); };
    s.unfinished_files = config_subdir("unfinished");
    // Until the JACK backend lands the system hosts are PulseAudio's ("WASAPI") alone.
    s.default_output_device = [] { return default_output_device_id(platform::audio::system_audio_hosts()); };
    // The hosts are asked for inside the lambda, at each listing, not once when the services are
    // built. The listing is given the playback side's own ASIO driver lock.
    s.list_audio_devices = [] {
        return list_audio_devices(platform::audio::system_audio_hosts(), AsioLockWait{&playback::asio_driver_lock(), &runtime::SteadyClock::instance(), {}});
    };
    return s;
}

// The outputs panel uses these texts as option values and matches driver names against them, so
// changing one changes both.
std::string_view host_kind_name(HostKind kind) noexcept { return kind == HostKind::Asio ? "ASIO" : "WASAPI"; }

std::string notification_clock_text(const Notification& n) {
    std::int64_t local = n.unix_seconds + n.utc_offset_seconds;
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -3600 becomes 82800, shown as 23:00:00.
    std::int64_t day_seconds = ((local % 86400) + 86400) % 86400;
    return fmt::format("{:02}:{:02}:{:02}", day_seconds / 3600, day_seconds / 60 % 60, day_seconds % 60);
}

}  // namespace tolvane::engine::state
