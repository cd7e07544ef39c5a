/*
 * Keeps the open audio devices in line with the outputs that name them, pass after pass. Outputs,
 * present devices and open multiplexes are all matched by one key, the host and the device joined,
 * and the set of open keys that a pass builds up decides its notices and status. The manager's
 * maps are touched only under its lock, which is given up before the slow waits for device opens
 * and file checks. What one pass must remember for the next, such as open states and counts
 * already seen, lives in DeviceLoopState, so that changes are told rather than states repeated.
 */
#include "engine/playback/device_manager.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <ranges>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/output_routing.hpp"
#include "engine/playback/routing_rebuild.hpp"
#include "platform/stream_underruns.hpp"
#include "runtime/executor.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

namespace {

using KeySet = std::set<std::string, std::less<>>;
using Wanted = OpeningInputs::Wanted;

runtime::TimePoint now() { return runtime::UiExecutor::current().clock().now(); }

// The table's ids are the id texts outputs store, so "WASAPI-wasapi:out0" is the key of both.
KeySet present_devices(const DeviceManagerContext& context) {
    KeySet present;
    for (const PresentDevice& device : context.services.store->present_output_devices()) {
        present.insert(device_key(device.host, device.id));
    }
    // Recently seen link peers join the set as devices of host "Orrin Link", so opening and
    // closing treat them like local hardware.
    if (context.peers) {
        for (const auto& peer : context.peers->recent_peers()) present.insert(device_key("Orrin Link", peer));
    }
    return present;
}

// Groups the outputs by device: two outputs on one device share one entry, hence one multiplex,
// and their names are told in one notice. An output without a type or a device wants nothing.
std::map<std::string, Wanted, std::less<>> wanted_devices(const std::vector<Output>& outputs) {
    std::map<std::string, Wanted, std::less<>> wanted;
    for (const Output& output : outputs) {
        if (output.type.empty() || output.device.empty()) continue;
        auto& entry = wanted[device_key(output.type, output.device)];
        // An empty name list means the entry was made just now, since each visit adds a name.
        if (entry.output_names.empty()) {
            entry.host = output.type;
            entry.device = output.device;
        }
        entry.output_names.push_back(output.name);
    }
    return wanted;
}

// Compares each wanted device with its state in the last pass. Closed then open gives "ready",
// open then closed gives "lost". A device without an earlier state is told only when it is not
// open, so a start where all devices open stays quiet.
void readiness_notices(PlaybackStore& store, const std::map<std::string, Wanted, std::less<>>& wanted,
                       const KeySet& open_devices, DeviceLoopState& state) {
    std::map<std::string, bool, std::less<>> next;
    for (const auto& [key, entry] : wanted) {
        const bool open = open_devices.contains(key);
        const std::string names = fmt::format("{}", fmt::join(entry.output_names, ", "));
        const auto old = state.device_open_states.find(key);
        if (old != state.device_open_states.end()) {
            if (open && !old->second) store.push_notification(0, "Audio output ready: " + names);
            if (!open && old->second) store.push_notification(2, "Audio output lost: " + names);
        } else if (!open) {
            store.push_notification(1, "Audio output unavailable: " + names);
        }
        next[key] = open;
    }
    // Only wanted devices are carried over, so one that is dropped and chosen again later counts
    // as new.
    state.device_open_states = std::move(next);
}

// The open devices as the meters name them: by their id text ("wasapi:<sink>", "asio:<server>"),
// a link output as "link:<peer>".
std::map<std::string, std::shared_ptr<PeakMeters>> meter_devices(const PlaybackManager& manager) {
    std::map<std::string, std::shared_ptr<PeakMeters>> out;
    constexpr std::string_view link_prefix = "Orrin Link-";
    for (const auto& [key, mux] : manager.multiplexes) {
        if (!mux->peak_meters) continue;
        // The id is what follows the first dash: "WASAPI-wasapi:out0" gives "wasapi:out0". A key
        // without a dash stays whole, because npos + 1 wraps to 0.
        const auto dash = key.find('-');
        std::string id = key.starts_with(link_prefix) ? "link:" + key.substr(link_prefix.size()) : key.substr(dash + 1);
        out.emplace(std::move(id), mux->peak_meters);
    }
    return out;
}

// A copy of what an open multiplex reports, taken under the manager's lock so that the store can
// be written after the lock is released.
struct DeviceStatus {
    std::string link_status;
    std::string sample_format;
    std::uint32_t sample_rate = 0;
    DropoutCounters dropouts;
};

struct FileChecks {
    PathSet missing;
    FileVerdicts verdicts;
};

// Built outside the coroutine: g++ 12 mis-moves a coroutine's locals into the job.
struct MissingFilesJob {
    // The job holds its own copies, because it runs off this thread while the cues may change.
    PathSet paths;
    // Files whose content is in doubt, with what is known of them: those a play found unplayable,
    // and those of tracks whose analysis ended without a result. Judged again only when changed.
    FileVerdicts suspects;
    FileChecks operator()() const {
        FileChecks checks{missing_files(paths), {}};
        for (const auto& [path, known] : suspects) checks.verdicts[path] = judge_audio_file(path, &known);
        return checks;
    }
};

// Collects the file of each audio track. A file is also a suspect when a verdict on it is known,
// or when its track has no source info and an analysis count of 0.
MissingFilesJob missing_files_job(const PlaybackStore& store, const FileVerdicts& known) {
    MissingFilesJob job;
    for (const Cue& cue : store.cues()) {
        for (const Track& track : cue.tracks) {
            const auto* audio = track.audio();
            if (!audio) continue;
            job.paths.insert(audio->path);
            const auto verdict = known.find(audio->path);
            const bool analysis_failed = !audio->sourceinfo && audio->analysis_count == 0;
            if (verdict != known.end()) {
                // Several tracks may share a path. Whether it has a known verdict depends on the
                // path alone, so an empty verdict cannot take the place of a known one.
                job.suspects.insert(*verdict);
            } else if (analysis_failed) {
                job.suspects.emplace(audio->path, FileVerdict{});
            }
        }
    }
    return job;
}

// Growth of a counter, or 0 when it has fallen; a plain subtraction would wrap to a huge number.
std::uint32_t increase(std::uint32_t now_count, std::uint32_t before) { return now_count > before ? now_count - before : 0; }

// What the device's stream newly reports of its underruns (the device played silence because the
// audio callback came too late) joins its buffer dropouts, as an audio-link peer's holes do. One
// where the stream had written only silence lost nothing the show asked for (a start's sound
// came after the gap): it is logged, and neither counted nor told.
void count_stream_underruns(DeviceLoopState& state, const std::string& key, const AudioMultiplex& mux) {
    // Both steps can give null: the backend may be of another kind, and a stream need not report
    // underruns. Such a multiplex has nothing to count.
    const auto* device = std::get_if<DeviceBackend>(&mux.backend);
    const auto* stream = device ? dynamic_cast<const platform::audio::StreamUnderruns*>(device->stream.get()) : nullptr;
    if (stream == nullptr) return;
    auto& seen = state.stream_underruns[key];
    // Another serial means another multiplex under the same key. Marks kept from the earlier
    // stream would hide the first underruns of the new one.
    if (seen.serial != mux.serial) seen = {mux.serial, 0, 0, 0};
    const std::uint64_t all = stream->underruns();
    // The two counts come from separate calls, so the silent one may already include an underrun
    // that the total lacks; the cap keeps it within the total.
    const std::uint64_t in_silence = std::min(stream->underruns_in_silence(), all);
    const std::uint64_t gap_nanos = stream->gap_nanos_in_sound();
    if (all <= seen.all) return;
    const std::uint64_t silent = in_silence > seen.in_silence ? in_silence - seen.in_silence : 0;
    // Example: 5 seen with 1 silent, now 9 with 2 silent: 4 are new, 1 of them silent, so 3 are
    // counted. The comparison gives 0 instead of a wrapped number when silent ones make up all the
    // new ones.
    const std::uint64_t added = all - seen.all > silent ? all - seen.all - silent : 0;
    const std::uint64_t added_nanos = gap_nanos > seen.gap_nanos ? gap_nanos - seen.gap_nanos : 0;
    // The marks move before the early return below, so underruns in silence are logged once and
    // not on each pass.
    seen.all = all;
    seen.in_silence = in_silence;
    seen.gap_nanos = gap_nanos;
    if (silent > 0) {
        TLOG_INFO(manager_log_target, "output stream underrun in silence: nothing heard was lost",
                  core::log::kv("device", mux.device), core::log::kv("underruns", silent));
    }
    if (added == 0) return;
    TLOG_WARN(manager_log_target, "output stream underrun: the device played silence", core::log::kv("device", mux.device),
              core::log::kv("underruns", added), core::log::kv("ms", static_cast<double>(added_nanos) / 1e6));
    // Only the length goes to the notice from here. The count goes into the device's dropout
    // counters and reaches the notice when publish_status finds them higher than the stored
    // status.
    state.dropout_notices[key].pending_gap_nanos += added_nanos;
    update_dropout_counters(mux.device, [added](DropoutCounters& counters) {
        // Added in 64 bits and held at 4,294,967,295, so that a full counter stays at its top and
        // does not start again near 0.
        const std::uint64_t sum = counters.buffer + added;
        counters.buffer = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, ~std::uint32_t{0}));
    });
}

