#pragma once
// The remote-control server: HTTP on TCP (IPv4, all interfaces, the `server_port` setting) with
// the web remote's files, the live state, remote actions behind the password and DeZuVodo
// uploads, plus the discovery broadcast while it serves.
//
// One run lives on its own thread: the thread binds (11 attempts, 300 ms apart), accepts and
// runs the discovery loop; connections are served on 2 worker threads and file writes and the
// interface listing on a blocking-job thread, all named "remote-server". A run ends when its
// token is cancelled (then every open connection and event stream ends with it), when it gives
// up binding, or when its listener fails. The store starts and restarts runs; nothing reports a
// run's state back except the flags in `DiscoveryFlags`.
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/cancellation.hpp"
#include "runtime/worker_thread.hpp"
#include "server/server_context.hpp"

namespace tolvane::server {

inline constexpr std::string_view log_target = "Tolvane::server";
inline constexpr std::string_view privilege_hint =
    "ports below 1024 need privileges on Linux: change the server_port setting or allow the port (see README)";

// Body of the remote-server thread: runs one server run to its end on the calling thread.
void run_remote_server_thread(ServerContext context);

// The stop signal and the run's thread. Cancel first: the last copy of the handle joins the
// thread, which ends once the run has seen the cancellation.
struct RemoteServerHandle {
    runtime::CancellationToken cancel;
    std::shared_ptr<runtime::WorkerThread> thread{};  // none when the server is disabled
};

// Starts a run on a new thread "remote-server" when `enabled`, else logs "remote server disabled
// in settings". Either way the returned handle carries a fresh token, which replaces
// `context.cancel`.
RemoteServerHandle start_remote_server(bool enabled, ServerContext context);

}  // namespace tolvane::server
