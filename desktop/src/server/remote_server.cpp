#include "server/remote_server.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "core/log.hpp"
#include "runtime/worker_thread.hpp"
#include "server/server_internal.hpp"

namespace tolvane::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// ---- connections ----

std::size_t connection_cap(std::uint64_t open_file_limit) {
    constexpr std::uint64_t reserve = 256;
    constexpr std::uint64_t most = 1 << 16;
    const auto limit = std::min(open_file_limit, most + reserve);
    return static_cast<std::size_t>(limit > 2 * reserve ? limit - reserve : limit / 2);
}

AddressShare address_share(std::size_t cap, const ServerHooks& hooks) {
    constexpr std::size_t most = 64;
    AddressShare share;
    share.connections = hooks.address_connection_limit.value_or(std::clamp<std::size_t>(cap / 4, 1, most));
    share.streams = hooks.address_stream_limit.value_or(std::max<std::size_t>(share.connections / 4, 1));
    return share;
}

bool ConnectionTable::Entry::on_close(std::function<void()> close) { return table_->set_close(id_, std::move(close)); }
void ConnectionTable::Entry::idle() { table_->set_idle(id_, true); }
void ConnectionTable::Entry::busy() { table_->set_idle(id_, false); }
void ConnectionTable::Entry::event_stream(std::size_t limit) { table_->set_stream(id_, limit); }
ConnectionTable::Entry::~Entry() { table_->remove(id_); }

std::unique_ptr<ConnectionTable::Entry> ConnectionTable::add(asio::any_io_executor strand, const asio::ip::address& address,
                                                             std::size_t address_limit) {
    std::lock_guard lock(mutex_);
    auto& held = held_[address];
    if (held.connections >= address_limit) {
        // The address's own longest-idle connection makes room; one chosen before is no longer
        // idle, so each newcomer closes one more.
        Open* longest = earliest(address, &Open::idle_since);
        if (!longest) {
            if (held.connections == 0) held_.erase(address);
            return nullptr;
        }
        longest->idle_since.reset();
        close(*longest);
    }
    ++held.connections;
    auto entry = std::make_unique<Entry>();
    entry->table_ = this;
    entry->id_ = ++next_id_;
    // Idle from its accept: in a burst of connections the accept loop runs ahead of the strands
    // that start them, and a newcomer must still find one to make room.
    open_.emplace(entry->id_, Open{std::move(strand), std::make_shared<std::function<void()>>(), address,
                                   std::chrono::steady_clock::now(), std::nullopt});
    return entry;
}

std::size_t ConnectionTable::size() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

bool ConnectionTable::close_longest_idle() {
    std::lock_guard lock(mutex_);
    Open* longest = nullptr;
    for (auto& [id, open] : open_)
        if (open.idle_since && (!longest || *open.idle_since < *longest->idle_since)) longest = &open;
    if (!longest) return false;
    longest->idle_since.reset();  // chosen once
    close(*longest);
    return true;
}

void ConnectionTable::make_room(const Entry& newcomer, std::size_t cap) {
    std::lock_guard lock(mutex_);
    const auto self = open_.find(newcomer.id_);
    if (self == open_.end()) return;
    if (open_.size() - closing_ <= cap) return;  // room is being made already
    // More than an equal share: of the connections nobody chose to close, more than the cap
    // divided among the addresses that hold any. Past the cap some address always does.
    std::size_t addresses = 0;
    for (const auto& [address, held] : held_) addresses += held.connections > held.closing;
    struct Rank {
        std::size_t over = 0;  // the connections of an address past its share; 0 within it
        bool idle = false;
        TimePoint since{};
        bool before(const Rank& other) const {
            if (over != other.over) return over > other.over;
            if (idle != other.idle) return idle;
            return since < other.since;
        }
    };
    Open* chosen = nullptr;
    Rank best;
    for (auto& [id, open] : open_) {
        if (id == newcomer.id_ || (!open.idle_since && !open.stream_since)) continue;
        const Held& held = held_.at(open.address);
        const std::size_t live = held.connections - held.closing;
        const Rank rank{live * addresses > cap ? live : 0, open.idle_since.has_value(),
                        open.idle_since ? *open.idle_since : *open.stream_since};
        // An address within its share keeps its event streams.
        if (rank.over == 0 && !rank.idle) continue;
        if (!chosen || rank.before(best)) {
            chosen = &open;
            best = rank;
        }
    }
    if (chosen && best.idle) {
        chosen->idle_since.reset();  // chosen once
    } else if (chosen) {
        chosen->stream_since.reset();
        --held_[chosen->address].streams;
    } else {
        // Nobody else can make room: the newcomer has sent nothing yet and loses least.
        chosen = &self->second;
        chosen->idle_since.reset();
    }
    close(*chosen);
}

void ConnectionTable::close(Open& open) {
    // The entry goes on its strand, so the close either runs before it or finds nothing to do.
    if (!open.closing) {
        ++held_[open.address].closing;
        ++closing_;
    }
    open.closing = true;
    asio::post(open.strand, [close = open.close] {
        if (*close) (*close)();
    });
}

