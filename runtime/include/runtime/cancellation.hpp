#pragma once
// Cancellation tokens, usable from any thread. Copies of a token share one state. cancel()
// cancels the token and, recursively, every child made with child_token(); cancelling a child
// leaves its parent alone, and dropping a token in between cuts nothing off (a child keeps its
// parent's state alive). A child of an already cancelled token starts cancelled. Tasks wait
// with co_await token.cancelled(), which resumes them on their own executor.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime {

namespace detail {
struct TokenState;
}

class WakerRegistration;

// GCC 12 warns, where a whole store holding tokens is built and dropped in one function at -O2
// and above, that the implicit destructor reads the shared state's count uninitialized; every
// constructor sets it, so the report is false and silenced for this class only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
class CancellationToken {
public:
    CancellationToken();
    // Copies share the state; there is no moved-from empty token (a move is a copy).
    CancellationToken(const CancellationToken&) = default;
    CancellationToken& operator=(const CancellationToken&) = default;

    void cancel() const;
    bool is_cancelled() const noexcept;
    CancellationToken child_token() const;

    // Low level, for adapters: registers `w` to be woken on cancellation (at once when already
    // cancelled); returns an id for unregister().
    std::uint64_t register_waker(Waker w) const;
    void unregister(std::uint64_t id) const noexcept;

    // register_waker whose registration ends with the returned guard's scope.
    [[nodiscard]] WakerRegistration wake_on_cancel(Waker w) const;

    // From a task: completes when the token is cancelled.
    auto cancelled() const {
        struct Awaiter {
            const CancellationToken* token;
            std::uint64_t id = 0;
            ~Awaiter() {
                if (id) token->unregister(id);
            }
            bool await_ready() const noexcept { return token->is_cancelled(); }
            void await_suspend(core::coroutine_handle<> h) { id = token->register_waker(detail::park_current(h)); }
            void await_resume() noexcept {}
        };
        return Awaiter{this};
    }

    // Cancels the token when the guard is destroyed, unless disarmed.
    class DropGuard;
    DropGuard drop_guard() const;

    bool operator==(const CancellationToken& o) const noexcept { return state_ == o.state_; }

private:
    explicit CancellationToken(std::shared_ptr<detail::TokenState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TokenState> state_;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A waker registered with a token for as long as this guard lives.
class WakerRegistration {
public:
    WakerRegistration(const CancellationToken& token, Waker w)
        : token_(token), id_(token.register_waker(std::move(w))) {}
    WakerRegistration(const WakerRegistration&) = delete;
    WakerRegistration& operator=(const WakerRegistration&) = delete;
    ~WakerRegistration() { token_.unregister(id_); }

private:
    CancellationToken token_;
    std::uint64_t id_;
};

inline WakerRegistration CancellationToken::wake_on_cancel(Waker w) const { return WakerRegistration(*this, std::move(w)); }

class CancellationToken::DropGuard {
public:
    explicit DropGuard(CancellationToken t) : token_(std::move(t)) {}
    DropGuard(DropGuard&& o) noexcept : token_(std::move(o.token_)), armed_(std::exchange(o.armed_, false)) {}
    DropGuard(const DropGuard&) = delete;
    ~DropGuard() {
        if (armed_) token_.cancel();
    }
    CancellationToken disarm() {
        armed_ = false;
        return token_;
    }

private:
    CancellationToken token_;
    bool armed_ = true;
};

inline CancellationToken::DropGuard CancellationToken::drop_guard() const { return DropGuard(*this); }

}  // namespace runtime