// Writes the outputs' status first and the tracks' flags last, because the route flags are worked
// out from the `unavailable` values just stored. The manager's lock is taken three times for short
// copies and merges, not held throughout.
runtime::Task<void> publish_status(DeviceManagerContext& context, DeviceLoopState& state,
                                   const std::map<std::string, Wanted, std::less<>>& wanted, const KeySet& open_devices) {
    PlaybackStore& store = *context.services.store;
    std::map<std::string, DeviceStatus, std::less<>> statuses;
    {
        auto guard = co_await context.manager->lock();
        for (const auto& [key, mux] : context.manager->multiplexes) {
            // Comes before the dropout counters are read, so that a new underrun shows in this
            // pass.
            count_stream_underruns(state, key, *mux);
            std::string link_status = mux->link_info && context.link_status ? context.link_status(key, *mux) : std::string();
            statuses[key] = {std::move(link_status), std::string(sample_format_text(mux->sample_format)),
                             mux->sample_rate, read_dropout_counters(mux->device)};
        }
    }
    const runtime::TimePoint at = now();
    const std::vector<Output> outputs = store.outputs();
    for (const Output& output : outputs) {
        const std::string key = device_key(output.type, output.device);
        const OutputStatus old = store.output_status(output.id);
        OutputStatus next = old;
        next.unavailable = !open_devices.contains(key);
        const auto found = statuses.find(key);
        // (An if, not a conditional: g++ 12 mishandles class-type temporaries of a conditional
        // inside coroutines.)
        DeviceStatus status;
        // Without an open multiplex the defaults stand, so the output shows a rate of 0 and no
        // format or link text.
        if (found != statuses.end()) status = found->second;
        next.sample_rate = status.sample_rate;
        next.sample_format = status.sample_format;
        next.link_status = status.link_status;
        next.buffer_dropouts = status.dropouts.buffer;
        next.network_dropouts = status.dropouts.network;
        next.disk_dropouts = status.dropouts.disk;
        const std::uint32_t more_buffer = increase(next.buffer_dropouts, old.buffer_dropouts);
        const std::uint32_t more_network = increase(next.network_dropouts, old.network_dropouts);
        const std::uint32_t more_disk = increase(next.disk_dropouts, old.disk_dropouts);
        if (next != old) store.write_output_status(output.id, next);
        if (more_buffer + more_network + more_disk > 0) {
            auto& notice = state.dropout_notices[key];
            notice.pending_buffer += more_buffer;
            notice.pending_network += more_network;
            notice.pending_disk += more_disk;
        }
        // Looked up even when this pass added nothing, so that dropouts held back by the spacing
        // are still told later.
        const auto notice = state.dropout_notices.find(key);
        if (notice == state.dropout_notices.end()) continue;
        DropoutNotice& n = notice->second;
        if (n.pending_buffer + n.pending_network + n.pending_disk == 0) continue;
        // Example: after a notice at 0 s, dropouts at 10 s and 20 s stay pending, and the first
        // pass after more than 30 s tells their sum. A device's first dropouts are told at once.
        if (n.last_notified && at - *n.last_notified <= dropout_notice_spacing) continue;
        const auto names = wanted.find(key);
        const std::string output_names =
            names == wanted.end() ? std::string() : fmt::format("{}", fmt::join(names->second.output_names, ", "));
        store.push_notification(1, "Audio dropouts on " + output_names + ": " +
                                       dropout_causes(n.pending_buffer, n.pending_network, n.pending_disk,
                                                      n.pending_gap_nanos));
        n = DropoutNotice{at, 0, 0, 0, 0};
    }

    // Keyed by output id, not by device key: tracks name an output, and so does an output's
    // backup.
    KeySet available;
    std::map<std::string, std::string, std::less<>> backups;
    for (const Output& output : store.outputs()) {
        if (!store.output_status(output.id).unavailable) available.insert(output.id);
        backups.emplace(output.id, output.backup);
    }
    FileVerdicts known;
    {
        // The verdicts are copied and the lock is given up before the file job, which may take
        // long on a slow disk.
        auto guard = co_await context.manager->lock();
        known = context.manager->file_verdicts;
    }
    auto checks = co_await run_blocking(missing_files_job(store, known));
    if (checks) {
        // Merged: a play's report may have added verdicts while the job ran. What no track
        // uses any more is dropped.
        auto guard = co_await context.manager->lock();
        FileVerdicts& verdicts = context.manager->file_verdicts;
        // Erases only what was known before the job and was not judged again by it. A verdict
        // added meanwhile is not in `known`, so it stays.
        for (const auto& [path, verdict] : known) {
            if (!checks->verdicts.contains(path)) verdicts.erase(path);
        }
        for (const auto& [path, verdict] : checks->verdicts) verdicts[path] = verdict;
        // The merged map is copied back so that the flags below also see verdicts added while the
        // job ran.
        checks->verdicts = verdicts;
    }
    std::vector<TrackFlagsWrite> changed;
    for (const Cue& cue : store.cues()) {
        for (const Track& track : cue.tracks) {
            const auto* audio = track.audio();
            if (!audio && !track.click()) continue;
            const TrackFlags old = store.track_flags(cue.id, track.id);
            TrackFlags next = old;
            next.route_state = output_route_state(available, backups, track_output_id(track));
            // If the job gave no result, the file flag keeps its old value. A click track has no
            // file, so only its route is judged.
            if (audio && checks) {
                const auto verdict = checks->verdicts.find(audio->path);
                next.file_missing = checks->missing.contains(audio->path) ||
                                    (verdict != checks->verdicts.end() && verdict->second.problem);
            }
            // Only real changes are gathered, and they are written in one call after the loop.
            if (next != old) changed.push_back({cue.id, track.id, next});
        }
    }
    store.write_track_flags(std::move(changed));
}

}  // namespace

