#pragma once
// Blocking work awaited from an engine coroutine: the job runs on the blocking pool and the
// coroutine resumes on its engine executor with the job's value. The job holds that executor
// until it is destroyed on the pool, so the pool must end between the engine's shutdown() and
// its destruction (a result posted to the stopped engine is dropped at once). Include only from
// engine networking sources (it brings in Asio).
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>

#include "runtime/blocking_pool.hpp"

namespace tolvane::engine::timecode {

template <class F, class R = std::invoke_result_t<F>>
boost::asio::awaitable<R> run_on_pool(runtime::BlockingPool& pool, F job) {
    const auto ex = co_await boost::asio::this_coro::executor;
    // Named, not a temporary of the co_await expression: g++ 12 destroys some of those twice, and
    // a second destruction of the executor copy the initiation holds (a strand's, shared and
    // counted) frees it under its other holders.
    auto initiation = [&pool, ex](auto handler, F work) mutable {
        pool.submit([ex, handler = std::move(handler), work = std::move(work)]() mutable {
            R value = work();
            boost::asio::post(ex, [handler = std::move(handler), value = std::move(value)]() mutable {
                std::move(handler)(std::move(value));
            });
        });
    };
    auto result = boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(R)>(
        std::move(initiation), boost::asio::use_awaitable, std::move(job));
    co_return co_await std::move(result);
}

}  // namespace tolvane::engine::timecode
