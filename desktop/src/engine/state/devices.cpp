/*
 * Lists audio devices host by host and merges the result into the store's output and input tables.
 * The listing can block, so refresh_output_devices hands it to run_blocking and touches the store
 * only after that returns. An ASIO host is listed under the driver lock when one is supplied; if
 * the lock stays taken, the listing is marked busy and the merge keeps the entries already known.
 * A busy first listing leads to another refresh later.
 */
#include "engine/state/devices.hpp"

#include <algorithm>
#include <thread>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/output.hpp"
#include "engine/playback/device_manager.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::string_view devices_log_target = "Tolvane::engine::state::devices";
constexpr auto asio_poll = std::chrono::milliseconds(50);
constexpr auto asio_wait = std::chrono::seconds(3);
constexpr auto busy_retry = std::chrono::seconds(5);

// Hosts with any other name give no kind, and the callers pass over them.
std::optional<HostKind> host_kind(std::string_view name) {
    if (name == "ASIO") return HostKind::Asio;
    if (name == "WASAPI") return HostKind::Wasapi;
    return std::nullopt;
}

// Gives the highest channel count over the supported output configurations; 0 also stands for a
// device whose configurations could not be read.
std::uint16_t largest_channels(const platform::audio::AudioDevice& device) {
    auto configs = device.supported_output_configs();
    if (!configs) return 0;
    std::uint16_t most = 0;
    for (const auto& c : *configs) most = std::max(most, c.channels);
    return most;
}

// Entries carry the id text outputs and timecode sources store ("wasapi:<sink>"); the name shown
// falls back to the backend's id.
void list_host(platform::audio::AudioHost& host, HostKind kind, DeviceListing& out) {
    // Each direction is stored only if its listing succeeded. A failed one leaves the kind absent,
    // which differs from a present but empty list.
    if (auto devices = host.output_devices()) {
        std::vector<DeviceEntry> list;
        for (const auto& d : *devices) {
            auto id = d->id();
            // A device without an id is left out, because outputs refer to devices by id; one
            // without a name is still usable.
            if (!id) continue;
            auto name = d->name();
            list.push_back({audio_device_id(host.name(), *id), name ? *name : *id, largest_channels(*d)});
        }
        out.outputs[kind] = std::move(list);
    }
    if (auto inputs = host.input_devices()) {
        std::vector<DeviceEntry> list;
        for (const auto& d : *inputs) list.push_back({audio_device_id(host.name(), d.id), d.name, d.channels});
        out.inputs[kind] = std::move(list);
    }
}

// Built outside the coroutine (g++ 12 mis-handles lambda captures made inside one).
DeviceListing run_listing(const std::function<DeviceListing()>& list) { return list(); }

}  // namespace

void merge_output_device_list(DeviceTable& stored, DeviceTable fresh) {
    auto known = stored.find(HostKind::Asio);
    // With no ASIO entry to preserve, the fresh table simply takes over.
    if (known == stored.end()) {
        stored = std::move(fresh);
        return;
    }
    std::vector<DeviceEntry> fresh_asio;
    if (auto it = fresh.find(HostKind::Asio); it != fresh.end()) fresh_asio = std::move(it->second);
    // Starts from the known ASIO list and overlays the fresh one by id. Known A with 2 channels
    // and B, fresh A with 8 and C, give A with 8, B and C. When the driver was busy, fresh_asio is
    // empty and the known list survives unchanged.
    std::vector<DeviceEntry> merged = known->second;
    for (auto& entry : fresh_asio) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const DeviceEntry& e) { return e.id == entry.id; });
        if (same != merged.end()) *same = std::move(entry);
        else merged.push_back(std::move(entry));
    }
    // The merged list goes into the fresh table, which then replaces the stored one, so other
    // kinds missing from the fresh listing disappear.
    fresh[HostKind::Asio] = std::move(merged);
    stored = std::move(fresh);
}

DeviceListing list_audio_devices(const platform::audio::AudioHostList& hosts, const AsioLockWait& wait) {
    DeviceListing out;
    for (const auto& host : hosts) {
        auto kind = host_kind(host->name());
        if (!kind) continue;
        // Only ASIO needs the lock, and without a lock to wait for it is listed directly like the
        // others.
        if (*kind != HostKind::Asio || !wait.lock) {
            list_host(*host, *kind, out);
            continue;
        }
        auto deadline = wait.clock->now() + asio_wait;
        // The first try comes before any sleep, so a free driver costs no delay. Once taken, the
        // lock is held through list_host and released at the end of this pass of the loop.
        std::unique_lock lock(*wait.lock, std::try_to_lock);
        while (!lock.owns_lock() && wait.clock->now() < deadline) {
            if (wait.sleep) wait.sleep(asio_poll);
            else std::this_thread::sleep_for(asio_poll);
            lock.try_lock();
        }
        if (!lock.owns_lock()) {
            TLOG_INFO(devices_log_target, "ASIO driver busy, keeping its device list");
            out.asio_busy = true;
            // Only this host is skipped; the remaining ones are still listed.
            continue;
        }
        list_host(*host, *kind, out);
    }
    return out;
}

std::optional<std::string> default_output_device_id(const platform::audio::AudioHostList& hosts) {
    for (const auto& host : hosts) {
        auto kind = host_kind(host->name());
        // An empty kind also compares unequal here, so unknown hosts are skipped too. The first
        // WASAPI host decides: if it has no default device or no id, the search ends with none.
        if (kind != HostKind::Wasapi) continue;
        auto device = host->default_output_device();
        if (!device) return std::nullopt;
        auto id = device->id();
        if (!id) return std::nullopt;
        return audio_device_id(host->name(), *id);
    }
    return std::nullopt;
}

runtime::Task<void> refresh_output_devices(AppStore& store) {
    std::function<DeviceListing()> list = store.services().list_audio_devices;
    if (!list) co_return;
    auto job = co_await run_blocking(std::bind_front(&run_listing, list));
    // A job that gave no result leaves both tables as they were.
    if (!job) co_return;
    // Logged before the merge, which moves the lists out of the job.
    for (const auto& [kind, devices] : job->outputs) {
        for (const auto& d : devices) {
            TLOG_INFO(devices_log_target, "available output device", core::log::kv("host", host_kind_name(kind)),
                      core::log::kv("id", d.id), core::log::kv("name", d.name), core::log::kv("channels", d.channels));
        }
    }
    store.field(&GlobalStore::output_devices, StoreField::output_devices).update([&](DeviceTable& t) {
        merge_output_device_list(t, std::move(job->outputs));
    });
    store.field(&GlobalStore::input_devices, StoreField::input_devices).update([&](DeviceTable& t) {
        merge_output_device_list(t, std::move(job->inputs));
    });
    // The device manager looks at the new lists now, not at its next 3-second pass: at start the
    // outputs open as soon as the devices are known.
    playback::device_wake().notify();
    // Read after the merge, so it covers ASIO devices known from earlier refreshes. The retry is
    // needed only when the driver was busy and there is no older list to fall back on.
    bool has_asio = store.peek().output_devices.contains(HostKind::Asio);
    if (job->asio_busy && !has_asio) {
        co_await runtime::sleep(busy_retry);
        spawn_output_device_refresh(store);
    }
}

void spawn_output_device_refresh(AppStore& store) {
    // The task is detached and holds the store by reference, so the store must outlive it,
    // including the retry's sleep.
    runtime::UiExecutor::current().spawn(refresh_output_devices(store)).detach();
}

}  // namespace tolvane::engine::state
