#pragma once
// BoundedQueue<T>: a bounded lock-free multi-producer multi-consumer queue of fixed-size values.
//
// This is the queue of the audio path: the command queue into a mixer (many producers, the audio
// callback as consumer) and the retire queue out of it (the audio callback as producer, the
// feeder thread as consumer). Storage for every slot is allocated once, in the constructor;
// pushing and popping never allocate, never free, never lock and never block. A full queue
// refuses the value and leaves it with the caller; nothing is ever overwritten.
//
// Design: an array of slots, each with a sequence number (the bounded MPMC queue of D. Vyukov).
// A producer claims a slot by advancing the enqueue position with a compare-exchange; the slot's
// sequence tells whether it is free for that lap. Contended claims spin with growing back-off and
// then yield the thread; they never sleep.
//
// A popped value is moved out of its slot; the slot keeps the moved-from value (an empty handle
// or an empty list), so taking a value never releases memory on the consumer's thread.
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace tolvane::engine::playback {

template <class T>
class BoundedQueue {
public:
    // `capacity` is rounded up to a power of two (at least 2).
    explicit BoundedQueue(std::size_t capacity)
        : mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1), slots_(new Slot[mask_ + 1]) {
        for (std::size_t i = 0; i <= mask_; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    std::size_t capacity() const noexcept { return mask_ + 1; }

    // Moves `value` into the queue and returns true, or returns false when the queue is full and
    // leaves `value` untouched.
    bool try_push(T&& value) noexcept {
        Slot* slot = nullptr;
        std::size_t pos = enqueue_.load(std::memory_order_relaxed);
        for (unsigned spins = 0;; ++spins) {
            slot = &slots_[pos & mask_];
            const std::size_t seq = slot->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
                back_off(spins);
            } else if (diff < 0) {
                return false;  // the slot of this lap still holds an unread value: full
            } else {
                pos = enqueue_.load(std::memory_order_relaxed);
            }
        }
        slot->value = std::move(value);
        slot->sequence.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Moves the oldest value into `out` and returns true, or returns false when empty.
    bool try_pop(T& out) noexcept {
        Slot* slot = nullptr;
        std::size_t pos = dequeue_.load(std::memory_order_relaxed);
        for (unsigned spins = 0;; ++spins) {
            slot = &slots_[pos & mask_];
            const std::size_t seq = slot->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (diff == 0) {
                if (dequeue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
                back_off(spins);
            } else if (diff < 0) {
                return false;
            } else {
                pos = dequeue_.load(std::memory_order_relaxed);
            }
        }
        out = std::move(slot->value);
        slot->sequence.store(pos + mask_ + 1, std::memory_order_release);
        return true;
    }

    // A snapshot for tests and diagnostics; exact only while nobody pushes or pops.
    std::size_t approximate_size() const noexcept {
        return enqueue_.load(std::memory_order_relaxed) - dequeue_.load(std::memory_order_relaxed);
    }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        T value{};
    };

    static void back_off(unsigned spins) noexcept {
        if (spins < 16) {
            for (unsigned i = 0; i < (1u << (spins / 2)); ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            std::this_thread::yield();
        }
    }

    const std::size_t mask_;
    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<std::size_t> enqueue_{0};
    alignas(64) std::atomic<std::size_t> dequeue_{0};
};

}  // namespace tolvane::engine::playback
