#pragma once
// ChannelEnd: a sender's or a receiver's hold on the state its channel shares. The channel learns
// through the hold when an end comes and goes, so an end type needs no copy, move or destructor
// of its own, and a moved-from or default-constructed end (an empty hold) tells the channel
// nothing.
//
// `Hooks` says what an end means to its channel:
//   - `static void leave(State&)`: this end is gone (destroyed, or assigned over).
//   - `static void join(State&)`, optional: the channel counts ends of this kind (any number of
//     senders, any number of receivers), so the hold is copyable and every copy joins.
//     Without it the end is the only one of its kind and the hold is move-only.
// The hooks run on the thread that copies or lets go of the end, and lock the state themselves.
#include <memory>
#include <mutex>
#include <utility>

namespace runtime::detail {

template <class State, class Hooks>
class ChannelEnd {
    static constexpr bool counted = requires(State& s) { Hooks::join(s); };

public:
    ChannelEnd() = default;
    explicit ChannelEnd(std::shared_ptr<State> s) : state_(std::move(s)) {
        if constexpr (counted) {
            if (state_) Hooks::join(*state_);
        }
    }
    ChannelEnd(const ChannelEnd& other)
        requires counted
        : ChannelEnd(other.state_) {}
    ChannelEnd(ChannelEnd&& other) noexcept : state_(std::move(other.state_)) {}
    // The end given up is the one this held; it leaves when `other` goes out of scope.
    ChannelEnd& operator=(ChannelEnd other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~ChannelEnd() {
        if (state_) Hooks::leave(*state_);
    }

    // Lets go of the state without leaving, for an end that has told the channel itself (a
    // oneshot sender that sent).
    std::shared_ptr<State> take() noexcept { return std::exchange(state_, nullptr); }

    explicit operator bool() const noexcept { return state_ != nullptr; }
    State* operator->() const noexcept { return state_.get(); }
    State& operator*() const noexcept { return *state_; }
    State* get() const noexcept { return state_.get(); }
    // The shared state, for handing a new end of the same channel.
    const std::shared_ptr<State>& shared() const noexcept { return state_; }

private:
    std::shared_ptr<State> state_;
};

// Hooks for ends the channel only counts: the member `Count` of the state goes up and down under
// the state's mutex. An end whose last copy must wake someone derives its own leave from this.
template <auto Count>
struct CountedBy {
    template <class State>
    static void join(State& s) {
        std::lock_guard lock(s.mutex);
        ++(s.*Count);
    }
    template <class State>
    static void leave(State& s) {
        std::lock_guard lock(s.mutex);
        --(s.*Count);
    }
};

}  // namespace runtime::detail
