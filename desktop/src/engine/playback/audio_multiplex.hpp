#pragma once
// AudioMultiplex: one open output (a device of an audio host with its running stream, or an
// audio-link session) with the shared cells its audio callback writes, the producer side of its
// mixer's command queue and the job channel of its feeder thread.
//
//   create_audio_multiplex  opens a device on a "device-open" thread (blocking)
//   send_multiplex_command  queues a command for the mixer without blocking (drops when full)
//   multiplex_is_dead       health check: a stream error, or no callback for more than 1500 ms
//   drop_audio_multiplex    stops the stream and releases everything, in a fixed order
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/playback/audio_feeder_link.hpp"
#include "engine/playback/feeder.hpp"
#include "engine/playback/mixer_state.hpp"
#include "engine/playback/output_callback.hpp"
#include "platform/audio_host.hpp"

namespace tolvane::engine::playback {

struct DeviceBackend {
    std::unique_ptr<platform::audio::OutputStream> stream;  // none once taken for shutdown
    std::shared_ptr<std::atomic<bool>> stopped;
    bool is_asio = false;
};

struct LinkBackend {
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread session;
};

// What an audio-link session publishes of its peer's ticks: the wall-clock time of the last
// accepted one and the peer's lead (the outputs panel's link status reads it).
struct LinkInfo {
    std::atomic<std::uint64_t> last_tick_unix_ms{0};
    std::atomic<std::uint32_t> lead_frames{0};
};

// Hands an audio-link session a new list of LTC decoders; the session takes it at its next wake.
using LtcInputQueue = BoundedQueue<LtcInputList>;

struct AudioMultiplex {
    std::string device;
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<std::atomic<std::uint64_t>> largest_block;
    std::unique_ptr<FeederJobSender> feeder_jobs;
    std::variant<DeviceBackend, LinkBackend> backend;
    std::shared_ptr<std::atomic<std::uint64_t>> sample_clock;
    std::shared_ptr<std::atomic<bool>> stream_error;
    std::shared_ptr<std::atomic<std::uint64_t>> last_callback_ms;
    std::shared_ptr<std::atomic<std::uint64_t>> output_latency_ns;
    std::shared_ptr<PeakMeters> peak_meters;
    std::optional<std::uint32_t> rejected_buffer_size;
    std::uint64_t serial = 0;
    std::uint32_t sample_rate = 0;
    platform::audio::SampleFormat sample_format = platform::audio::SampleFormat::F32;
    std::uint16_t channels = 0;
    // Audio-link sessions only (a device multiplex leaves them empty).
    std::shared_ptr<LinkInfo> link_info;
    std::shared_ptr<LtcInputQueue> ltc_inputs;
    // Kept for the device manager's own count of scratch buffers handed to this multiplex; the
    // mixing engine neither reads nor changes it.
    std::uint64_t delivered_scratch_buffers = 0;

    AudioMultiplex() = default;
    AudioMultiplex(const AudioMultiplex&) = delete;
    AudioMultiplex& operator=(const AudioMultiplex&) = delete;
    ~AudioMultiplex();  // the teardown of drop_audio_multiplex, without its log line
};

// Next multiplex serial number, starting at 1.
std::uint64_t next_multiplex_serial() noexcept;

// Serialises ASIO opens and ASIO stream teardowns process-wide.
std::mutex& asio_driver_lock() noexcept;
// ASIO multiplexes handed to background drop threads and not yet destroyed.
std::atomic<std::uint64_t>& asio_teardowns_pending() noexcept;

// The hosts a multiplex may open devices on, and how its feeder thread is started.
struct AudioEnvironment {
    platform::audio::AudioHostList hosts;
    SpawnAudioFeeder spawn_feeder = spawn_audio_feeder;
};

std::unique_ptr<AudioMultiplex> create_audio_multiplex(const AudioEnvironment& env, const std::string& host,
                                                       const std::string& device_id, std::uint32_t buffer_size,
                                                       std::uint32_t preferred_sample_rate);

// False (command released, WARN logged) when the queue is full.
bool send_multiplex_command(const AudioMultiplex& multiplex, MultiplexCommand command);

bool multiplex_is_dead(const AudioMultiplex& multiplex);
// The same rule at a given value of ms_since_start.
bool multiplex_is_dead_at(const AudioMultiplex& multiplex, std::uint64_t now_ms);

void drop_audio_multiplex(std::unique_ptr<AudioMultiplex> multiplex);
// Destroys the multiplexes one after the other on the process's multiplex-drop thread; the caller
// never waits (the process's exit does, for teardowns still queued).
// ASIO ones count in asio_teardowns_pending until the batch is gone, so ASIO opens wait for them.
void drop_multiplex_in_background(std::vector<std::unique_ptr<AudioMultiplex>> multiplexes);

}  // namespace tolvane::engine::playback
