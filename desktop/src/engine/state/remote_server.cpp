/*
 * Runs the web remote's server on a thread of its own and keeps its settings, password and
 * discovery flags in step with the store. A start collects the shared parts from the store, hands
 * them to the runner on a ServerThread and records the handle; a restart first cancels the old
 * handle's stop token and waits for its thread. The functions that change the enabled setting do
 * not start or stop a server themselves. Password and discovery changes go through objects shared
 * with the running server and need no restart.
 */
#include "engine/state/remote_server.hpp"

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/notifications.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view remote_server_log_target = "Tolvane::engine::state::remote";
// The warning in restart_remote_server names this time in its text, so the two must change
// together.
constexpr auto old_server_wait = std::chrono::seconds(2);

reactive::Lens<RemoteServerState> remote_lens(AppStore& store) {
    return store.field(&GlobalStore::remote, StoreField::remote);
}

// Password, gate and discovery are handed over as the store's own shared objects, so later changes
// reach the server. The snapshot is a new subscription for this start, and the port is the one
// read at the start.
RemoteServerShared gather_parts(AppStore& store, runtime::CancellationToken stop, std::uint16_t port) {
    const RemoteServerState& remote = store.peek().remote;
    RemoteServerShared parts;
    parts.stop = std::move(stop);
    if (remote.snapshot) parts.snapshot = remote.snapshot->subscribe();
    parts.events = remote.events;
    parts.broadcast_gate = remote.broadcast_gate;
    parts.password = remote.password;
    parts.discovery = store.peek().discovery;
    parts.port = port;
    return parts;
}

// The port is recorded even when the server is disabled. Writing the handle drops the store's hold
// on the previous thread.
void record_server(AppStore& store, RemoteServerHandle handle, std::uint16_t port) {
    store.field(&GlobalStore::remote_server_port, StoreField::remote_server_port).write(port);
    remote_lens(store).update([&](RemoteServerState& r) { r.server = std::move(handle); });
}

// The bound shared_ptr keeps the thread object alive while a pool thread waits on it.
bool wait_for_thread(const std::shared_ptr<ServerThread>& thread) { return thread->wait_for(old_server_wait); }

}  // namespace

// Runs `body` on a new thread and records its end in a shared future, which can be asked
// repeatedly and with a time limit, unlike std::thread::join.
ServerThread::ServerThread(std::function<void()> body) {
    std::promise<void> ended;
    ended_ = ended.get_future().share();
    thread_ = std::thread([body = std::move(body), ended = std::move(ended)]() mutable {
        // An exception that left the thread function would terminate the program, so a
        // std::exception is logged and counts as an ordinary end.
        try {
            body();
        } catch (const std::exception& e) {
            TLOG_ERROR(remote_server_log_target, "remote server ended with an error: {}", e.what());
        }
        ended.set_value();
    });
}

// Does not wait for a running server. A thread that has ended is joined, otherwise it is detached,
// because destroying a joinable std::thread terminates the program. Detaching works since the
// thread owns its body and promise and does not use this object.
ServerThread::~ServerThread() {
    if (!thread_.joinable()) return;
    if (ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) thread_.join();
    else thread_.detach();  // it ends on its own once its stop token is seen
}

bool ServerThread::running() const { return ended_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; }

