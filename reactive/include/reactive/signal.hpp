#pragma once
// Signal<T>: a value on the UI thread with copyable, shared handles (copies refer to the same
// value; == compares identity). read() subscribes the current observer (a scope's render, a memo,
// an effect); peek() does not. write()/update() always notify; set_if_different() notifies only
// when the new value differs. Notification marks renders dirty, recomputes memos and queues
// effects (reactive/effect.hpp); nothing re-runs inside the write except memo computations.
//
// ReadSignal<T> is a read-only view of a Signal<T> or a Memo<T>.
#include <memory>
#include <utility>

#include "reactive/graph.hpp"

namespace reactive {

namespace detail {
template <class T>
struct Readable {
    virtual ~Readable() = default;
    virtual const T& peek_ref() = 0;
    virtual Source& source() = 0;
};

template <class T>
struct SignalNode final : Readable<T> {
    explicit SignalNode(T v) : value(std::move(v)) {}
    const T& peek_ref() override { return value; }
    Source& source() override { return changed; }
    T value;
    Source changed;
};
}  // namespace detail

template <class T>
class ReadSignal {
public:
    ReadSignal() = default;
    explicit ReadSignal(std::shared_ptr<detail::Readable<T>> node) : node_(std::move(node)) {}

    T read() const {
        node_->source().track();
        return node_->peek_ref();
    }
    // Reads without copying: `f(const T&)`; subscribes like read().
    template <class F>
    decltype(auto) with(F&& f) const {
        node_->source().track();
        return std::forward<F>(f)(node_->peek_ref());
    }
    const T& peek() const { return node_->peek_ref(); }
    bool operator==(const ReadSignal& o) const noexcept { return node_ == o.node_; }

private:
    std::shared_ptr<detail::Readable<T>> node_;
};

template <class T>
class Signal {
public:
    Signal() : node_(std::make_shared<detail::SignalNode<T>>(T{})) {}
    explicit Signal(T initial) : node_(std::make_shared<detail::SignalNode<T>>(std::move(initial))) {}

    T read() const {
        node_->changed.track();
        return node_->value;
    }
    template <class F>
    decltype(auto) with(F&& f) const {
        node_->changed.track();
        return std::forward<F>(f)(std::as_const(node_->value));
    }
    const T& peek() const { return node_->value; }

    void write(T value) const {
        node_->value = std::move(value);
        node_->changed.notify();
    }
    // Edits in place (`f(T&)`), then notifies once.
    template <class F>
    void update(F&& f) const {
        std::forward<F>(f)(node_->value);
        node_->changed.notify();
    }
    // Writes and notifies only when `value` differs from the current one. True when it wrote.
    bool set_if_different(T value) const {
        if (node_->value == value) return false;
        write(std::move(value));
        return true;
    }

    ReadSignal<T> read_only() const { return ReadSignal<T>(node_); }
    operator ReadSignal<T>() const { return read_only(); }
    bool operator==(const Signal& o) const noexcept { return node_ == o.node_; }

private:
    std::shared_ptr<detail::SignalNode<T>> node_;
};

}  // namespace reactive
