#pragma once
// The remote-control server's lifecycle as the store holds it. The server runs on a thread of
// its own and never touches the store; what it shares with the rest of the desk (the state
// snapshot, the main window's event sender, the discovery gate and flags, the password) sits in
// RemoteServerState behind shared handles, each guarded by its own lock or atomic. Restarting
// cancels the old server, waits up to 2 s for its thread on the blocking pool (so the new server
// does not race it for the port) and starts the next one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "engine/events/main_window_event.hpp"
#include "engine/state/store_types.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"

namespace tolvane::engine::state {

class AppStore;

// The password the server checks. Changed only through set_remote_password; never logged.
class RemotePassword {
public:
    explicit RemotePassword(std::string text = {}) : text_(std::move(text)) {}
    std::string get() const {
        std::shared_lock lock(mutex_);
        return text_;
    }
    void set(std::string text) {
        std::unique_lock lock(mutex_);
        text_ = std::move(text);
    }

private:
    mutable std::shared_mutex mutex_;
    std::string text_;
};

// One server thread: joined when it has ended, detached when it outlives the wait.
class ServerThread {
public:
    explicit ServerThread(std::function<void()> body);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    bool running() const;
    // Blocking: waits up to `timeout` for the thread to end; true when it did (then it is joined).
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::shared_future<void> ended_;
    std::thread thread_;
};

struct RemoteServerShared {
    runtime::CancellationToken stop;
    std::optional<runtime::watch::Receiver<std::string>> snapshot;
    std::optional<MainWindowSender> events;
    std::shared_ptr<std::atomic<bool>> broadcast_gate;
    std::shared_ptr<RemotePassword> password;
    std::shared_ptr<DiscoveryState> discovery;
    std::uint16_t port = 0;
};
// Runs the server until its stop token is cancelled (on the server's own thread).
using RemoteServerRunner = std::function<void(RemoteServerShared)>;

struct RemoteServerHandle {
    runtime::CancellationToken stop;
    std::shared_ptr<ServerThread> thread;
};

struct RemoteServerState {
    std::shared_ptr<runtime::watch::Sender<std::string>> snapshot;  // JSON text, starts as "{}"
    std::optional<MainWindowSender> events;
    std::shared_ptr<std::atomic<bool>> broadcast_gate = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<RemotePassword> password = std::make_shared<RemotePassword>();
    RemoteServerHandle server;
    RemoteServerRunner runner;
    // The server was switched off because the password could not be read; setting one switches
    // it on again (keep_remote_off_until_password).
    bool on_when_password_set = false;
    friend bool operator==(const RemoteServerState&, const RemoteServerState&) { return false; }
};

// Starts a server thread, or, when disabled, a thread that ends at once (logged), so the store
// always holds a handle of one kind.
RemoteServerHandle start_remote_server(bool enabled, RemoteServerShared parts, const RemoteServerRunner& runner);

// First start, from the settings in the store (password, discovery flag, upload folder).
void start_initial_remote_server(AppStore& store, RemoteServerRunner runner, std::optional<MainWindowSender> events);
// Cancels the running server, waits up to 2 s for its thread, starts the next one from the
// settings and records its port.
runtime::Task<void> restart_remote_server(AppStore& store);
// The upload folder follows at once; the setting is saved.
void set_dezuvodo_folder(AppStore& store, std::filesystem::path folder);
// The server checks the new password from its next request on; the setting is saved. A server
// that keep_remote_off_until_password switched off is switched on again by a password that is not
// empty. While the server is on, a change between no password and one is told in a notice.
void set_remote_password(AppStore& store, std::string password);
// The settings file's password could not be read, so the remote would run open to anyone: the
// server setting is switched off in the record in use (a save writes it so) until a password is
// set, or the user switches the server on. Before the first start; whether it was on.
bool keep_remote_off_until_password(AppStore& store);

// The Remote page's switches and reset.
void toggle_server_enabled(AppStore& store);
void toggle_broadcast_discovery(AppStore& store);
void reset_remote_settings(AppStore& store);
void request_discovery_restart(AppStore& store);

}  // namespace tolvane::engine::state
