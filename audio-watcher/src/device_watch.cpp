/*
 * Builds a snapshot from the new listing and reports how it differs from the stored one. The
 * snapshot is completed first, with unread lists filled in from the old one, so the comparison
 * that follows needs no special case for failures. Events leave in a fixed order: connections,
 * disconnections, then default changes, with outputs before inputs in each group. The caller owns
 * the snapshot and must hand the same one to each pass.
 */
#include "audio_watcher/device_watch.hpp"

namespace audio_watcher {

namespace {

// The tables mix the devices of several hosts, so the id prefix picks out one host's entries: with
// "wasapi:", "wasapi:a" is copied and "other:a" is not.
void carry_over(const DeviceTable& old_table, DeviceTable& table, const std::string& prefix) {
    for (const auto& [id, info] : old_table) {
        if (id.starts_with(prefix)) table[id] = info;
    }
}

// Walks the new defaults only, so a host with no entry there yields no event even if it had a
// default before.
void default_events(const std::map<std::string, std::optional<std::string>>& old_defaults,
                    const std::map<std::string, std::optional<std::string>>& defaults, const DeviceTable& table,
                    DeviceEventKind kind, const HostLookup& lookup, std::vector<DeviceEvent>& events) {
    for (const auto& [host, now] : defaults) {
        const auto before = old_defaults.find(host);
        // A host without an earlier entry counts as having had no default: a first default is an
        // event, a first none is not.
        const std::optional<std::string> old = before == old_defaults.end() ? std::nullopt : before->second;
        if (old == now) continue;
        events.push_back({kind, now ? describe_device(*now, table, lookup) : DeviceInfo{}});
    }
}

}  // namespace

DeviceInfo describe_device(const std::string& id, const DeviceTable& known, const HostLookup& lookup) {
    if (const auto it = known.find(id); it != known.end()) return it->second;
    // An empty std::function throws when called, hence the first test. An id without a colon
    // carries no host prefix, so no host is asked.
    if (lookup && id.find(':') != std::string::npos) {
        if (auto found = lookup(id)) return *found;
    }
    return {id, id, std::nullopt};
}

std::vector<DeviceEvent> watch_pass(std::optional<DeviceSnapshot>& previous, const std::vector<HostListing>& listing,
                                    const HostLookup& lookup) {
    DeviceSnapshot next;
    for (const HostListing& host : listing) {
        if (host.name == "ASIO") continue;  // drivers are listed by the device tables, not watched
        if (host.outputs) {
            for (const auto& device : *host.outputs) next.output_devices[device.id] = device;
            next.default_output[host.name] = host.default_output;
        } else if (previous) {
            carry_over(previous->output_devices, next.output_devices, host.prefix);
            if (const auto d = previous->default_output.find(host.name); d != previous->default_output.end()) {
                next.default_output[host.name] = d->second;
            }
        }
        if (host.inputs) {
            for (const auto& device : *host.inputs) next.input_devices[device.id] = device;
            next.default_input[host.name] = host.default_input;
        } else if (previous) {
            carry_over(previous->input_devices, next.input_devices, host.prefix);
            if (const auto d = previous->default_input.find(host.name); d != previous->default_input.end()) {
                next.default_input[host.name] = d->second;
            }
        }
    }
    std::vector<DeviceEvent> events;
    if (previous) {
        // Only ids are compared. A new name or driver under a known id gives no event, though the
        // new record is stored.
        for (const auto& [id, info] : next.output_devices) {
            if (!previous->output_devices.contains(id)) events.push_back({DeviceEventKind::Connected, info});
        }
        for (const auto& [id, info] : next.input_devices) {
            if (!previous->input_devices.contains(id)) events.push_back({DeviceEventKind::Connected, info});
        }
        for (const auto& [id, info] : previous->output_devices) {
            if (!next.output_devices.contains(id)) events.push_back({DeviceEventKind::Disconnected, info});
        }
        for (const auto& [id, info] : previous->input_devices) {
            if (!next.input_devices.contains(id)) events.push_back({DeviceEventKind::Disconnected, info});
        }
        default_events(previous->default_output, next.default_output, next.output_devices,
                       DeviceEventKind::DefaultOutputChanged, lookup, events);
        default_events(previous->default_input, next.default_input, next.input_devices, DeviceEventKind::DefaultInputChanged,
                       lookup, events);
    }
    // Nothing before this line changes the stored snapshot, so a pass that throws leaves it as the
    // base for the next one.
    previous = std::move(next);
    return events;
}

}  // namespace audio_watcher
