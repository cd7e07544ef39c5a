#include "runtime/engine.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

namespace runtime {

namespace asio = boost::asio;
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

EngineExecutor::EngineExecutor(unsigned threads)
    : guard_(new WorkGuard(io_.get_executor()), [](void* g) { delete static_cast<WorkGuard*>(g); }) {
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

EngineExecutor::~EngineExecutor() { shutdown(); }

void EngineExecutor::shutdown() {
    guard_.reset();
    io_.stop();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    // Shutting the services down destroys every queued handler and pending operation; the
    // io_context itself stays usable as an object until the destructor (where this runs again
    // and finds nothing).
    io_.destroy_pending_work();
}

namespace detail {

struct EngineSignal::Impl {
    explicit Impl(const asio::any_io_executor& ex) : channel(ex, 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

EngineSignal::EngineSignal(const asio::any_io_executor& ex) : impl_(std::make_unique<Impl>(ex)) {}
EngineSignal::~EngineSignal() = default;

void EngineSignal::wake(std::uint64_t) {
    impl_->channel.try_send(boost::system::error_code{});  // full: a wake is already pending
}

asio::awaitable<void> EngineSignal::wait() {
    co_await impl_->channel.async_receive(asio::as_tuple(asio::use_awaitable));
}

}  // namespace detail

asio::awaitable<void> engine_cancelled(CancellationToken token) {
    auto signal = std::make_shared<detail::EngineSignal>(co_await asio::this_coro::executor);
    const auto registration = token.wake_on_cancel(Waker(signal, 1));
    while (!token.is_cancelled()) co_await signal->wait();
}

}  // namespace runtime
