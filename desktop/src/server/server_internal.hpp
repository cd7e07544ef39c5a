#pragma once
// Internal to the remote server's sources: the per-run state shared by every request and the
// Asio pieces of a run. Includes Asio; never include it outside desktop/src/server/*.cpp.
#include <atomic>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/dezuvodo_files.hpp"
#include "server/password_check.hpp"
#include "server/server_context.hpp"

namespace tolvane::server {

// The state of one run, shared (by reference count) with every request.
struct RunState {
    explicit RunState(ServerContext c)
        : context(std::move(c)),
          password_failures(context.hooks.monotonic_now),
          made_folders(context.hooks.monotonic_now) {}
    ServerContext context;
    std::atomic<std::uint64_t> pending_actions{0};
    std::atomic<bool> last_action_timed_out{false};
    PasswordFailures password_failures;
    MadeFolders made_folders;
    boost::asio::any_io_executor blocking;  // the blocking-job thread
};

// Serves one connection until it closes.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<RunState> run);

// The discovery loop; never ends by itself.
boost::asio::awaitable<void> discovery_broadcast(std::shared_ptr<RunState> run);

// Runs `job` on `ex` and resumes the caller on its own executor with the result.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> on_executor(boost::asio::any_io_executor ex, F job) {
    using R = std::invoke_result_t<F&>;
    co_return co_await boost::asio::co_spawn(
        ex, [job = std::move(job)]() mutable -> boost::asio::awaitable<R> { co_return job(); },
        boost::asio::use_awaitable);
}

}  // namespace tolvane::server
