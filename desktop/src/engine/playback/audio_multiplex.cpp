/*
 * Opens an output device as a playing stream with its mixer state, command queue and feeder
 * thread, tells whether that stream is still alive, and tears it down. An open settles host,
 * device and configuration in that order, and a failed step returns null. The running callbacks
 * and the multiplex meet in shared atomics and queues, which carry the clock, the error flag and
 * the time of the last callback. ASIO opens and teardowns keep apart through one process-wide lock
 * and a count of queued teardowns, because teardowns may run later on a background thread.
 */
#include "engine/playback/audio_multiplex.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "audio_watcher/stream_config.hpp"
#include "core/log.hpp"
#include "engine/output.hpp"
#include "engine/playback/output_callback.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/thread_recv.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::playback {
namespace {

using platform::audio::SampleFormat;
using platform::audio::sample_format_name;
using core::log::kv;

constexpr std::string_view audio_multiplex_log_target = "Tolvane::engine::playback";
// A stream is stalled when its last callback is more than this many milliseconds ago; exactly 1500
// still counts as alive.
constexpr std::uint64_t stall_limit_ms = 1500;
// Added to the stamp set at the start, so a new stream may go 2500 ms without a first callback
// before it counts as stalled.
constexpr std::uint64_t first_request_grace_ms = 1000;

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The process-wide ASIO driver lock, taken for a whole open: logs when it has to wait.
class AsioOpenGuard {
public:
    explicit AsioOpenGuard(const std::string& device_id) {
        // The lock by itself is not enough: a teardown may be queued and counted while its thread
        // has not yet taken the lock, and an open that looked at the lock alone would get in ahead
        // of it.
        std::unique_lock lock(asio_driver_lock(), std::try_to_lock);
        if (asio_teardowns_pending().load() == 0 && lock.owns_lock()) {
            lock_ = std::move(lock);
            return;
        }
        // Given back before the wait, since the pending teardowns need this same lock; holding it
        // here would keep the count from ever reaching zero.
        if (lock.owns_lock()) lock.unlock();
        TLOG_INFO(audio_multiplex_log_target, "ASIO driver busy (open or teardown), waiting", kv("device", device_id));
        const auto began = std::chrono::steady_clock::now();
        while (asio_teardowns_pending().load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock_ = std::unique_lock(asio_driver_lock());
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        TLOG_INFO(audio_multiplex_log_target, "got the ASIO driver lock", kv("device", device_id),
                  kv("waited_ms", static_cast<std::uint64_t>(waited.count())));
    }

private:
    // Held until the guard is destroyed, so it also covers every early return of the open.
    std::unique_lock<std::mutex> lock_;
};

// The id text "wasapi:<id>" / "asio:<id>" of a device, or none when its id cannot be read.
std::optional<std::string> id_text(const platform::audio::AudioHost& host, const platform::audio::AudioDevice& device) {
    auto id = device.id();
    if (!id) return std::nullopt;
    return audio_device_id(host.name(), *id);
}

}  // namespace

std::uint64_t next_multiplex_serial() noexcept {
    static std::atomic<std::uint64_t> counter{1};
    // Relaxed order is enough, as the serials only have to differ from one another and guard no
    // other data.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::mutex& asio_driver_lock() noexcept {
    static std::mutex lock;
    return lock;
}

// ASIO multiplexes handed to the background dropper whose batch is not finished yet. An ASIO open
// waits until this is zero.
std::atomic<std::uint64_t>& asio_teardowns_pending() noexcept {
    static std::atomic<std::uint64_t> pending{0};
    return pending;
}

std::unique_ptr<AudioMultiplex> create_audio_multiplex(const AudioEnvironment& env, const std::string& host_name,
                                                       const std::string& device_id, std::uint32_t buffer_size,
                                                       std::uint32_t preferred_sample_rate) {
    // 1. ASIO opens and teardowns exclude each other.
    const bool is_asio = lower_ascii(host_name) == "asio";
    // Declared ahead of the other locals so that it is destroyed after them: when a later step
    // fails, a stream already built goes away while the driver lock is still held. Listing the
    // devices happens under the lock too.
    std::optional<AsioOpenGuard> asio_guard;
    if (is_asio) asio_guard.emplace(device_id);

    // 2-3. Host.
    std::shared_ptr<platform::audio::AudioHost> host;
    for (const auto& candidate : env.hosts) {
        if (candidate && candidate->name() == host_name) {
            host = candidate;
            break;
        }
    }
    if (!host) {
        TLOG_ERROR(audio_multiplex_log_target, "audio host not found", kv("host", host_name));
        return nullptr;
    }

    // 4-5. Device, matched by its id text byte for byte.
    auto devices = host->output_devices();
    if (!devices) {
        TLOG_ERROR(audio_multiplex_log_target, "failed to enumerate output devices", kv("host", host_name), kv("err", devices.error()));
        return nullptr;
    }
    std::unique_ptr<platform::audio::AudioDevice> device;
    for (auto& candidate : *devices) {
        const auto text = id_text(*host, *candidate);
        // A device whose id cannot be read is passed over and does not end the search.
        if (text && *text == device_id) {
            device = std::move(candidate);
            break;
        }
    }
    if (!device) {
        TLOG_ERROR(audio_multiplex_log_target, "audio output device not found", kv("device", device_id));
        return nullptr;
    }

    // 6. Report the binding.
    {
        const std::string chosen_name = device->name().value_or(std::string());
        std::string default_id;
        std::string default_name;
        // Needed for the log line alone; a missing default device or an unreadable name leaves the
        // texts empty and the open goes on.
        if (auto fallback = host->default_output_device()) {
            default_id = id_text(*host, *fallback).value_or(std::string());
            default_name = fallback->name().value_or(std::string());
        }
        TLOG_INFO(audio_multiplex_log_target, "resolved output device", kv("requested_id", device_id), kv("chosen_name", chosen_name),
                  kv("default_id", default_id), kv("default_name", default_name),
                  kv("bound_is_default", default_id == device_id));
    }

    // 7-8. Configuration.
    auto configs = device->supported_output_configs();
    if (!configs) {
        TLOG_ERROR(audio_multiplex_log_target, "failed to get output configs", kv("device", device_id), kv("err", configs.error()));
        return nullptr;
    }
    if (configs->empty()) {
        TLOG_ERROR(audio_multiplex_log_target, "no supported output configs", kv("device", device_id));
        return nullptr;
    }
    for (const auto& range : *configs) {
        TLOG_INFO(audio_multiplex_log_target, "device config: fmt={} ch={} rate=[{}, {}]", sample_format_name(range.sample_format),
                  range.channels, range.min_sample_rate, range.max_sample_rate);
    }
    const auto choice = audio_watcher::choose_stream_config(*configs, preferred_sample_rate);
    if (!choice) {
        TLOG_ERROR(audio_multiplex_log_target, "no supported output configs", kv("device", device_id));
        return nullptr;
    }
    const SampleFormat format = choice->range.sample_format;
    const std::uint16_t channels = choice->range.channels;
    const std::uint32_t rate = choice->sample_rate;
    TLOG_INFO(audio_multiplex_log_target, "creating audio multiplex @ samplerate: {}, channels: {}, format: {} for device: {}", rate,
              channels, sample_format_name(format), device_id);

    // 10. Shared cells.
    auto multiplex = std::make_unique<AudioMultiplex>();
    multiplex->sample_clock = std::make_shared<std::atomic<std::uint64_t>>(0);
    multiplex->stream_error = std::make_shared<std::atomic<bool>>(false);
    // Starts at the present because a zero would read as a silence as long as the clock has run.
    // It is stamped again once the stream plays.
    multiplex->last_callback_ms = std::make_shared<std::atomic<std::uint64_t>>(ms_since_start());
    multiplex->output_latency_ns = std::make_shared<std::atomic<std::uint64_t>>(0);
    multiplex->peak_meters = std::make_shared<PeakMeters>(channels);

    // 11. Feeder thread and retire queue.
    auto feeder = env.spawn_feeder(device_id, rate);
    if (!feeder) return nullptr;
    multiplex->feeder_jobs = std::move(feeder->jobs);

    // 12.
    multiplex->largest_block = std::make_shared<std::atomic<std::uint64_t>>(0);
    // One flag for the callback state and the backend, through which the destructor tells the
    // callbacks to stop.
    auto stopped = std::make_shared<std::atomic<bool>>(false);

    // 13. Build the stream: the configured size, then the driver's default.
    if (platform::audio::sample_format_bytes(format) == 0) {
        TLOG_ERROR(audio_multiplex_log_target, "unsupported sample format: {}", sample_format_name(format));
        return nullptr;
    }
    std::unique_ptr<platform::audio::OutputStream> stream;
    // At most two tries, each with a mixer state and command queue of its own, while the clock,
    // error flag, meters and retire queue are common to both. The second try leaves buffer_frames
    // unset, which lets the driver choose.
    for (int attempt = 0; attempt < 2 && !stream; ++attempt) {
        auto state = std::make_shared<OutputCallbackState>();
        // Four times the configured size, so a buffer_size of 512 gives 2048. The 64-bit factor
        // keeps a large size from wrapping in 32 bits.
        state->mixer = new_mixer_state(std::uint64_t{4} * buffer_size, channels, multiplex->largest_block);
        state->commands = std::make_shared<CommandQueue>(command_queue_capacity);
        state->last_callback_ms = multiplex->last_callback_ms;
        state->stopped = stopped;
        state->output_latency_ns = multiplex->output_latency_ns;
        state->stream_error = multiplex->stream_error;
        state->sample_clock = multiplex->sample_clock;
        state->peak_meters = multiplex->peak_meters;
        state->retire = feeder->retire;
        state->channels = channels;
        state->sample_rate = rate;

        platform::audio::StreamConfig config;
        config.channels = channels;
        config.sample_rate = rate;
        config.sample_format = format;
        if (attempt == 0) config.buffer_frames = buffer_size;
        // The data callback holds the state through a shared pointer, so the state lives as long
        // as the callback does and needs no owner in the multiplex. The error callback captures
        // just the flag it sets.
        auto built = device->build_output_stream(
            config,
            [state](void* data, std::size_t samples, SampleFormat tag, const platform::audio::CallbackTimes& times) {
                output_data_callback(*state, data, samples, tag, times);
            },
            [error = multiplex->stream_error](std::string_view text) { output_error_callback(*error, text); });
        if (built) {
            stream = std::move(*built);
            // Taken from the try that succeeded: commands pushed into the queue of a refused try
            // would have no callback to read them.
            multiplex->commands = state->commands;
        } else if (attempt == 0) {
            TLOG_WARN(audio_multiplex_log_target, "device rejected the configured buffer size, retrying with the driver default",
                      kv("device", device_id), kv("buffer_size", buffer_size), kv("err", built.error()));
            multiplex->rejected_buffer_size = buffer_size;
        } else {
            TLOG_ERROR(audio_multiplex_log_target, "failed to create output stream: {}", built.error());
            return nullptr;
        }
    }

    // 14. Start.
    if (auto played = stream->play(); !played) {
        TLOG_ERROR(audio_multiplex_log_target, "failed to play stream: {}", played.error());
        return nullptr;
    }
    // A started stream has a second longer than the stall limit to be first asked for data: a
    // sound server's sink that sat idle may have rendered up to 2 s ahead, and it asks a new
    // stream for nothing until it has played that out.
    multiplex->last_callback_ms->store(ms_since_start() + first_request_grace_ms, std::memory_order_relaxed);

    // 15. Assemble.
    multiplex->device = device_id;
    // The backend takes the stream only once it plays; until then a failure destroys it through
    // the local pointer. is_asio is kept so that the destructor knows to take the driver lock.
    multiplex->backend = DeviceBackend{std::move(stream), std::move(stopped), is_asio};
    multiplex->serial = next_multiplex_serial();
    multiplex->sample_rate = rate;
    multiplex->sample_format = format;
    multiplex->channels = channels;
    return multiplex;
}

// Does not retry: with a full queue, or none at all, the command is lost and the caller learns it
// from the false result.
bool send_multiplex_command(const AudioMultiplex& multiplex, MultiplexCommand command) {
    if (multiplex.commands && multiplex.commands->try_push(std::move(command))) return true;
    TLOG_WARN(audio_multiplex_log_target, "multiplex command queue full, command dropped", kv("device", multiplex.device));
    return false;
}

// A set error flag decides at once, and a link has no stall test. With a last callback at 4000, a
// device is alive at 5500 and dead at 5501. A stall also sets the error flag, so the verdict stays
// even if callbacks resume, and later calls return before logging the warning again.
bool multiplex_is_dead_at(const AudioMultiplex& multiplex, std::uint64_t now_ms) {
    if (multiplex.stream_error->load(std::memory_order_acquire)) return true;
    if (std::holds_alternative<LinkBackend>(multiplex.backend)) return false;
    const std::uint64_t last = multiplex.last_callback_ms->load(std::memory_order_relaxed);
    // The stamp set at the start lies a second ahead, so now_ms can be smaller than last; a plain
    // unsigned subtraction would wrap to a huge value and declare a new stream dead.
    const std::uint64_t elapsed = now_ms > last ? now_ms - last : 0;
    if (elapsed <= stall_limit_ms) return false;
    TLOG_WARN(audio_multiplex_log_target, "audio stream stalled: callback stopped without an error", kv("device", multiplex.device));
    multiplex.stream_error->store(true, std::memory_order_release);
    return true;
}

bool multiplex_is_dead(const AudioMultiplex& multiplex) { return multiplex_is_dead_at(multiplex, ms_since_start()); }

// The source of sound ends first, by joining the link session or destroying the device stream, and
// the feeder goes last, so that objects retired up to the end still have a thread to release them.
// Both joins can block, which is why callers that must not wait use drop_multiplex_in_background.
AudioMultiplex::~AudioMultiplex() {
    if (auto* link = std::get_if<LinkBackend>(&backend)) {
        if (link->stop) link->stop->store(true);
        if (link->session.joinable()) link->session.join();
    } else if (auto* dev = std::get_if<DeviceBackend>(&backend)) {
        // Set before the lock is requested, so the callbacks can see it even while another ASIO
        // open keeps this thread waiting.
        if (dev->stopped) dev->stopped->store(true, std::memory_order_release);
        // Declared outside the stream's scope so that the driver lock spans both the pause and the
        // destruction; for other hosts it stays empty.
        std::unique_lock<std::mutex> lock;
        if (dev->is_asio) lock = std::unique_lock(asio_driver_lock());
        if (auto stream = std::move(dev->stream)) {
            // A failed pause is only logged, as the stream is destroyed in either case.
            if (auto paused = stream->pause(); !paused) {
                TLOG_ERROR(audio_multiplex_log_target, "failed to pause stream: {}", paused.error());
            }
            stream.reset();
        }
    }
    device.clear();
    commands.reset();
    largest_block.reset();
    feeder_jobs.reset();
}

void drop_audio_multiplex(std::unique_ptr<AudioMultiplex> multiplex) {
    if (!multiplex) return;
    TLOG_INFO(audio_multiplex_log_target, "dropping audio multiplex for device: {}", multiplex->device);
    multiplex.reset();
}

namespace {

struct DropBatch {
    std::vector<std::unique_ptr<AudioMultiplex>> multiplexes;
    std::uint64_t asio = 0;  // how many of them count in asio_teardowns_pending
};

// The thread that tears multiplexes down for callers that must not wait ("multiplex-drop"). It
// lives from the first background drop to the end of the process, whose exit waits for the
// teardowns still queued rather than leaving a thread to touch what exit destroys.
class MultiplexDropper {
public:
    MultiplexDropper() {
        auto [sender, receiver] = runtime::mpsc::unbounded_channel<DropBatch>();
        batches_ = std::move(sender);
        thread_ = runtime::WorkerThread("multiplex-drop", [receiver = std::move(receiver)]() mutable {
            // The receive yields nothing only after the sender is gone and the queue is drained,
            // so batches queued before exit are still torn down.
            while (auto batch = runtime::recv_blocking(receiver)) {
                for (auto& m : batch->multiplexes) drop_audio_multiplex(std::move(m));
                // Taken off in one step after the whole batch: with three ASIO multiplexes the
                // count stays up by 3 until the third is gone, and a waiting open cannot start
                // between two of them.
                asio_teardowns_pending().fetch_sub(batch->asio);
            }
        });
    }
    MultiplexDropper(const MultiplexDropper&) = delete;
    MultiplexDropper& operator=(const MultiplexDropper&) = delete;
    ~MultiplexDropper() {
        // Closing the channel is what ends the thread's loop; joining with the sender still held
        // would wait forever.
        batches_ = {};
        thread_.join();
    }

