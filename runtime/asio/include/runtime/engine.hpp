#pragma once
// The engine executor and the bridges between engine coroutines and UI tasks.
//
// Engine code runs as boost::asio::awaitable<T> coroutines on EngineExecutor's io_context
// threads; UI code runs as Task<T> on a UiExecutor. They never share a coroutine type; they meet
// through the task core's channels:
//   - a UI task awaits engine work with co_await run_on_engine(engine, awaitable): the
//     awaitable runs on the engine and its value comes back through a oneshot, resuming the UI
//     task on its own executor (none when the engine coroutine threw or was dropped);
//   - engine coroutines send to UI tasks with the channels' plain send(), which never waits;
//   - engine coroutines wait for UI input with co_await engine_recv(receiver) and for a token
//     with co_await engine_cancelled(token); they resume on an engine thread.
//
// Every engine coroutine starts through spawn_on_strand: the io_context runs on several threads,
// and a coroutine that waits on two operations at once (`receive || timer`, any parallel group)
// must see their completions one at a time. On the bare executor the two can complete on two
// threads together, and the group's cancellation of the loser then runs while the loser's own
// completion is tearing its cancellation handler down. On a strand it cannot: a use_awaitable
// completion handler is associated with the coroutine's executor, so Asio dispatches every
// completion, and the cancellation each one emits, through that strand; the operands of an
// awaitable operator are spawned on `this_coro::executor`, the same strand. A plain callback
// handler runs on its I/O object's executor instead: make sockets and timers with callbacks from
// `this_coro::executor` (as the control loops do), never from executor() below.
// Include this only from engine networking sources: it brings in Asio.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/cancellation.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"

namespace runtime {

class EngineExecutor {
public:
    // Starts `threads` threads running the io_context until the executor is destroyed.
    explicit EngineExecutor(unsigned threads = 2);
    ~EngineExecutor();
    EngineExecutor(const EngineExecutor&) = delete;
    EngineExecutor& operator=(const EngineExecutor&) = delete;

    boost::asio::io_context& context() noexcept { return io_; }
    // The threads' shared executor: for sockets, timers and strands. Start coroutines with
    // spawn_on_strand, never with co_spawn on this executor.
    boost::asio::any_io_executor executor() { return io_.get_executor(); }
    // Stops the io_context, joins its threads and destroys the work still pending there (engine
    // coroutines are destroyed at their suspension points, so UI tasks awaiting run_on_engine get
    // their none now). Also done by the destructor.
    void shutdown();

private:
    // An io_context whose pending work can be destroyed before the object is.
    class Context : public boost::asio::io_context {
    public:
        void destroy_pending_work() { execution_context::shutdown(); }
    };
    Context io_;
    std::unique_ptr<void, void (*)(void*)> guard_;
    std::vector<std::thread> threads_;
};

// Starts `work` on a strand of its own over `ex` (the engine's executor, or any executor derived
// from it); `token` as for co_spawn. The one way to start a coroutine on the engine.
template <class T, class Token>
decltype(auto) spawn_on_strand(const boost::asio::any_io_executor& ex, boost::asio::awaitable<T> work, Token&& token) {
    return boost::asio::co_spawn(boost::asio::make_strand(ex), std::move(work), std::forward<Token>(token));
}

template <class T, class Token>
decltype(auto) spawn_on_strand(EngineExecutor& engine, boost::asio::awaitable<T> work, Token&& token) {
    return spawn_on_strand(engine.executor(), std::move(work), std::forward<Token>(token));
}

// Starts `work` on the engine; the returned task yields its value (none when it threw). The
// engine coroutine keeps running when the awaiting UI task is dropped; its value is then lost.
// T must be default-constructible (Asio's completion signature for co_spawn needs it).
template <class T>
Task<std::optional<T>> run_on_engine(EngineExecutor& engine, boost::asio::awaitable<T> work) {
    auto [tx, rx] = oneshot::channel<T>();
    spawn_on_strand(engine, std::move(work),
                    [tx = std::make_shared<oneshot::Sender<T>>(std::move(tx))](std::exception_ptr e, T value) mutable {
                        if (!e) tx->send(std::move(value));
                    });
    co_return co_await rx;
}

namespace detail {
// Wakes one waiting engine coroutine; a wake before the wait is kept.
class EngineSignal final : public WakeTarget {
public:
    explicit EngineSignal(const boost::asio::any_io_executor& ex);
    ~EngineSignal() override;
    void wake(std::uint64_t token) override;
    boost::asio::awaitable<void> wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
}  // namespace detail

namespace detail {
// Polls `rx` until it settles, waiting on an engine signal in between. However the wait ends (a
// value, or the frame destroyed with the engine) the waker is taken back from the channel: left
// there, the next UI-side send would wake into an io_context that may be gone.
template <class T, class Receiver>
boost::asio::awaitable<std::optional<T>> engine_poll(Receiver& rx) {
    auto signal = std::make_shared<EngineSignal>(co_await boost::asio::this_coro::executor);
    const Waker waker(signal, 1);
    struct Withdraw {
        Receiver& rx;
        const Waker& waker;
        ~Withdraw() { rx.withdraw(waker); }
    } withdraw{rx, waker};
    for (;;) {
        if (auto outcome = rx.poll(waker)) co_return std::move(*outcome);
        co_await signal->wait();
    }
}
}  // namespace detail

// From an engine coroutine: the next value of a UI-fed channel, or none once it is closed. The
// receiver must outlive the wait.
template <class T>
boost::asio::awaitable<std::optional<T>> engine_recv(mpsc::Receiver<T>& rx) {
    return detail::engine_poll<T>(rx);
}

template <class T>
boost::asio::awaitable<std::optional<T>> engine_recv(oneshot::Receiver<T>& rx) {
    return detail::engine_poll<T>(rx);
}

// From an engine coroutine: waits for a newer version of a watch channel and marks it seen
// (read it with borrow()); false once the sender is gone without a newer version.
template <class T>
boost::asio::awaitable<bool> engine_changed(watch::Receiver<T>& rx) {
    auto signal = std::make_shared<detail::EngineSignal>(co_await boost::asio::this_coro::executor);
    typename watch::Receiver<T>::PollSlot slot;
    struct Unlisten {
        watch::Receiver<T>& rx;
        typename watch::Receiver<T>::PollSlot& slot;
        ~Unlisten() { rx.unlisten(slot); }
    } unlisten{rx, slot};
    for (;;) {
        if (auto outcome = rx.poll_changed(slot, Waker(signal, 1))) co_return *outcome;
        co_await signal->wait();
    }
}

boost::asio::awaitable<void> engine_cancelled(CancellationToken token);

}  // namespace runtime