// False means the time ran out and the thread still runs. After true it is joined, and a second
// call skips the join and returns true again.
bool ServerThread::wait_for(std::chrono::milliseconds timeout) {
    if (ended_.wait_for(timeout) != std::future_status::ready) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

RemoteServerHandle start_remote_server(bool enabled, RemoteServerShared parts, const RemoteServerRunner& runner) {
    // Copied first, because `parts` is emptied or moved away below and the handle needs the same
    // token to stop the server.
    runtime::CancellationToken stop = parts.stop;
    if (!enabled || !runner) {
        TLOG_INFO(remote_server_log_target, "remote server disabled in settings");
        parts = RemoteServerShared{};  // the shared parts are not kept by a server that does not run
        // A disabled server still gets a real handle. Its thread has an empty body and ends at
        // once, so a restart can treat it like any other.
        return RemoteServerHandle{stop, std::make_shared<ServerThread>([] {})};
    }
    return RemoteServerHandle{stop, std::make_shared<ServerThread>([runner, parts = std::move(parts)]() mutable {
                                  runner(std::move(parts));
                              })};
}

void start_initial_remote_server(AppStore& store, RemoteServerRunner runner, std::optional<MainWindowSender> events) {
    const auto& s = store.settings().peek();
    remote_lens(store).update([&](RemoteServerState& r) {
        // The channel is made once and kept, starting with an empty JSON object. Servers started
        // later subscribe to the same sender.
        if (!r.snapshot) {
            auto [tx, rx] = runtime::watch::channel<std::string>("{}");
            r.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
        }
        r.events = std::move(events);
        r.broadcast_gate->store(false);
        r.password->set(s.remote_password);
        // Kept in the store so that restart_remote_server can start the same runner again.
        r.runner = std::move(runner);
    });
    store.peek().discovery->enabled.store(s.broadcast_discovery ? 1 : 0);
    if (store.services().set_upload_folder) store.services().set_upload_folder(s.dezuvodo_dir);
    bool enabled = s.server_enabled;
    std::uint16_t port = s.server_port;
    auto handle = start_remote_server(enabled, gather_parts(store, runtime::CancellationToken(), port),
                                      store.peek().remote.runner);
    record_server(store, std::move(handle), port);
}

runtime::Task<void> restart_remote_server(AppStore& store) {
    // A copy of the handle, so the old thread object lives through the wait whatever happens to
    // the store's handle.
    RemoteServerHandle old = store.peek().remote.server;
    old.stop.cancel();
    if (old.thread && old.thread->running()) {
        // The old server must let go of its port before the next one binds it.
        auto ended = co_await run_blocking(std::bind_front(&wait_for_thread, old.thread));
        // The new server is started even then; the old thread goes on until it sees its cancelled
        // token.
        if (!ended || !*ended) TLOG_WARN(remote_server_log_target, "the previous remote server did not stop within 2 s");
    }
    // Read after the wait, so a port or switch changed in the meantime is already used.
    const auto& s = store.settings().peek();
    bool enabled = s.server_enabled;
    std::uint16_t port = s.server_port;
    auto handle = start_remote_server(enabled, gather_parts(store, runtime::CancellationToken(), port),
                                      store.peek().remote.runner);
    record_server(store, std::move(handle), port);
}

void set_dezuvodo_folder(AppStore& store, std::filesystem::path folder) {
    // The service gets the folder before the settings take it over by move.
    if (store.services().set_upload_folder) store.services().set_upload_folder(folder);
    store.settings().update([&](settings::Settings& s) { s.dezuvodo_dir = std::move(folder); });
    store.save_settings();
}

void set_remote_password(AppStore& store, std::string password) {
    // Taken before the new password is set, or the change could not be told. Going from "abc" to
    // "xyz" gives no notice, from "abc" to empty gives the warning, and from empty to "abc" the
    // information.
    const bool was_set = !store.peek().remote.password->get().empty();
    store.peek().remote.password->set(password);
    // Emptying the field opens the running remote to anyone on the network: the operator must
    // know, and know again when a password closes it.
    if (store.settings().peek().server_enabled && was_set != !password.empty()) {
        if (was_set)
            push_notification(store, NotificationLevel::Warning,
                              "Remote password removed: anyone on the network can now control the desk from a browser");
        else
            push_notification(store, NotificationLevel::Info, "Remote password set: the web remote asks for it again");
    }
    // An empty commit (a character typed and deleted, then the field left) is no password: the
    // server that was kept off for want of one stays off.
    const bool switch_on = store.peek().remote.on_when_password_set && !password.empty();
    if (switch_on) remote_lens(store).update([](RemoteServerState& r) { r.on_when_password_set = false; });
    store.settings().update([&](settings::Settings& s) {
        s.remote_password = std::move(password);
        // This switches on the setting alone; a server starts when the remote is next started or
        // restarted.
        if (switch_on) s.server_enabled = true;
    });
    store.save_settings();
}

// Returns whether it switched the server off. If it was off already, no mark is left, and setting
// a password later does not switch it on.
bool keep_remote_off_until_password(AppStore& store) {
    if (!store.settings().peek().server_enabled) return false;
    TLOG_WARN(remote_server_log_target, "remote password unreadable: the remote server stays off until a password is set");
    store.settings().update([](settings::Settings& s) { s.server_enabled = false; });
    remote_lens(store).update([](RemoteServerState& r) { r.on_when_password_set = true; });
    return true;
}

void toggle_server_enabled(AppStore& store) {
    // The operator's own choice replaces the pending one, so a password set later does not switch
    // the server on again.
    if (store.peek().remote.on_when_password_set)
        remote_lens(store).update([](RemoteServerState& r) { r.on_when_password_set = false; });
    store.settings().update([](settings::Settings& s) { s.server_enabled = !s.server_enabled; });
    store.save_settings();
}

void toggle_broadcast_discovery(AppStore& store) {
    bool now = !store.settings().peek().broadcast_discovery;
    store.settings().update([&](settings::Settings& s) { s.broadcast_discovery = now; });
    store.save_settings();
    // The setting is what the next start reads; this flag tells the running discovery now.
    store.peek().discovery->enabled.store(now ? 1 : 0);
}

void reset_remote_settings(AppStore& store) {
    // The reset switches the server on itself, as the user's choice.
    if (store.peek().remote.on_when_password_set)
        remote_lens(store).update([](RemoteServerState& r) { r.on_when_password_set = false; });
    auto settings = store.settings();
    settings.update([](settings::Settings& s) { s.server_enabled = true; });
    settings.update([](settings::Settings& s) { s.server_port = 80; });
    settings.update([](settings::Settings& s) { s.broadcast_discovery = true; });
    settings.update([](settings::Settings& s) { s.osc_enabled = false; });
    settings.update([](settings::Settings& s) { s.osc_port = 8000; });
    store.peek().discovery->enabled.store(1);
    set_dezuvodo_folder(store, {});
    // The reset password reaches the running server too.
    set_remote_password(store, {});
}

// Leaves a request in the shared flag and returns without waiting for the restart.
void request_discovery_restart(AppStore& store) { store.peek().discovery->restart_requested.store(1); }

}  // namespace tolvane::engine::state
