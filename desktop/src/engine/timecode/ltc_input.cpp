/*
 * Keeps one running audio input stream for each wanted timecode source. A run first decides which
 * open streams to close, by comparing settings and clocks and reading the atomics that the stream
 * callbacks write, and then opens whatever is missing, so a closed stream can come back within the
 * same run. An open that fails leaves no entry behind and is tried again on the next run. Only
 * callback failures are counted towards giving a source up; stalls and stream errors are retried
 * without limit.
 */
#include "engine/timecode/ltc_input.hpp"

#include <chrono>
#include <ctime>

#include "core/log.hpp"
#include "engine/output.hpp"
#include "engine/playback/audio_multiplex.hpp"

namespace tolvane::engine::timecode {
namespace {

using core::log::kv;
using platform::audio::SampleFormat;

constexpr std::string_view ltc_input_log_target = "Tolvane::engine::timecode::input";
// A stream that has not called back for longer than this is closed and reopened.
constexpr std::uint64_t silence_limit_ms = 2000;
// Callback failures with unchanged settings after which a source is given up.
constexpr std::uint32_t failures_to_give_up = 3;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_asio_host(std::string_view host) noexcept { return equals_ignoring_ascii_case(host, "asio"); }

}  // namespace

// The origin is set on the first call, which therefore returns about 0. Callbacks and runs must
// use the same clock function, since their values are subtracted from each other.
std::uint64_t ltc_input_now_ms() noexcept {
    static const auto origin = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool is_ltc_input_source(const TimecodeSource& source) noexcept {
    return source.kind == TimecodeKind::Input && !source.device.empty() && source.host != "MIDI" &&
           source.host != "Orrin Link";
}

// The name is left out, so renaming a source does not reopen its stream. Seconds and nanoseconds
// are joined without padding: 1 s and 5 ns gives "1.5", which is fit for comparing but not for
// reading as a number.
std::string ltc_settings_text(const TimecodeSource& source) {
    return source.host + "|" + source.device + "|" + std::to_string(source.channel) + "|" +
           std::to_string(static_cast<unsigned>(source.fps)) + "|" + std::to_string(source.freewheel.secs) + "." +
           std::to_string(source.freewheel.nanos);
}

std::vector<std::string> sync_ltc_inputs(std::vector<TimecodeSource> sources) {
    // Built on the first call and kept for the life of the process, so open streams and failure
    // counts carry over from run to run.
    static LtcInputSet inputs(platform::audio::system_audio_hosts(), playback::asio_driver_lock());
    return inputs.sync(std::move(sources));
}

// The driver lock is held by reference and must outlive the set. The clock function is shared
// because each stream's callback keeps its own reference to it.
LtcInputSet::LtcInputSet(platform::audio::AudioHostList hosts, std::mutex& asio_driver_lock, LtcInputClock now_ms)
    : hosts_(std::move(hosts)),
      asio_driver_lock_(asio_driver_lock),
      now_ms_(std::make_shared<const LtcInputClock>(std::move(now_ms))) {}

// Members go in reverse order of declaration, so the open streams are released before the hosts
// they came from.
LtcInputSet::~LtcInputSet() = default;

// Waits for a run in progress, because a run holds this lock from start to end.
std::vector<std::string> LtcInputSet::open_ids() const {
    std::lock_guard lock(inputs_lock_);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : inputs_) ids.push_back(id);
    return ids;
}

std::vector<std::string> LtcInputSet::sync(std::vector<TimecodeSource> sources) {
    std::lock_guard inputs_lock(inputs_lock_);
    std::lock_guard failures_lock(failures_lock_);
    std::vector<std::string> given_up;

    std::map<std::string, TimecodeSource, std::less<>> wanted;
    std::vector<std::string> order;  // ids in project order, for the open pass
    for (auto& source : sources) {
        if (!is_ltc_input_source(source)) continue;
        // With a duplicate id the last source wins but keeps the first one's place in the order.
        if (!wanted.contains(source.id)) order.push_back(source.id);
        wanted.insert_or_assign(source.id, std::move(source));
    }

    bool asio_involved = false;
    for (const auto& [id, source] : wanted) asio_involved = asio_involved || is_asio_host(source.host);
    // Open entries count as well as wanted ones, since closing an ASIO stream needs the driver
    // lock too. If the lock is taken, ASIO streams are neither closed nor opened in this run while
    // the others proceed; if obtained, it is held until the run returns.
    for (const auto& [id, entry] : inputs_) asio_involved = asio_involved || entry.is_asio;
    std::unique_lock<std::mutex> asio_lock;
    if (asio_involved) asio_lock = std::unique_lock(asio_driver_lock_, std::try_to_lock);
    const bool skip_asio = asio_involved && !asio_lock.owns_lock();

    // Changing the settings or removing the source clears its count and so allows new attempts. A
    // stream that works again does not clear it: the three failures need not be consecutive.
    std::erase_if(failures_, [&](const auto& record) {
        const auto it = wanted.find(record.first);
        return it == wanted.end() || record.second.settings_text != ltc_settings_text(it->second);
    });

    const std::uint64_t now = (*now_ms_)();

    for (auto it = inputs_.begin(); it != inputs_.end();) {
        auto& [id, entry] = *it;
        if (skip_asio && entry.is_asio) {
            ++it;
            continue;
        }
        const auto source = wanted.find(id);
        // A stream writes to the clock it was opened with, so a replaced clock also requires a new
        // stream.
        if (source == wanted.end() || entry.settings_text != ltc_settings_text(source->second) ||
            find_timecode_clock(id) != entry.source_clock) {
            it = inputs_.erase(it);
            continue;
        }
        const std::string& name = source->second.name;
        const std::uint64_t last = entry.shared->last_callback_ms.load(std::memory_order_relaxed);
        // A callback may store a time later than `now` while the run is going on; with last 5100
        // and now 5000 the age is 0 rather than a huge unsigned number.
        const std::uint64_t age = now > last ? now - last : 0;
        const bool stopped = entry.shared->stopped.load(std::memory_order_relaxed);
        const bool failed = entry.shared->callback_failed.load(std::memory_order_relaxed);
        if (!stopped) {
            // An age of exactly 2000 ms is still kept; 2001 is closed.
            if (age <= silence_limit_ms) {
                ++it;
                continue;
            }
            TLOG_WARN(ltc_input_log_target, "ltc input lost, will retry", kv("source", name), kv("stalled", true));
        } else if (!failed) {
            // Stopped by the stream's error callback, which leaves `callback_failed` unset, so no
            // failure is counted.
            TLOG_WARN(ltc_input_log_target, "ltc input lost, will retry", kv("source", name), kv("stalled", age > silence_limit_ms));
        } else {
            auto& record = failures_.try_emplace(id, FailureRecord{entry.settings_text, 0}).first->second;
            if (record.settings_text == entry.settings_text) {
                ++record.failures;
            } else {
                record = {entry.settings_text, 1};
            }
            // Equality reports the source once: from here on the open pass skips it, so the count
            // stays at 3 until the record is erased.
            if (record.failures == failures_to_give_up) {
                TLOG_ERROR(ltc_input_log_target, "ltc input keeps failing, not reopened until its settings change",
                           kv("source", name));
                given_up.push_back(name);
            } else {
                TLOG_WARN(ltc_input_log_target, "ltc input callback failed, will retry", kv("source", name));
            }
        }
        // Erasing the entry releases the stream; the pass below may open a new one at once.
        it = inputs_.erase(it);
    }

    for (const auto& id : order) {
        const TimecodeSource& source = wanted.at(id);
        // What is still open is either healthy or an ASIO stream passed over above. The latter
        // keeps its old settings until a run gets the driver lock.
        if (inputs_.contains(id)) continue;
        const auto record = failures_.find(id);
        if (record != failures_.end() && record->second.settings_text == ltc_settings_text(source) &&
            record->second.failures >= failures_to_give_up) {
            continue;
        }
        if (skip_asio && is_asio_host(source.host)) continue;
        open_input(source, now);
    }
    return given_up;
}

// Called with both set locks held, and the driver lock too for an ASIO host. A missing clock, host
// or device returns without a log line, so an unplugged device does not fill the log on every run.
void LtcInputSet::open_input(const TimecodeSource& source, std::uint64_t now) {
    ClockHandle clock = find_timecode_clock(source.id);
    if (!clock) return;
    auto shared = std::make_shared<LtcInputShared>();
    // Counts as a first callback, so that a new stream gets the full silence limit before it is
    // taken for stalled.
    shared->last_callback_ms.store(now, std::memory_order_relaxed);

    std::shared_ptr<platform::audio::AudioHost> host;
    for (const auto& candidate : hosts_) {
        if (candidate && candidate->name() == source.host) {
            host = candidate;
            break;
        }
    }
    if (!host) return;
    auto devices = host->capture_devices();
    if (!devices) return;
    std::unique_ptr<platform::audio::AudioInputDevice> device;
    for (auto& candidate : *devices) {
        const auto id = candidate->id();
        if (id && audio_device_id(host->name(), *id) == source.device) {
            device = std::move(candidate);
            break;
        }
    }
    if (!device) return;

    const auto default_config = device->default_input_config();
    if (!default_config) {
        TLOG_ERROR(ltc_input_log_target, "no default input config", kv("source", source.name), kv("err", default_config.error()));
        return;
    }
    platform::audio::StreamConfig config = *default_config;
    config.buffer_frames = std::nullopt;
    // Channels count from 0: channel 2 on a two-channel default needs a configuration with at
    // least three.
    if (source.channel >= default_config->channels) {
        std::optional<platform::audio::StreamConfig> found;
        if (const auto ranges = device->supported_input_configs()) {
            found = find_input_config_with_channel(*ranges, source.channel, default_config->sample_rate);
        }
        if (found) {
            config = *found;
        } else {
            // The stream still runs; its callback reads silence for the missing channel.
            TLOG_WARN(ltc_input_log_target, "ltc input channel does not exist on the device, reading silence",
                      kv("source", source.name), kv("channel", source.channel), kv("channels", default_config->channels));
        }
    }

    // Checked before the stream is built, because the callback refuses such a format and each
    // refusal would count towards giving the source up.
    if (!ltc_input_format_supported(config.sample_format)) {
        TLOG_ERROR(ltc_input_log_target, "unsupported input sample format", kv("source", source.name),
                   kv("other", platform::audio::sample_format_name(config.sample_format)));
        return;
    }
    // The data callback owns this object, which in turn holds the clock, the shared flags and the
    // time function, so they live as long as the stream keeps the callback.
    auto callback = std::make_shared<LtcInputCallback>(config, source.channel, source.fps, clock, shared, now_ms_);
    auto on_data = [callback](const void* data, std::size_t samples, SampleFormat format,
                              const platform::audio::CallbackTimes&) { (*callback)(data, samples, format); };
    auto on_error = [shared, name = source.name](std::string_view error) {
        TLOG_ERROR(ltc_input_log_target, "ltc input stream error", kv("source", name), kv("err", error));
        shared->stopped.store(true, std::memory_order_relaxed);
    };
    auto stream = device->build_input_stream(config, std::move(on_data), std::move(on_error));
    if (!stream) {
        TLOG_ERROR(ltc_input_log_target, "failed to open ltc input", kv("source", source.name), kv("err", stream.error()));
        return;
    }
    if (auto started = (*stream)->play(); !started) {
        TLOG_ERROR(ltc_input_log_target, "failed to start ltc input", kv("source", source.name), kv("err", started.error()));
        return;
    }
    TLOG_INFO(ltc_input_log_target, "ltc input started", kv("source", source.name), kv("rate", config.sample_rate),
              kv("channels", config.channels));
    // Opening can take long, and that time must not count as silence: begun at 1000 and started at
    // 4000, the stream is timed from 4000. The value only moves forward, so a later time already
    // stored by a callback stays.
    const std::uint64_t started_ms = (*now_ms_)();
    if (started_ms > shared->last_callback_ms.load(std::memory_order_relaxed)) {
        shared->last_callback_ms.store(started_ms, std::memory_order_relaxed);
    }
    inputs_.insert_or_assign(source.id, Entry{std::move(*stream), ltc_settings_text(source), std::move(clock),
                                              std::move(shared), is_asio_host(source.host)});
}

}  // namespace tolvane::engine::timecode
