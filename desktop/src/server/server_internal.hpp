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
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "engine/events/trouble_notices.hpp"
#include "server/dezuvodo_files.hpp"
#include "server/mapped_allocator.hpp"
#include "server/password_check.hpp"
#include "server/server_context.hpp"

namespace tolvane::server {

// The most connections a run keeps open under an open-file limit: the audio engine, project and
// media files, devices and the log always keep a reserve of descriptors that clients cannot take.
std::size_t connection_cap(std::uint64_t open_file_limit);

// What one address may hold of a run's connections, so that no single client can take the cap:
// a quarter of the cap, at most 64, and a quarter of those (at least one) as event streams.
struct AddressShare {
    std::size_t connections = 1;
    std::size_t streams = 1;
};
AddressShare address_share(std::size_t cap, const ServerHooks& hooks);

// The open connections of a run. The accept loop keeps their number at the cap by closing a
// connection that is idle (waiting for a request, nothing of it received) or an event stream,
// taken from the address that holds the most (see make_room); and each address within its
// share: at its share of connections the address's own longest-idle connection makes room, and
// at its share of event streams its oldest stream ends.
// Any thread; each connection is closed on its own strand.
class ConnectionTable {
public:
    // One connection's entry; the connection marks itself idle or busy and leaves on its end.
    class Entry {
    public:
        // `close` runs on the connection's strand and must end the connection; it is never
        // called after the entry is destroyed. False when the connection was chosen to close
        // before it started: it ends at once.
        [[nodiscard]] bool on_close(std::function<void()> close);
        void idle();
        void busy();
        // The connection now carries an event stream (until it ends). When its address already
        // holds `limit` streams, the oldest of them is closed.
        void event_stream(std::size_t limit);
        ~Entry();

    private:
        friend class ConnectionTable;
        ConnectionTable* table_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // A connection from `address` accepted on `strand`, counted from now on and idle (it has sent
    // nothing yet) until it marks itself busy; none when the address already holds
    // `address_limit` connections and none of them is idle.
    std::unique_ptr<Entry> add(boost::asio::any_io_executor strand, const boost::asio::ip::address& address,
                               std::size_t address_limit);
    std::size_t size() const;
    // Closes the connection idle the longest; false when no connection is idle.
    bool close_longest_idle();
    // When more than `cap` connections are open that nobody chose to close, one more is chosen,
    // never `newcomer` while another can go: of the addresses that hold more than an equal share
    // of the cap, the one that holds the most gives up its connection idle the longest, else its
    // oldest event stream; when none of them can, the connection idle the longest anywhere. An
    // event stream never turns idle, and a connection is idle from its accept until its request
    // begins: without the shares, a few addresses' streams would keep every newcomer out, and
    // their reconnections would close a newcomer before it is read. Else the newcomer itself,
    // which then ends as it starts.
    void make_room(const Entry& newcomer, std::size_t cap);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Open {
        boost::asio::any_io_executor strand;
        std::shared_ptr<std::function<void()>> close;  // emptied when the entry goes
        boost::asio::ip::address address;
        std::optional<TimePoint> idle_since;
        std::optional<TimePoint> stream_since;  // an event stream not chosen to close
        bool closing = false;                   // chosen to close; never idle again
    };
    struct Held {
        std::size_t connections = 0;
        std::size_t streams = 0;
        std::size_t closing = 0;  // of the connections, those chosen to close
    };
    bool set_close(std::uint64_t id, std::function<void()> close);
    void set_idle(std::uint64_t id, bool idle);
    void set_stream(std::uint64_t id, std::size_t limit);
    void remove(std::uint64_t id);
    // Closes `open` on its strand (the entry may go meanwhile: the close then finds nothing; one
    // not started yet finds it is closing when it starts).
    void close(Open& open);
    // Of the connections from `address`, the one whose `since` is earliest; none when none has one.
    Open* earliest(const boost::asio::ip::address& address, std::optional<TimePoint> Open::*since);
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Open> open_;
    std::map<boost::asio::ip::address, Held> held_;
    std::size_t closing_ = 0;  // connections chosen to close, of every address
    std::uint64_t next_id_ = 0;
};

// What every event stream writes of one channel: the event made once for each version of the
// channel's value and shared by the streams writing it, so hundreds of streams of a large state
// hold one copy of it, not one each; a large event is a mapping of its own, given back to the
// system when the last stream lets go of it. Any thread; one lock, held for a look (and the making).
using EventText = std::shared_ptr<const BodyText>;
class SharedEvents {
public:
    explicit SharedEvents(std::string head) : head_(std::move(head)) {}
    // The event of `channel`'s current value ("{head}{value}\n\n"), which it marks seen.
    EventText take(runtime::watch::Receiver<std::string>& channel);

private:
    std::string head_;
    std::mutex mutex_;
    std::uint64_t version_ = 0;
    EventText event_;
};

// The state of one run, shared (by reference count) with every request.
struct RunState {
    explicit RunState(ServerContext c)
        : context(std::move(c)),
          password_failures(context.hooks.monotonic_now),
          made_folders(context.hooks.monotonic_now) {}
    ServerContext context;
    ConnectionTable connections;
    AddressShare address_share;  // set before the first connection is accepted
    // Bytes of request bodies held in memory by all requests together (see the body budget).
    std::atomic<std::uint64_t> body_bytes_held{0};
    std::atomic<std::uint64_t> pending_actions{0};
    std::atomic<bool> last_action_timed_out{false};
    PasswordFailures password_failures;
    MadeFolders made_folders;
    MinuteQuota added_files{added_files_per_address, added_files_per_minute};
    // Wrong passwords per address, told when they start and when they stop (tell_ended_guessing).
    engine::TroubleNotices password_guesses{"Wrong remote passwords"};
    SharedEvents snapshot_events{"data: "};
    SharedEvents waveform_events{"event: waveforms\ndata: "};
    // When the desk last told its operator of an upload its disk refused (monotonic, since the
    // clock's epoch); the server's thread only.
    std::optional<std::chrono::steady_clock::time_point> upload_failure_told;
    boost::asio::any_io_executor blocking;  // the blocking-job thread
};

// Serves one connection until it closes; its entry in the run's table goes with it.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<RunState> run,
                                              std::unique_ptr<ConnectionTable::Entry> entry);

// Removes empty made folders now and then (see MadeFolders::sweep); never ends by itself.
boost::asio::awaitable<void> sweep_made_folders(std::shared_ptr<RunState> run);

// Tells, every second, of the floods of wrong passwords that have stopped; never ends by itself.
boost::asio::awaitable<void> tell_ended_guessing(std::shared_ptr<RunState> run);

// The discovery loop; never ends by itself.
boost::asio::awaitable<void> discovery_broadcast(std::shared_ptr<RunState> run);

// Runs `job` on `ex` and resumes the caller on its own executor with the result. Not a coroutine:
// g++ 12 destroys a lambda that owns its captures twice when it is a temporary inside a co_await
// expression, and co_spawn's awaitable starts the job only once it is awaited.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> on_executor(boost::asio::any_io_executor ex, F job) {
    using R = std::invoke_result_t<F&>;
    return boost::asio::co_spawn(
        ex, [job = std::move(job)]() mutable -> boost::asio::awaitable<R> { co_return job(); },
        boost::asio::use_awaitable);
}

}  // namespace tolvane::server
