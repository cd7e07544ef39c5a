#pragma once
// The output device manager: one reconciliation pass (`manage_output_devices`) that the main
// window runs over and over (`device_loop`: a pass, the timecode-input step, then a wait of 3 s
// or until `device_wake`). A pass keeps one open multiplex for every present device that an
// output uses, closes dead and unwanted ones (in the background), opens missing ones with
// time-outs, tells the operator which outputs became ready, were lost or are unavailable, and
// publishes device status, dropout notices and the route and file flags of tracks.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/playback/device_open.hpp"
#include "engine/playback/meters.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/notify.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

struct DropoutNotice {
    std::optional<runtime::TimePoint> last_notified;
    std::uint32_t pending_buffer = 0;
    std::uint32_t pending_network = 0;
    std::uint32_t pending_disk = 0;
    // How long the device's stream played silence in the middle of sound in the pending buffer
    // dropouts (an audio-link peer's holes have no length here).
    std::uint64_t pending_gap_nanos = 0;
};

// What the loop keeps from one pass to the next.
struct DeviceLoopState {
    std::map<std::string, bool, std::less<>> device_open_states;
    std::map<std::string, DropoutNotice, std::less<>> dropout_notices;
    // Per device key: the serial of its multiplex and the underruns of that one's stream already
    // looked at, all, those in silence and the length of the others.
    struct SeenUnderruns {
        std::uint64_t serial = 0;
        std::uint64_t all = 0;
        std::uint64_t in_silence = 0;
        std::uint64_t gap_nanos = 0;
    };
    std::map<std::string, SeenUnderruns, std::less<>> stream_underruns;
};

// The status line of an audio-link output's open session (the outputs panel's "Link" row).
using LinkStatusReader = std::function<std::string(std::string_view device_key, const AudioMultiplex& multiplex)>;

struct DeviceManagerContext {
    PlaybackManager* manager = nullptr;
    PlaybackServices services;
    OpeningContext opening;
    LinkPeers* peers = nullptr;
    OpenDeviceTable* meter_table = nullptr;  // the meters' view of the open devices
    ClockFinder find_clock = timecode::find_timecode_clock;
    LtcInputSender send_ltc_inputs;  // the audio link's; none: no session takes decoders
    LinkStatusReader link_status;    // the audio link's; none: link outputs show no status line
};

inline constexpr runtime::Duration device_pass_period = std::chrono::seconds(3);
inline constexpr runtime::Duration dropout_notice_spacing = std::chrono::seconds(30);

// Ends the device loop's wait early; a signal given while no pass waits is kept (once).
runtime::Notify& device_wake();

runtime::Task<void> manage_output_devices(DeviceManagerContext& context, DeviceLoopState& state);

// Forever: a pass, `between_passes` (the main window's timecode-input step, awaited to its end),
// a wait.
runtime::Task<void> device_loop(DeviceManagerContext& context, runtime::Notify& wake,
                                std::function<runtime::Task<void>()> between_passes);

// "16-bit", "32-bit float", ... as the outputs panel shows a device's format; "unknown" else.
std::string_view sample_format_text(platform::audio::SampleFormat format) noexcept;

// "3 buffer, 1 disk": the non-zero counts in the order buffer, network, disk; the buffer count
// followed by how long the sound was missing when that is known ("1 buffer, 13.8 ms, 1 disk").
std::string dropout_causes(std::uint32_t buffer, std::uint32_t network, std::uint32_t disk,
                           std::uint64_t buffer_gap_nanos = 0);

RouteState output_route_state(const std::set<std::string, std::less<>>& available,
                              const std::map<std::string, std::string, std::less<>>& backups, const std::string& id);

}  // namespace tolvane::engine::playback
