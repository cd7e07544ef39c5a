#pragma once
// The bounded queue between an analysis's decoding thread and one of its workers: one producer,
// one consumer, at most `capacity` shared read-only sample blocks. A full queue makes the
// producer wait, an empty one the consumer. The producer closes it after its last block; the
// consumer drains what is left and then sees the end. A consumer that gives up (its thread is
// ending) makes every later push refuse, so the decoder stops instead of waiting for ever.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvane::engine::analytics {

// Interleaved samples, whole frames except possibly at the very end of a file, values finite.
using SampleBlock = std::shared_ptr<const std::vector<float>>;

class BlockQueue {
public:
    explicit BlockQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits while the queue is full; false when the consumer has gone.
    bool push(SampleBlock block) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return consumer_gone_ || blocks_.size() < capacity_; });
        if (consumer_gone_) return false;
        blocks_.push_back(std::move(block));
        ready_.notify_one();
        return true;
    }
    // The next block; none once the queue is closed and empty.
    std::optional<SampleBlock> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !blocks_.empty(); });
        if (blocks_.empty()) return std::nullopt;
        auto block = std::move(blocks_.front());
        blocks_.pop_front();
        space_.notify_one();
        return block;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    void consumer_gone() {
        std::lock_guard lock(mutex_);
        consumer_gone_ = true;
        blocks_.clear();
        space_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::deque<SampleBlock> blocks_;
    std::size_t capacity_;
    bool closed_ = false;
    bool consumer_gone_ = false;
};

}  // namespace tolvane::engine::analytics