// The table is indexed by the enum's number, so its order must follow SampleFormat. It has 12
// entries; a code of 12 or more gives "unknown".
std::string_view sample_format_text(platform::audio::SampleFormat format) noexcept {
    static constexpr std::string_view names[] = {"8-bit",  "16-bit", "24-bit", "32-bit",       "64-bit",      "8-bit",
                                                 "16-bit", "24-bit", "32-bit", "64-bit", "32-bit float", "64-bit float"};
    const auto code = static_cast<std::size_t>(format);
    return code < std::size(names) ? names[code] : "unknown";
}

runtime::Notify& device_wake() {
    static runtime::Notify wake;
    return wake;
}

std::string dropout_causes(std::uint32_t buffer, std::uint32_t network, std::uint32_t disk,
                           std::uint64_t buffer_gap_nanos) {
    std::string out;
    const auto add = [&](std::uint32_t count, const char* word) {
        if (count == 0) return;
        if (!out.empty()) out += ", ";
        out += std::to_string(count) + " " + word;
    };
    add(buffer, "buffer");
    // 13,800,000 ns shows as "13.8 ms". A length without a buffer count is left out, so the text
    // cannot begin with a comma.
    if (buffer > 0 && buffer_gap_nanos > 0) out += fmt::format(", {:.1f} ms", static_cast<double>(buffer_gap_nanos) / 1e6);
    add(network, "network");
    add(disk, "disk");
    return out;
}

