#pragma once
// Memo<T>: a value computed from signals, store paths and other memos. It computes at once when
// created, tracking what it reads, and recomputes synchronously whenever one of those changes.
// Its own readers are notified only when the recomputed value differs (operator==) from the
// previous one, so a change that leaves the memo's value alone re-runs nothing downstream.
// Handles are copyable and share the memo.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "reactive/signal.hpp"

namespace reactive {

namespace detail {
template <class T>
class MemoNode final : public Readable<T>, public Observer {
public:
    explicit MemoNode(std::function<T()> compute) : compute_(std::move(compute)), value_(track_in(compute_)) {}
    const T& peek_ref() override { return value_; }
    Source& source() override { return changed_; }

private:
    void on_source_changed() override {
        T next = track_in(compute_);
        if (next == value_) return;
        value_ = std::move(next);
        changed_.notify();
    }
    std::function<T()> compute_;
    T value_;
    Source changed_;
};
}  // namespace detail

template <class T>
class Memo {
public:
    // Only for a computation: left unconstrained it would also take a non-const Memo and hide
    // the copy constructor.
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Memo> && std::is_invocable_r_v<T, F&>)
    explicit Memo(F&& compute) : node_(std::make_shared<detail::MemoNode<T>>(std::forward<F>(compute))) {}

    T read() const { return read_only().read(); }
    template <class F>
    decltype(auto) with(F&& f) const {
        return read_only().with(std::forward<F>(f));
    }
    const T& peek() const { return node_->peek_ref(); }
    ReadSignal<T> read_only() const { return ReadSignal<T>(node_); }
    operator ReadSignal<T>() const { return read_only(); }
    bool operator==(const Memo& o) const noexcept { return node_ == o.node_; }

private:
    std::shared_ptr<detail::MemoNode<T>> node_;
};

template <class F>
Memo(F&&) -> Memo<std::invoke_result_t<F&>>;

}  // namespace reactive
