#pragma once
// What one run of the remote-control server is handed by the application store, as plain
// handles: the channels it reads, the channel it posts to the main window, the shared password,
// the status flags the status bar shows, the upload folder, the port and the clients logged in. The store owns every
// shared object; a restart hands the next run fresh receivers and the same shared objects.
//
// Threads: the store writes the password, the upload folder, `enabled` and `restart_requested`
// on the UI thread; the server reads them and writes `status` and `port_needs_privilege` on its
// own threads. Nothing here includes Asio or Beast.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <vector>

#include "engine/events/main_window_event.hpp"
#include "engine/state/remote_server.hpp"
#include "runtime/cancellation.hpp"
#include "server/remote_logins.hpp"
#include "runtime/watch.hpp"

namespace tolvane::server {

// The remote password (the `remote_password` setting); empty means no password. Never logged.
// The store holds the same object and changes it only through set_remote_password.
using SharedPassword = engine::state::RemotePassword;

// The remote server's status bytes: the store's `DiscoveryState`, one object for the process.
using DiscoveryStatus = engine::state::DiscoveryStatus;
using DiscoveryFlags = engine::state::DiscoveryState;

// The configured DeZuVodo folder (`dezuvodo_dir`); the empty path means none was chosen.
class UploadFolder {
public:
    void set(std::filesystem::path path) {
        std::unique_lock lock(mutex_);
        path_ = std::move(path);
    }
    std::filesystem::path get() const {
        std::shared_lock lock(mutex_);
        return path_;
    }

private:
    mutable std::shared_mutex mutex_;
    std::filesystem::path path_;
};

// One entry of the machine's network interface list.
struct InterfaceAddress {
    std::string name;
    bool ipv4 = true;
    std::string address;                   // dotted decimal (or IPv6 text)
    std::optional<std::string> broadcast;  // IPv4 directed broadcast, when known
};
using InterfaceLister = std::function<std::optional<std::vector<InterfaceAddress>>()>;

// Free bytes on the file system holding `path`; none when unknown.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// Seams that tests replace; the defaults are the real thing.
struct ServerHooks {
    std::function<std::chrono::steady_clock::time_point()> monotonic_now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<std::chrono::system_clock::time_point()> wall_now = [] {
        return std::chrono::system_clock::now();
    };
    // Called before every bind attempt; an error stands for the bind's own failure.
    std::function<std::error_code()> bind_fault;
    std::chrono::milliseconds bind_retry_delay{300};
    std::chrono::milliseconds action_reply_timeout{2000};
    std::chrono::milliseconds keep_alive{3000};
    // An event stream whose client has taken nothing of its event for this long is closed (the
    // system's buffers on both ends take the first megabytes of any stream).
    std::chrono::milliseconds event_stall_timeout{10000};
    // What one client may hold: a connection that sends nothing (before its first request or
    // between two) is closed after `idle_timeout`; a request's header must be complete within
    // `header_timeout` of its first byte; a body may pause at most `body_stall_timeout` between
    // two reads and, past that long, must average `min_body_rate` bytes a second.
    std::chrono::milliseconds idle_timeout{10000};
    std::chrono::milliseconds header_timeout{10000};
    std::chrono::milliseconds body_stall_timeout{10000};
    std::uint64_t min_body_rate = 1024;
    // Open connections at most; none derives it from the process's open-file limit.
    std::optional<std::size_t> connection_limit;
    // What one address may hold: connections (none: a quarter of the cap, at most 64) and event
    // streams among them (none: a quarter of its connections, at least one).
    std::optional<std::size_t> address_connection_limit;
    std::optional<std::size_t> address_stream_limit;
    // How often empty folders made for uploads are looked for (see MadeFolders::sweep).
    std::chrono::milliseconds made_folder_sweep_period{60000};
    // Discovery: the limited broadcast target, the destination port and the interface list.
    std::string limited_broadcast = "255.255.255.255";
    std::uint16_t discovery_port = 27412;
    std::chrono::milliseconds discovery_period{1000};
    InterfaceLister interfaces;                // default: getifaddrs
    std::function<std::string()> host_name;   // default: gethostname
    FreeSpaceProbe free_space;                 // default: statvfs
    std::function<std::filesystem::path()> downloads_folder;  // default: XDG download folder
    // Called with the port actually bound (useful with port 0).
    std::function<void(std::uint16_t)> on_bound;
    // Called before the run's runtime is built; an error stands for the build's own failure.
    std::function<std::error_code()> runtime_fault;
};

// Everything one run receives. Copies share the same objects.
struct ServerContext {
    runtime::watch::Receiver<std::string> snapshots;   // remote_snapshot_channel, "{}" at first
    runtime::watch::Receiver<std::string> waveforms;   // remote_waveform_channel, "{}" at first
    engine::MainWindowSender events;                   // the main window's event channel
    std::shared_ptr<SharedPassword> password = std::make_shared<SharedPassword>();
    std::shared_ptr<DiscoveryFlags> discovery = std::make_shared<DiscoveryFlags>();
    std::shared_ptr<UploadFolder> upload_folder = std::make_shared<UploadFolder>();
    std::uint16_t port = 80;
    runtime::CancellationToken cancel;
    ServerHooks hooks;
    // The clients that logged in; the desk keeps one for the process, so a restart of the server
    // does not log its clients out.
    std::shared_ptr<RemoteLogins> logins = std::make_shared<RemoteLogins>();
};

}  // namespace tolvane::server