// Looks one step deep. If A and its backup B are both unavailable, the answer for A is NoOutput,
// even when B's own backup is available.
RouteState output_route_state(const std::set<std::string, std::less<>>& available,
                              const std::map<std::string, std::string, std::less<>>& backups, const std::string& id) {
    if (available.contains(id)) return RouteState::Direct;
    if (const auto b = backups.find(id); b != backups.end() && available.contains(b->second)) return RouteState::ViaBackup;
    return RouteState::NoOutput;
}

runtime::Task<void> manage_output_devices(DeviceManagerContext& context, DeviceLoopState& state) {
    PlaybackManager& manager = *context.manager;
    PlaybackStore& store = *context.services.store;
    OpeningInputs inputs;
    // Before the link peers are read: a named peer that announces itself from now on gets a place.
    if (context.peers) context.peers->keep_places_for(store.outputs());
    inputs.present = present_devices(context);
    // Returning here closes nothing and tells nothing. It also leaves `outputs_ready` as it was;
    // device_loop ends that wait after a while.
    if (inputs.present.empty()) co_return;  // device lists not filled yet
    inputs.wanted = wanted_devices(store.outputs());

    KeySet open_devices;
    {
        auto guard = co_await manager.lock();
        std::vector<std::unique_ptr<AudioMultiplex>> closed;
        for (auto it = manager.multiplexes.begin(); it != manager.multiplexes.end();) {
            // Being absent from the present devices does not close a multiplex by itself; it must
            // be dead or unwanted.
            if (multiplex_dead(manager, *it->second) || !inputs.wanted.contains(it->first)) {
                // The routing record goes with its multiplex, so that a later one under the same
                // key does not inherit it.
                manager.delivered_routing.erase(it->first);
                closed.push_back(std::move(it->second));
                it = manager.multiplexes.erase(it);
            } else {
                ++it;
            }
        }
        if (!closed.empty()) manager.retire(std::move(closed));
        sweep_dead_outputs(manager);
        for (const auto& [key, mux] : manager.multiplexes) open_devices.insert(key);
    }

    const auto& settings = store.settings();
    inputs.buffer_size = settings.buffer_size;
    inputs.preferred_rate = settings.preferred_samplerate;
    inputs.open_timeout = settings.device_open_timeout.to_chrono();
    // Must be called without the manager's lock, which it takes itself for each multiplex it
    // installs. It adds their keys to `open_devices`, which the notices and the status then go by.
    co_await open_missing_devices(manager, store, context.opening, inputs, open_devices);

    readiness_notices(store, inputs.wanted, open_devices, state);
    // Dropouts still pending for a device that no output uses are dropped, and are not told if it
    // is chosen again.
    std::erase_if(state.dropout_notices, [&](const auto& entry) { return !inputs.wanted.contains(entry.first); });
    {
        // A device opened in this pass gets its routing in this pass.
        const std::vector<Output> outputs = store.outputs();
        const std::vector<TimecodeSource> sources = store.timecode_sources();
        const auto ltc_outputs = ltc_output_lists(outputs, sources, context.find_clock);
        const auto ltc_inputs = ltc_input_lists(sources, context.find_clock);
        // The lists are built before this point, so the lock is held only while they are
        // delivered.
        auto guard = co_await manager.lock();
        deliver_ltc_lists(manager, ltc_outputs, ltc_inputs, context.send_ltc_inputs);
        rebuild_output_routing(manager, outputs);
        // Done while the lock is held, because meter_devices walks the multiplex map.
        if (context.meter_table) context.meter_table->set(meter_devices(manager));
    }
    co_await publish_status(context, state, inputs.wanted, open_devices);
    // Devices chosen while this pass ran are opened by the next one, which the choice woke.
    const auto wanted_now = wanted_devices(store.outputs());
    // Only the keys are compared: renaming an output does not hold readiness back, while a device
    // chosen or dropped during the pass does. Both maps are sorted, so equal sets compare equal.
    if (std::ranges::equal(wanted_now | std::views::keys, inputs.wanted | std::views::keys)) {
        manager.outputs_ready.send_if_different(true);
    }
}