    void drop(DropBatch batch) { batches_.send(std::move(batch)); }

private:
    runtime::mpsc::UnboundedSender<DropBatch> batches_;
    runtime::WorkerThread thread_;
};

MultiplexDropper& multiplex_dropper() {
    // Teardowns log until the dropper is destroyed at exit, so the log registry must outlive it:
    // touch the registry first so that it is constructed first and destroyed last.
    (void)core::log::enabled(core::log::Level::Error, audio_multiplex_log_target);
    // Built on the first call, which also starts the thread; the language makes this
    // initialisation happen once even when several threads arrive together.
    static MultiplexDropper dropper;
    return dropper;
}

}  // namespace

void drop_multiplex_in_background(std::vector<std::unique_ptr<AudioMultiplex>> multiplexes) {
    std::uint64_t asio = 0;
    for (const auto& m : multiplexes) {
        // Null entries are allowed: they add nothing to the count, and drop_audio_multiplex
        // returns at once for them.
        const auto* dev = m ? std::get_if<DeviceBackend>(&m->backend) : nullptr;
        if (dev != nullptr && dev->is_asio) ++asio;
    }
    // Counted before the batch is queued, so that an ASIO open beginning right after this call
    // already sees it. In the other order the dropper could subtract first and wrap the unsigned
    // count. Two ASIO devices and one WASAPI device add 2.
    asio_teardowns_pending().fetch_add(asio);
    multiplex_dropper().drop(DropBatch{std::move(multiplexes), asio});
}

}  // namespace tolvane::engine::playback
