#pragma once
// MIDI timecode output: the "mtc-out" thread sends each MTC output source's clock to its MIDI
// device as quarter frames, or as a full frame when the clock starts or jumps.
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/expected.hpp"
#include "engine/timecode/clock.hpp"

namespace tolvane::engine::timecode {

// Where MIDI goes: a port or network MIDI device by its id. The MIDI engine implements it; true
// when the message was handed over.
class MidiMessageSender {
public:
    virtual ~MidiMessageSender() = default;
    virtual bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) = 0;
};

// State of the thread alone.
struct MtcOutputState {
    std::map<std::string, std::int64_t, std::less<>> last_sent;  // quarter-frame count per source
    std::set<std::string, std::less<>> unavailable;              // refused, and logged once
    std::uint64_t previous_tick_ns = 0;
    std::uint64_t max_gap_ns = 0;
    std::uint64_t next_report_ns = 0;
    bool idle = true;
};

// The clock's position in quarter frames at `now_ns`.
std::int64_t mtc_quarter_count(const TimecodeClock& clock, std::uint64_t now_ns) noexcept;

// One tick at `now_ns` over the routes (steps after the sleep): timing report, forgetting sources
// that left the routes, and the sends of every route.
void mtc_output_tick(MtcOutputState& state, const std::vector<SourceRoute>& routes, std::uint64_t now_ns,
                     MidiMessageSender& sender);

// The thread's body: sleeps 50 ms without routes, 10 ms while every source is stopped and 1 ms
// otherwise, until stopped.
void mtc_output_loop(std::stop_token stop, MidiMessageSender& sender);

// Starts "mtc-out" (priority raised where allowed). The MIDI engine's start calls it once.
core::expected<std::jthread, std::string> start_mtc_output_thread(MidiMessageSender& sender);

}  // namespace tolvane::engine::timecode