ConnectionTable::Open* ConnectionTable::earliest(const asio::ip::address& address,
                                                 std::optional<TimePoint> Open::*since) {
    Open* found = nullptr;
    for (auto& [id, open] : open_)
        if (open.address == address && open.*since && (!found || *(open.*since) < *(found->*since))) found = &open;
    return found;
}

bool ConnectionTable::set_close(std::uint64_t id, std::function<void()> close) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end() || it->second.closing) return false;
    *it->second.close = std::move(close);
    return true;
}

void ConnectionTable::set_idle(std::uint64_t id, bool idle) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(id); it != open_.end()) {
        if (idle && !it->second.closing)
            it->second.idle_since = std::chrono::steady_clock::now();
        else
            it->second.idle_since.reset();
    }
}

void ConnectionTable::set_stream(std::uint64_t id, std::size_t limit) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end() || it->second.stream_since) return;
    auto& held = held_[it->second.address];
    if (held.streams >= limit) {
        // A page that was reloaded, or a phone that slept, leaves a stream nobody reads until its
        // writes fail: the newest stream is the one a client is looking at.
        if (Open* oldest = earliest(it->second.address, &Open::stream_since)) {
            oldest->stream_since.reset();
            --held.streams;
            close(*oldest);
        }
    }
    it->second.stream_since = std::chrono::steady_clock::now();
    ++held.streams;
}

void ConnectionTable::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(id); it != open_.end()) {
        *it->second.close = nullptr;
        auto held = held_.find(it->second.address);
        if (it->second.stream_since) --held->second.streams;
        if (it->second.closing) {
            --held->second.closing;
            --closing_;
        }
        if (--held->second.connections == 0) held_.erase(held);
        open_.erase(it);
    }
}

