#include "engine/playback/audio_feeder_link.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::string_view log_target = "tolvane::engine::playback";
std::atomic<std::uint64_t> next_feeder_number{1};

struct Channel {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::unique_ptr<FeederJob>> incoming;
    bool closed = false;
};

class ChannelSender : public FeederJobSender {
public:
    ChannelSender(std::shared_ptr<Channel> channel, std::thread thread)
        : channel_(std::move(channel)), thread_(std::move(thread)) {}
    ~ChannelSender() override {
        {
            std::lock_guard lock(channel_->mutex);
            channel_->closed = true;
        }
        channel_->wake.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    core::expected<void, std::string> send(std::unique_ptr<FeederJob> job) override {
        std::lock_guard lock(channel_->mutex);
        if (channel_->closed) return core::unexpected(std::string("sending on a closed channel"));
        channel_->incoming.push_back(std::move(job));
        channel_->wake.notify_all();
        return {};
    }

private:
    std::shared_ptr<Channel> channel_;
    std::thread thread_;
};

void feeder_loop(std::shared_ptr<Channel> channel, std::shared_ptr<RetireQueue> retire) {
    std::vector<std::unique_ptr<FeederJob>> jobs;
    for (;;) {
        RetiredObject object;
        while (retire->try_pop(object)) object = RetiredObject{};
        std::unique_lock lock(channel->mutex);
        for (auto& job : channel->incoming) jobs.push_back(std::move(job));
        channel->incoming.clear();
        if (channel->closed) break;
        channel->wake.wait_for(lock, jobs.empty() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(20));
    }
    RetiredObject object;
    while (retire->try_pop(object)) object = RetiredObject{};
}

}  // namespace

std::optional<FeederHandles> spawn_retire_feeder(const std::string& device, std::uint32_t) {
    auto retire = std::make_shared<RetireQueue>(retire_queue_capacity);
    auto channel = std::make_shared<Channel>();
    try {
        const std::uint64_t n = next_feeder_number.fetch_add(1, std::memory_order_relaxed);
        std::thread thread([channel, retire, n] {
            const std::string name = "audio-feeder " + std::to_string(n);
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            feeder_loop(channel, retire);
        });
        return FeederHandles{std::make_unique<ChannelSender>(channel, std::move(thread)), retire};
    } catch (const std::system_error& e) {
        TLOG_ERROR(log_target, "failed to spawn audio feeder thread: {}", e.what(), core::log::kv("device", device));
        return std::nullopt;
    }
}

}  // namespace tolvane::engine::playback
