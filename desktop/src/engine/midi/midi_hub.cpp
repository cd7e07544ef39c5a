#include "engine/midi/midi_hub.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "engine/midi/midi_devices.hpp"
#include "engine/midi/midi_output.hpp"
#include "engine/timecode/mtc_output.hpp"

namespace tolvane::engine::midi {
namespace {

struct PortLists {
    std::mutex lock;
    MidiPortLists lists;
};
PortLists& port_lists() {
    static PortLists lists;
    return lists;
}

struct OpenWarnings {
    std::mutex lock;
    std::set<std::string, std::less<>> keys;  // "input NAME", "output NAME"
};
OpenWarnings& open_warnings() {
    static OpenWarnings warnings;
    return warnings;
}

void warn_open_failure(std::string_view direction, const std::string& name, const std::string& error) {
    bool first = false;
    {
        auto& warnings = open_warnings();
        const std::scoped_lock lock(warnings.lock);
        first = warnings.keys.insert(fmt::format("{} {}", direction, name)).second;
    }
    if (first)
        TLOG_WARN(hub_log_target, "midi: {} open failed, retrying every second: {}", direction, error,
                  core::log::kv("port", name));
}

std::vector<std::string> names_of(const std::vector<platform::MidiPortInfo>& ports) {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const auto& p : ports) names.push_back(p.name);
    return names;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<platform::MidiPortInfo> first_named(const std::vector<platform::MidiPortInfo>& ports,
                                                  std::string_view name) {
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p.name == name; });
    if (it == ports.end()) return std::nullopt;
    return *it;
}

}  // namespace

MidiPortLists midi_port_lists() {
    auto& lists = port_lists();
    const std::scoped_lock lock(lists.lock);
    return lists.lists;
}

void midi_port_opened(std::string_view direction, std::string_view port) {
    {
        auto& warnings = open_warnings();
        const std::scoped_lock lock(warnings.lock);
        warnings.keys.erase(fmt::format("{} {}", direction, port));
    }
    TLOG_INFO(hub_log_target, "midi: {} opened", direction, core::log::kv("port", port));
}

void MidiHub::pass() {
    const auto input_names = names_of(ports_.list_inputs());
    const auto output_names = names_of(ports_.list_outputs());
    const auto devices = midi_device_snapshot();

    std::set<std::string, std::less<>> wanted_inputs, wanted_outputs;
    for (const auto& d : *devices) {
        if (d.kind != MidiDeviceKind::Port) continue;
        if (!d.input.empty()) wanted_inputs.insert(d.input);
        if (!d.output.empty()) wanted_outputs.insert(d.output);
    }

    for (auto it = inputs_.begin(); it != inputs_.end();) {
        if (wanted_inputs.contains(it->first) && contains(input_names, it->first)) {
            ++it;
            continue;
        }
        TLOG_INFO(hub_log_target, "midi: input closed", core::log::kv("port", it->first));
        it = inputs_.erase(it);
    }

    for (const auto& name : wanted_inputs) {
        if (inputs_.contains(name) || !contains(input_names, name)) continue;
        const auto port = first_named(ports_.list_inputs(), name);
        if (!port) continue;
        auto receiver = std::make_shared<MidiInputReceiver>(name);
        auto opened = ports_.open_input(*port, [receiver](std::span<const std::uint8_t> bytes) {
            receive_port_midi(*receiver, bytes);
        });
        if (!opened) {
            warn_open_failure("input", name, opened.error());
            continue;
        }
        midi_port_opened("input", name);
        inputs_.insert_or_assign(name, OpenInput{std::move(receiver), std::move(*opened)});
    }

    // Pruned connections close when their last sender lets go; that may be here, under the lock.
    auto& table = midi_output_table();
    {
        const std::scoped_lock lock(table.lock);
        std::erase_if(table.ports, [&](const auto& entry) {
            return !wanted_outputs.contains(entry.first) || !contains(output_names, entry.first);
        });
    }
    for (const auto& name : wanted_outputs) {
        {
            const std::scoped_lock lock(table.lock);
            if (table.ports.contains(name)) continue;
        }
        if (!contains(output_names, name)) continue;
        const auto port = first_named(ports_.list_outputs(), name);
        if (!port) continue;
        auto opened = ports_.open_output(*port);
        if (!opened) {
            warn_open_failure("output", name, opened.error());
            continue;
        }
        midi_port_opened("output", name);
        auto shared = std::make_shared<MidiOutputPort>(std::move(*opened));
        const std::scoped_lock lock(table.lock);
        table.ports.insert_or_assign(name, std::move(shared));
    }
    std::set<std::string, std::less<>> open_outputs;
    {
        const std::scoped_lock lock(table.lock);
        for (const auto& [name, port] : table.ports) open_outputs.insert(name);
    }

    for (const auto& d : *devices) {
        if (d.kind != MidiDeviceKind::Port) continue;
        if (d.input.empty() && d.output.empty()) {
            set_midi_device_status(d.id, false, "No port selected", false);
            continue;
        }
        std::vector<std::string> problems;
        const auto problem = [&](const std::string& name, bool open, const std::vector<std::string>& listed) {
            if (name.empty() || open) return;
            auto text = contains(listed, name) ? fmt::format("{} could not be opened (in use?)", name)
                                               : fmt::format("{} not available", name);
            if (problems.empty() || problems.front() != text) problems.push_back(std::move(text));
        };
        problem(d.input, inputs_.contains(d.input), input_names);
        problem(d.output, open_outputs.contains(d.output), output_names);
        if (problems.empty()) set_midi_device_status(d.id, true, "Connected", false);
        else set_midi_device_status(d.id, false, fmt::format("{}", fmt::join(problems, ", ")), true);
    }

    auto& lists = port_lists();
    const std::scoped_lock lock(lists.lock);
    lists.lists = MidiPortLists{input_names, output_names};
}

void midi_hub_loop(std::stop_token stop, platform::MidiPortLibrary& ports) {
    MidiHub hub(ports);
    while (!stop.stop_requested()) {
        hub.pass();
        flush_midi_status_notices();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
            if (midi_rescan_requested().exchange(false, std::memory_order_acq_rel)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

namespace {
struct MidiThreads {
    std::unique_ptr<platform::MidiPortLibrary> ports;
    MidiEngineSender sender;
    std::jthread hub, mtc_out;
};
}  // namespace

bool start_midi_threads(std::unique_ptr<platform::MidiPortLibrary> ports) {
    static std::once_flag once;
    // What the threads use is made first, so that it is destroyed after them at exit.
    (void)midi_output_table();
    (void)midi_device_snapshot();
    (void)midi_statuses();
    (void)midi_port_lists();
    (void)open_warnings();
    (void)timecode::mtc_output_routes();
    // Lives to the end of the process; its destructor stops and joins both threads.
    static MidiThreads threads;
    bool started = false;
    std::call_once(once, [&] {
        started = true;
        threads.ports = std::move(ports);
        try {
            threads.hub = std::jthread([](std::stop_token stop) { midi_hub_loop(stop, *threads.ports); });
            pthread_setname_np(threads.hub.native_handle(), "midi-hub");
        } catch (const std::system_error& e) {
            TLOG_ERROR(hub_log_target, "midi: hub thread failed to start: {}", e.what());
        }
        // start_mtc_output_thread logs its own failure.
        if (auto mtc = timecode::start_mtc_output_thread(threads.sender)) threads.mtc_out = std::move(*mtc);
    });
    return started;
}

bool start_midi_threads() { return start_midi_threads(platform::make_alsa_midi_ports()); }

}  // namespace tolvane::engine::midi
