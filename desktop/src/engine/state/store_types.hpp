#pragma once
// The value types held by the application store besides the show model and the settings:
// notifications, the audio device tables, the clipboard, the discovery flags and window handles.
// UI thread only, except DiscoveryState, whose flags the remote server's thread reads and writes.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cue.hpp"
#include "engine/eq.hpp"
#include "reactive/mounted_element.hpp"

namespace tolvane::engine::state {

enum class NotificationLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

struct Notification {
    std::string text;
    std::int64_t unix_seconds = 0;  // when it was pushed (UTC)
    std::int32_t utc_offset_seconds = 0;  // the local offset at that moment
    std::uint64_t sequence = 0;     // process-wide, from 1, never reused
    bool silent = false;            // never shown as unseen
    NotificationLevel level = NotificationLevel::Info;
    friend bool operator==(const Notification&, const Notification&) = default;
};

// "%H:%M:%S" of the entry's local time.
std::string notification_clock_text(const Notification& notification);

// One audio-link peer heard on the network (the outputs panel offers it as a device).
struct LinkPeerEntry {
    std::string id;  // the peer id text
    std::string name;
    std::uint8_t channels = 0;
    friend bool operator==(const LinkPeerEntry&, const LinkPeerEntry&) = default;
};

enum class HostKind : std::uint8_t { Asio = 0, Wasapi = 1 };
// "ASIO" or "WASAPI".
std::string_view host_kind_name(HostKind kind) noexcept;

struct DeviceEntry {
    std::string id;  // the id text outputs store: "wasapi:<sink>", "asio:<JACK server>"
    std::string name;
    std::uint16_t channels = 0;
    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};
using DeviceTable = std::map<HostKind, std::vector<DeviceEntry>>;

struct ClipboardCues {
    std::vector<Cue> cues;
    friend bool operator==(const ClipboardCues&, const ClipboardCues&) = default;
};
struct ClipboardTracks {
    std::vector<Track> tracks;
    friend bool operator==(const ClipboardTracks&, const ClipboardTracks&) = default;
};
struct ClipboardEnvelope {
    std::vector<EnvelopePoint> points;
    friend bool operator==(const ClipboardEnvelope&, const ClipboardEnvelope&) = default;
};
struct ClipboardEq {
    Equalizer eq;
    friend bool operator==(const ClipboardEq&, const ClipboardEq&) = default;
};
using ClipboardContent = std::variant<ClipboardCues, ClipboardTracks, ClipboardEnvelope, ClipboardEq>;

struct ClipboardStore {
    std::string source_cue;  // the cue whose tracks were copied; empty for any other content
    std::optional<ClipboardContent> content;
    friend bool operator==(const ClipboardStore&, const ClipboardStore&) = default;
};

// What the discovery broadcast reports of itself (the status bar's three texts).
enum class DiscoveryStatus : std::uint8_t { Off = 0, Running = 1, Failed = 2 };

// The discovery broadcast's live switches and reports, one object for the whole process, shared
// by the store and every run of the remote server (atomic bytes: the server's threads read and
// write them). The store writes `enabled` and `restart_requested`; the server writes `status`
// and `port_needs_privilege` and takes `restart_requested` back to 0 with a swap.
struct DiscoveryState {
    std::atomic<std::uint8_t> enabled{1};            // the broadcast runs
    std::atomic<std::uint8_t> status{0};             // DiscoveryStatus
    std::atomic<std::uint8_t> restart_requested{0};  // recreate the broadcast socket
    // 1 while the last run could not bind its port for lack of privilege: the status bar then
    // says "Port {} needs privileges: change Server Port in Settings > Remote".
    std::atomic<std::uint8_t> port_needs_privilege{0};
};

// A window as the store sees it: its page (for scripts) and the shell's close and reveal.
class WindowShell {
public:
    virtual ~WindowShell() = default;
    virtual reactive::Document* document() = 0;
    virtual void close() = 0;
    virtual void reveal() = 0;
};
// Weak: a window that has closed no longer resolves.
using WindowHandle = std::weak_ptr<WindowShell>;

}  // namespace tolvane::engine::state