namespace {

// Threads named "remote-server" running an io_context until joined (stop, then join).
class WorkerThreads {
public:
    WorkerThreads(asio::io_context& io, unsigned count) : io_(io), guard_(io.get_executor()) {
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back("remote-server", [&io] { io.run(); });
    }
    ~WorkerThreads() { join(); }
    void join() {
        guard_.reset();
        io_.stop();
        threads_.clear();  // each joins
    }

private:
    asio::io_context& io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<runtime::WorkerThread> threads_;
};

// An io_context whose pending handlers can be dropped before it is destroyed. The run's three
// contexts hold work on each other (a connection awaiting a blocking job, a job's completion
// bound for a connection's strand), so every context drops its handlers while all three still
// exist; destroyed one by one, a handler of the later one would release work counted on a
// scheduler that is already gone.
class RunContext : public asio::io_context {
public:
    using asio::io_context::io_context;
    void drop_pending() { shutdown(); }
};

// Wakes the run's thread when the token is cancelled.
class StopOnCancel final : public runtime::WakeTarget {
public:
    StopOnCancel(asio::io_context& io, std::shared_ptr<std::atomic<bool>> flag) : io_(io), flag_(std::move(flag)) {}
    void wake(std::uint64_t) override {
        flag_->store(true);
        io_.stop();
    }

private:
    asio::io_context& io_;
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Appended to the bind warning and error when a port below 1024 was refused for lack of privilege.
std::string privilege_note(std::uint16_t port, const boost::system::error_code& ec) {
    if (port < 1024 && ec == boost::system::errc::permission_denied) return "; " + std::string(privilege_hint);
    return {};
}

// Binds "0.0.0.0:port" with retries; none when the run gives up.
std::optional<tcp::acceptor> bind_listener(asio::io_context& io, RunState& run) {
    const auto& ctx = run.context;
    const std::uint16_t port = ctx.port;
    for (unsigned attempt = 0;; ++attempt) {
        boost::system::error_code ec;
        tcp::acceptor acceptor(io);
        if (ctx.hooks.bind_fault) {
            if (auto fault = ctx.hooks.bind_fault()) ec.assign(fault.value(), boost::system::generic_category());
        }
        if (!ec) acceptor.open(tcp::v4(), ec);
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(tcp::endpoint(asio::ip::address_v4::any(), port), ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) {
            ctx.discovery->port_needs_privilege.store(0);
            return acceptor;
        }
        const bool privilege = port < 1024 && ec == boost::system::errc::permission_denied;
        if (privilege) ctx.discovery->port_needs_privilege.store(1);
        if (attempt >= 10 || ctx.cancel.is_cancelled()) {
            TLOG_ERROR(log_target, "remote server disabled: port {} unavailable ({}){}", port, ec.message(),
                       privilege_note(port, ec));
            return std::nullopt;
        }
        if (attempt == 0)
            TLOG_WARN(log_target, "remote server: port {} unavailable ({}), retrying{}", port, ec.message(),
                      privilege_note(port, ec));
        std::this_thread::sleep_for(ctx.hooks.bind_retry_delay);
    }
}

std::size_t connection_limit(const ServerContext& ctx) {
    if (ctx.hooks.connection_limit) return *ctx.hooks.connection_limit;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return connection_cap(1024);
    return connection_cap(files.rlim_cur);
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, asio::io_context& workers, std::shared_ptr<RunState> run,
                                  std::shared_ptr<boost::system::error_code> failure, asio::io_context& io) {
    const std::size_t cap = connection_limit(run->context);
    const auto share = run->address_share = address_share(cap, run->context.hooks);
    asio::steady_timer back_off(io);
    for (;;) {
        auto strand = asio::make_strand(workers);
        tcp::socket socket(strand);
        boost::system::error_code ec;
        co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == boost::system::errc::too_many_files_open || ec == boost::system::errc::too_many_files_open_in_system) {
            // The process is out of descriptors: make room, and wait instead of asking again at
            // once (the pending connection keeps the listener readable).
            run->connections.close_longest_idle();
            back_off.expires_after(std::chrono::milliseconds(100));
            co_await back_off.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        if (ec) {
            // A connection reset before accept is not the end of the server; anything else is.
            if (ec == asio::error::connection_aborted) continue;
            if (ec != asio::error::operation_aborted) *failure = ec;
            io.stop();
            co_return;
        }
        // The client's address is the peer of the connection (no header can claim another).
        const auto peer = socket.remote_endpoint(ec);
        if (ec) continue;
        auto entry = run->connections.add(socket.get_executor(), peer.address(), share.connections);
        if (!entry) {
            // The address holds its share and every connection of it is busy.
            socket.close(ec);
            continue;
        }
        // Past the cap another connection makes room (see make_room); the newcomer itself only
        // when none can, and then it ends as it starts instead of waiting for any of them.
        run->connections.make_room(*entry, cap);
        // Answers and events are whole messages written at once: without this an event could
        // wait behind the client's delayed acknowledgement of the one before it.
        socket.set_option(tcp::no_delay(true), ec);
        asio::co_spawn(socket.get_executor(), serve_connection(std::move(socket), run, std::move(entry)), asio::detached);
    }
}

}  // namespace

void run_remote_server_thread(ServerContext context) {
    auto run = std::make_shared<RunState>(std::move(context));
    auto& ctx = run->context;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto failure = std::make_shared<boost::system::error_code>();
    {
        std::optional<RunContext> workers;
        std::optional<RunContext> blocking;
        try {
            if (ctx.hooks.runtime_fault) {
                if (auto fault = ctx.hooks.runtime_fault()) throw std::system_error(fault);
            }
            workers.emplace(2);
            blocking.emplace(1);
        } catch (const std::exception& e) {
            TLOG_ERROR("Tolvane", "remote server disabled: no runtime ({})", e.what());
            return;
        }
        run->blocking = blocking->get_executor();

        RunContext io(1);
        auto acceptor = bind_listener(io, *run);
        if (!acceptor) return;
        const auto bound = acceptor->local_endpoint().port();
        TLOG_INFO(log_target, "remote server at http://localhost:{}", ctx.port);

        // Declared after the run's io_context, so they are joined before it goes.
        WorkerThreads worker_threads(*workers, 2);
        WorkerThreads blocking_threads(*blocking, 1);

        const auto waker_id =
            ctx.cancel.register_waker(runtime::Waker(std::make_shared<StopOnCancel>(io, cancelled), 1));
        asio::co_spawn(io, accept_loop(*acceptor, *workers, run, failure, io), asio::detached);
        asio::co_spawn(io, discovery_broadcast(run), asio::detached);
        asio::co_spawn(io, sweep_made_folders(run), asio::detached);
        asio::co_spawn(io, tell_ended_guessing(run), asio::detached);
        if (ctx.hooks.on_bound) ctx.hooks.on_bound(bound);
        io.run();
        ctx.cancel.unregister(waker_id);
        // Leaving the block drops whatever did not win: the listener and the discovery socket
        // (the run's io_context), then every connection and event stream (the workers').
        acceptor.reset();
        worker_threads.join();
        blocking_threads.join();
        io.drop_pending();
        workers->drop_pending();
        blocking->drop_pending();
    }
    if (cancelled->load())
        TLOG_INFO(log_target, "remote server stopped");
    else if (*failure)
        TLOG_ERROR(log_target, "remote server stopped: {}", failure->message());
}

RemoteServerHandle start_remote_server(bool enabled, ServerContext context) {
    RemoteServerHandle handle{runtime::CancellationToken()};
    if (!enabled) {
        TLOG_INFO(log_target, "remote server disabled in settings");
        return handle;
    }
    context.cancel = handle.cancel;
    handle.thread = std::make_shared<runtime::WorkerThread>(
        "remote-server", [context = std::move(context)]() mutable { run_remote_server_thread(std::move(context)); });
    return handle;
}

}  // namespace tolvane::server
