#pragma once
// Internal to the remote server's sources: the per-run state shared by every request and the
// Asio pieces of a run. Includes Asio; never include it outside desktop/src/server/*.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/dezuvodo_files.hpp"
#include "server/password_check.hpp"
#include "server/server_context.hpp"

namespace tolvane::server {

// The most connections a run keeps open under an open-file limit: the audio engine, project and
// media files, devices and the log always keep a reserve of descriptors that clients cannot take.
std::size_t connection_cap(std::uint64_t open_file_limit);

// The open connections of a run. The accept loop keeps their number at the cap by closing the
// connection that has been idle (waiting for a request, nothing of it received) the longest.
// Any thread; each connection is closed on its own strand.
class ConnectionTable {
public:
    // One connection's entry; the connection marks itself idle or busy and leaves on its end.
    class Entry {
    public:
        // `close` runs on the connection's strand and must end the connection; it is never
        // called after the entry is destroyed. Until it is given, the connection counts as busy.
        void on_close(std::function<void()> close);
        void idle();
        void busy();
        ~Entry();

    private:
        friend class ConnectionTable;
        ConnectionTable* table_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // A connection accepted on `strand`, counted from now on.
    std::unique_ptr<Entry> add(boost::asio::any_io_executor strand);
    std::size_t size() const;
    // Closes the connection idle the longest; false when no connection is idle.
    bool close_longest_idle();

private:
    struct Open {
        boost::asio::any_io_executor strand;
        std::shared_ptr<std::function<void()>> close;  // emptied when the entry goes
        std::optional<std::chrono::steady_clock::time_point> idle_since;
    };
    void set_close(std::uint64_t id, std::function<void()> close);
    void set_idle(std::uint64_t id, bool idle);
    void remove(std::uint64_t id);
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Open> open_;
    std::uint64_t next_id_ = 0;
};

// The state of one run, shared (by reference count) with every request.
struct RunState {
    explicit RunState(ServerContext c)
        : context(std::move(c)),
          password_failures(context.hooks.monotonic_now),
          made_folders(context.hooks.monotonic_now) {}
    ServerContext context;
    ConnectionTable connections;
    // Bytes of request bodies held in memory by all requests together (see the body budget).
    std::atomic<std::uint64_t> body_bytes_held{0};
    std::atomic<std::uint64_t> pending_actions{0};
    std::atomic<bool> last_action_timed_out{false};
    PasswordFailures password_failures;
    MadeFolders made_folders;
    boost::asio::any_io_executor blocking;  // the blocking-job thread
};

// Serves one connection until it closes; its entry in the run's table goes with it.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<RunState> run,
                                              std::unique_ptr<ConnectionTable::Entry> entry);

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
