#pragma once
// Linear timecode read from audio inputs. Every timecode source of kind Input whose host is an
// audio host ("WASAPI": a PulseAudio source, "ASIO": a JACK server's capture ports) and whose
// device is set gets one input stream; its data callback decodes the source's channel and writes
// the source's clock. One reconciliation run, `sync_ltc_inputs`, opens the missing streams,
// closes those of removed or changed sources, reopens streams that went silent or failed, and
// gives a source up after its third callback failure with unchanged settings.
//
// Threads: a run blocks (device calls, locks) and belongs on the blocking pool, one run at a
// time; the data and error callbacks run on the audio backend's stream threads and share only
// three atomics and the clock with the run. Lock order: the open inputs, then the failure
// records, then (tried, never waited for) the ASIO driver lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc_input_callback.hpp"
#include "platform/audio_host.hpp"

namespace tolvane::engine::timecode {

// The process-wide reconciliation: the system's audio hosts and the output code's ASIO driver
// lock. The main window's device loop calls it with the project's current timecode sources after
// each output-device pass (at the latest 3 s after the previous one, earlier on a device change).
// Returns the `name` of every source given up during this run, in the order they were given up;
// the caller shows "Timecode input "{}" keeps failing and was stopped; change its settings to
// retry" for each. Blocking: run it on the blocking pool.
std::vector<std::string> sync_ltc_inputs(std::vector<TimecodeSource> sources);

// Milliseconds since a monotonic instant fixed at the first call: only measures callback silence.
std::uint64_t ltc_input_now_ms() noexcept;

// Whether a source is read from an audio input: kind Input, a device, and a host other than
// "MIDI" and "Orrin Link" (those are decoded elsewhere).
bool is_ltc_input_source(const TimecodeSource& source) noexcept;
// host|device|channel|fps|freewheel: compared only for equality, to notice a changed setting.
std::string ltc_settings_text(const TimecodeSource& source);

// The reconciliation over given hosts, ASIO driver lock and silence clock; `sync_ltc_inputs` runs
// one process-wide instance. Releasing the set stops and closes its streams.
class LtcInputSet {
public:
    LtcInputSet(platform::audio::AudioHostList hosts, std::mutex& asio_driver_lock,
                LtcInputClock now_ms = ltc_input_now_ms);
    ~LtcInputSet();
    LtcInputSet(const LtcInputSet&) = delete;
    LtcInputSet& operator=(const LtcInputSet&) = delete;

    // One run (see `sync_ltc_inputs`).
    std::vector<std::string> sync(std::vector<TimecodeSource> sources);

    // Ids of the sources with an open stream, in id order.
    std::vector<std::string> open_ids() const;

private:
    struct Entry {
        std::unique_ptr<platform::audio::InputStream> stream;
        std::string settings_text;
        ClockHandle source_clock;
        std::shared_ptr<LtcInputShared> shared;
        bool is_asio = false;
    };
    struct FailureRecord {
        std::string settings_text;
        std::uint32_t failures = 0;
    };

    void open_input(const TimecodeSource& source, std::uint64_t now);

    platform::audio::AudioHostList hosts_;
    std::mutex& asio_driver_lock_;
    std::shared_ptr<const LtcInputClock> now_ms_;
    mutable std::mutex inputs_lock_;
    std::map<std::string, Entry, std::less<>> inputs_;
    std::mutex failures_lock_;
    std::map<std::string, FailureRecord, std::less<>> failures_;
};

}  // namespace tolvane::engine::timecode
