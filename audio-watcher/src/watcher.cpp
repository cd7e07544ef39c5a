/*
 * Runs the watcher thread and turns the hosts' answers into listings. The subscription's callback
 * puts a wake in one channel; the thread takes it, lists the hosts, runs watch_pass and sends the
 * resulting events through a second channel. The snapshot is made on the caller's thread during
 * the start and then moved into the worker, so it is never shared between the two. Subscribing has
 * to come before the first listing, otherwise a change between the two would go unnoticed.
 */
#include "audio_watcher/watcher.hpp"

#include <algorithm>
#include <system_error>

#include "core/log.hpp"
#include "runtime/thread_recv.hpp"

namespace audio_watcher {
namespace {

constexpr std::string_view watcher_log_target = "audio_watcher";

struct Wake {};

// std::tolower is undefined for negative values other than EOF, so each character passes through
// unsigned char.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::vector<HostListing> list_hosts(const platform::audio::AudioHostList& hosts) {
    std::vector<HostListing> listing;
    for (const auto& host : hosts) {
        if (host->name() == "ASIO") continue;
        listing.push_back(list_host(*host));
    }
    return listing;
}

// A default's record when it is not in the table: looked up on its host by id.
HostLookup lookup_on(const platform::audio::AudioHostList& hosts) {
    // The list is captured by reference and must outlive the lookup; both uses stay within a
    // single watch_pass call.
    return [&hosts](const std::string& id) -> std::optional<DeviceInfo> {
        for (const auto& host : hosts) {
            const std::string prefix = lower(host->name()) + ":";
            // Case is ignored only when choosing the host by its prefix; the device found there
            // must match the whole id exactly.
            if (!lower(id.substr(0, prefix.size())).starts_with(prefix) || host->name() == "ASIO") continue;
            const HostListing listing = list_host(*host);
            for (const auto* list : {&listing.outputs, &listing.inputs}) {
                if (!*list) continue;
                for (const DeviceInfo& device : **list) {
                    if (device.id == id) return device;
                }
            }
        }
        return std::nullopt;
    };
}

void watch_audio_devices(runtime::mpsc::Receiver<Wake>& wakes, runtime::mpsc::UnboundedSender<DeviceEvent>& events,
                         const platform::audio::AudioHostList& hosts, std::optional<DeviceSnapshot> previous) {
    while (runtime::recv_blocking(wakes)) {
        // Draining comes before listing: a wake that arrives while the hosts are being listed
        // stays queued and causes another pass, so its change is not missed.
        while (wakes.try_recv()) {
        }  // one pass serves every wake queued so far
        try {
            // If listing or comparing throws, the previous snapshot is untouched and the next wake
            // compares against it again.
            for (DeviceEvent& event : watch_pass(previous, list_hosts(hosts), lookup_on(hosts))) {
                (void)events.send(std::move(event));
            }
        } catch (const std::exception& e) {
            TLOG_ERROR(watcher_log_target, "device refresh broke off; the watcher carries on", core::log::kv("error", e.what()));
        }
    }
}

}  // namespace

std::string WatcherError::text() const {
    if (kind == Kind::ServerUnavailable) return "sound server unavailable: " + detail;
    return "audio watcher thread ended before it was ready";
}

HostListing list_host(platform::audio::AudioHost& host) {
    HostListing listing;
    listing.name = std::string(host.name());
    listing.prefix = lower(host.name()) + ":";
    if (auto outputs = host.output_devices()) {
        listing.outputs.emplace();
        for (const auto& device : *outputs) {
            const auto id = device->id();
            // The id is the key in the device tables, so a device that cannot give one is left
            // out. A missing name only falls back to the prefixed id.
            if (!id) continue;
            const auto name = device->name();
            listing.outputs->push_back({listing.prefix + *id, name ? *name : listing.prefix + *id, device->driver()});
        }
        // The default is read only when the list itself was readable; watch_pass ignores it
        // otherwise and keeps the earlier one.
        if (auto fallback = host.default_output_device()) {
            if (auto id = fallback->id()) listing.default_output = listing.prefix + *id;
        }
    }
    if (auto inputs = host.input_devices()) {
        listing.inputs.emplace();
        for (const auto& device : *inputs) {
            if (device.monitor) continue;
            listing.inputs->push_back({listing.prefix + device.id, device.name.empty() ? listing.prefix + device.id : device.name,
                                       device.driver});
        }
        // Two layers are checked: the call may fail, or succeed with no default input.
        if (auto id = host.default_input_id(); id && *id) listing.default_input = listing.prefix + **id;
    }
    return listing;
}

core::expected<WatcherHandle, WatcherError> spawn_watcher(platform::audio::AudioHostList hosts, const Subscribe& subscribe) {
    auto [wake_tx, wake_rx] = runtime::mpsc::unbounded_channel<Wake>();
    auto [event_tx, event_rx] = runtime::mpsc::unbounded_channel<DeviceEvent>();
    // The wake sender moves into the callback and lives as long as it does, which ties the
    // worker's loop to the subscription.
    auto subscription = subscribe([wake = std::move(wake_tx)]() mutable { (void)wake.send(Wake{}); });
    if (!subscription) return core::unexpected(WatcherError{WatcherError::Kind::ServerUnavailable, subscription.error()});

    // The first listing only records what is there.
    std::optional<DeviceSnapshot> previous;
    (void)watch_pass(previous, list_hosts(hosts), lookup_on(hosts));

    // Members are destroyed in reverse order: the subscription goes first and takes the wake
    // sender with it, so the loop can end before the thread is dropped.
    WatcherHandle handle{std::move(event_rx), {}, std::move(*subscription)};
    try {
        // The worker owns its channels, hosts and snapshot, so it refers to no local of this call
        // after the return.
        handle.thread = runtime::WorkerThread(
            "audio-watcher", [wakes = std::move(wake_rx), events = std::move(event_tx), hosts = std::move(hosts),
                              previous = std::move(previous)]() mutable {
                watch_audio_devices(wakes, events, hosts, std::move(previous));
            });
    } catch (const std::system_error&) {
        return core::unexpected(WatcherError{});
    }
    return handle;
}

}  // namespace audio_watcher