// Keeps `context` and `wake` by reference across its waits, so both must outlive the loop.
runtime::Task<void> device_loop(DeviceManagerContext& context, runtime::Notify& wake,
                                std::function<runtime::Task<void>()> between_passes) {
    DeviceLoopState state;
    // Until this loop has looked at the devices, a play waits for it instead of finding none.
    PlaybackManager& manager = *context.manager;
    manager.outputs_ready.send_if_different(false);
    std::optional<runtime::TimePoint> unready_since;
    for (;;) {
        co_await manage_output_devices(context, state);
        // Without any device listed a pass never gets through: plays stop waiting for one.
        if (manager.outputs_ready.borrow()) {
            unready_since.reset();
        } else if (!unready_since) {
            // The time runs from the end of the first unready pass and is checked only after a
            // pass, so plays may wait somewhat longer than outputs_ready_wait.
            unready_since = now();
        } else if (now() - *unready_since >= outputs_ready_wait) {
            manager.outputs_ready.send_if_different(true);
        }
        if (between_passes) co_await between_passes();
        // The period counts from the end of a pass, so a slow pass delays the next one and two
        // passes never overlap.
        co_await runtime::select(wake.wait(), runtime::sleep(device_pass_period));
    }
}

}  // namespace tolvane::engine::playback
