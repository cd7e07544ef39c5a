#pragma once
// LiveSlot: a value that a UI-side writer replaces while the audio callback plays from it, with
// neither side waiting for the other. A one-value mailbox: the writer boxes each new value and
// exchanges the box in (freeing the box the callback never took); the callback takes the box
// when there is one, once per block, and hands the box it replaces to its retire queue, so it
// never locks and never frees.
//
// One writer at a time (the thread that builds the track, then the UI thread); `load` belongs
// to the writer and answers the value it published last.
#include <atomic>
#include <memory>

namespace tolvane::engine::playback {

template <class T>
class LiveSlot {
public:
    using Value = std::shared_ptr<const T>;
    struct Box {
        Value value;
    };
    using Taken = std::unique_ptr<Box>;

    LiveSlot() = default;
    LiveSlot(const LiveSlot&) = delete;
    LiveSlot& operator=(const LiveSlot&) = delete;
    ~LiveSlot() { delete mailbox_.load(std::memory_order_acquire); }

    // Writer.
    void store(Value value) {
        latest_ = value;
        auto box = std::make_unique<Box>(Box{std::move(value)});
        const Taken untaken(mailbox_.exchange(box.release(), std::memory_order_acq_rel));
    }
    Value load() const { return latest_; }

    // The audio callback: the value published since the last take, none when there is none.
    Taken take() noexcept {
        if (mailbox_.load(std::memory_order_relaxed) == nullptr) return nullptr;
        return Taken(mailbox_.exchange(nullptr, std::memory_order_acquire));
    }

private:
    std::atomic<Box*> mailbox_{nullptr};
    Value latest_;
};

}  // namespace tolvane::engine::playback
