/*
 * Starts a numbered worker thread around a body function and hands back the two ways to reach it:
 * a channel for jobs and a queue for retired objects. The body runs on that thread and takes from
 * both. Destroying the sender closes the channel and then joins the thread, so a body must return
 * once its channel reports closed, or the join never ends.
 */
#include "engine/playback/audio_feeder_link.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/log.hpp"
#include "engine/playback/feeder_thread.hpp"
#include "runtime/thread_recv.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::string_view audio_feeder_link_log_target = "Tolvane::engine::playback::feeder";
std::atomic<std::uint64_t> next_feeder_number{1};

class ThreadJobSender final : public FeederJobSender {
public:
    ThreadJobSender(runtime::mpsc::UnboundedSender<std::unique_ptr<FeederJob>> jobs, runtime::WorkerThread thread)
        : jobs_(std::move(jobs)), thread_(std::move(thread)) {}
    ThreadJobSender(const ThreadJobSender&) = delete;
    ThreadJobSender& operator=(const ThreadJobSender&) = delete;
    // The sender has to go before the join: while it is held the channel stays open, the body
    // keeps waiting and the join would block for good.
    ~ThreadJobSender() override {
        jobs_ = {};  // the quit request: the channel closes once the thread has drained it
        thread_.join();
    }

    core::expected<void, std::string> send(std::unique_ptr<FeederJob> job) override {
        if (!jobs_.send(std::move(job))) return core::unexpected(std::string("sending on a closed channel"));
        return {};
    }

private:
    runtime::mpsc::UnboundedSender<std::unique_ptr<FeederJob>> jobs_;
    runtime::WorkerThread thread_;
};

// The stand-in's body: holds every job until the channel closes.
void hold_jobs(FeederJobReceiver& incoming, RetireQueue& retire) {
    // Jobs are kept without being run, and are destroyed on this thread when the function returns.
    std::vector<std::unique_ptr<FeederJob>> jobs;
    for (;;) {
        drop_retired(retire);
        // The timeout brings the loop back to drop_retired even when no job comes: after 250 ms
        // while none is held, after 20 ms from the first job on.
        const auto wait = jobs.empty() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(20);
        auto job = runtime::recv_until(incoming, std::chrono::steady_clock::now() + wait);
        if (job) {
            jobs.push_back(std::move(*job));
        } else if (job.error() == runtime::RecvError::Closed) {
            break;
        }
    }
    drop_retired(retire);
}

}  // namespace

void drop_retired(RetireQueue& queue) {
    RetiredObject object;
    while (queue.try_pop(object)) {
        // Releases the popped object at once instead of keeping it until the next pop overwrites
        // it.
        object = RetiredObject{};
    }
}

std::optional<FeederHandles> start_feeder_thread(const std::string& device, FeederBody body) {
    auto retire = std::make_shared<RetireQueue>(retire_queue_capacity);
    auto [jobs, incoming] = runtime::mpsc::unbounded_channel<std::unique_ptr<FeederJob>>();
    try {
        const std::uint64_t n = next_feeder_number.fetch_add(1, std::memory_order_relaxed);
        // The thread owns the receiver and shares the retire queue, so the queue outlives
        // whichever side lets go first.
        runtime::WorkerThread thread("audio-feeder " + std::to_string(n),
                                     [body = std::move(body), incoming = std::move(incoming), retire]() mutable {
                                         body(incoming, *retire);
                                     });
        return FeederHandles{std::make_unique<ThreadJobSender>(std::move(jobs), std::move(thread)), retire};
    } catch (const std::system_error& e) {
        TLOG_ERROR(audio_feeder_link_log_target, "failed to spawn audio feeder thread: {}", e.what(), core::log::kv("device", device));
        return std::nullopt;
    }
}

std::optional<FeederHandles> spawn_retire_feeder(const std::string& device, std::uint32_t) {
    return start_feeder_thread(device, hold_jobs);
}

}  // namespace tolvane::engine::playback
