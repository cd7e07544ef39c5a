#pragma once
// The shared running clock of one timecode source, and the process-wide registry of them.
//
// Inputs (LTC, MIDI timecode, Art-Net, the audio link) write a clock only through
// `clock_set_position`; outputs, the trigger and the panels read it through
// `clock_current_frame` or `read_anchor`, which never lock or allocate and may run in an audio
// callback. Writers are serialised among themselves: `seq` goes from even to odd by a
// compare-and-swap, so two writers (an input and a cue start, say) never interleave their anchor
// words and a reader never sees a pair mixed from two anchors.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "engine/devices.hpp"
#include "engine/timecode/timecode_fps.hpp"

namespace tolvane::engine::timecode {

// Nanoseconds since one process-wide monotonic instant, fixed at the first call.
std::uint64_t timecode_now_ns() noexcept;
// Milliseconds since 1970-01-01 UTC; 0 before 1970.
std::uint64_t timecode_unix_ms() noexcept;

struct ClockAnchor {
    std::int64_t frame = 0;
    std::uint64_t mono_ns = 0;
    std::uint64_t unix_ms = 0;
};

struct PublishedAnchor {
    std::int64_t frame = 0;
    std::uint64_t unix_ms = 0;
    friend bool operator==(const PublishedAnchor&, const PublishedAnchor&) = default;
};

// What clock_hears_sender decided of one packet.
struct SenderVerdict {
    bool follow = false;
    std::optional<std::string> notice;  // for the first packet of another sender the source ignored
};

class TimecodeClock {
public:
    TimecodeClock(TimecodeFps rate, std::uint64_t freewheel_limit_ns) noexcept
        : fps(rate), freewheel_ns(freewheel_limit_ns) {}
    TimecodeClock(const TimecodeClock&) = delete;
    TimecodeClock& operator=(const TimecodeClock&) = delete;

    const TimecodeFps fps;
    const std::uint64_t freewheel_ns;  // 0: no limit

    // The anchor by the sequence-counter protocol: lock-free, wait-free unless a writer is inside.
    ClockAnchor read_anchor() const noexcept;
    // Writes one anchor; writers wait for each other (a few stores), readers never wait.
    void write_anchor(const ClockAnchor& anchor) noexcept;

    std::atomic<std::uint64_t> seq{0};
    std::atomic<std::uint64_t> last_update_ns{0};
    std::atomic<bool> running{false};

private:
    friend bool clock_owned_by_other(const TimecodeClock&, std::string_view);
    friend void clock_set_owner(TimecodeClock&, std::optional<std::string_view>);
    friend bool clock_ignores_cue(const TimecodeClock&, std::string_view);
    friend void clock_ignore_cue(TimecodeClock&, std::string_view, bool);
    friend std::optional<PublishedAnchor> clock_published_anchor(TimecodeClock&);
    friend SenderVerdict clock_hears_sender(TimecodeClock&, std::string_view, std::uint64_t);
    friend std::uint64_t clock_ignored_packets(TimecodeClock&);
    friend void sync_timecode_registries(std::span<const TimecodeSource>);

    std::atomic<std::int64_t> anchor_frame_{0};
    std::atomic<std::uint64_t> anchor_mono_ns_{0};
    std::atomic<std::uint64_t> anchor_unix_ms_{0};

    mutable std::mutex owner_lock_;
    std::optional<std::string> owner_;
    mutable std::mutex ignored_lock_;
    std::set<std::string, std::less<>> ignored_cues_;
    std::mutex published_lock_;
    std::optional<PublishedAnchor> published_anchor_;

    // The sender the source follows (clock_hears_sender), and the source's name for its notice.
    struct Senders {
        std::string name;
        std::optional<std::string> followed;
        std::uint64_t heard_ns = 0;
        std::uint64_t ignored = 0;
        bool told = false;
    };
    std::mutex senders_lock_;
    Senders senders_;
};

using ClockHandle = std::shared_ptr<TimecodeClock>;

// The frame current at `now_ns` on the time base, or none when the clock is stopped or its
// freewheel limit is exceeded. Rounds down; not wrapped at 24 hours.
std::optional<std::int64_t> clock_frame_at(const TimecodeClock& clock, std::uint64_t now_ns) noexcept;
inline std::optional<std::int64_t> clock_current_frame(const TimecodeClock& clock) noexcept {
    return clock_frame_at(clock, timecode_now_ns());
}
// Whether the clock counts at `now_ns` (running and within its freewheel limit).
bool clock_counts_at(const TimecodeClock& clock, std::uint64_t now_ns) noexcept;

// What a position display shows of a clock at `now_ns`: the frame as "HH:MM:SS:FF" (";" before
// the frames at drop-frame) while the clock counts, otherwise a placeholder that begins with "-":
// "--:--:--;--" for a drop-frame clock, "--:--:--:--" for any other and for no clock at all.
std::string clock_display_text(const TimecodeClock* clock, std::uint64_t now_ns);

// The frame was current `age_ns` ago; marks the clock running.
void clock_set_position(TimecodeClock& clock, std::int64_t frame, std::uint64_t age_ns) noexcept;

bool clock_owned_by_other(const TimecodeClock& clock, std::string_view cue_id);
void clock_set_owner(TimecodeClock& clock, std::optional<std::string_view> cue_id);
bool clock_ignores_cue(const TimecodeClock& clock, std::string_view cue_id);
// Adds (true) or removes (false) a cue id from the ignored set.
void clock_ignore_cue(TimecodeClock& clock, std::string_view cue_id, bool ignored);
// The anchor handed to remote clients: kept while the clock runs on steadily, renewed after a
// jump of a frame or more; none while the clock reads none.
std::optional<PublishedAnchor> clock_published_anchor(TimecodeClock& clock);

// The freewheel limit of a source's clock: 0 for outputs; inputs at least 100 ms.
std::uint64_t freewheel_limit(const TimecodeSource& source) noexcept;
// How long a source holds to what it last did: its freewheel limit, but at least 1 s. A source
// keeps its sender for that long after it was last heard, and the trigger takes the timecode's
// jumps across a cue within that long of its start as one.
inline std::uint64_t source_hold_ns(const TimecodeClock& clock) noexcept {
    return clock.freewheel_ns > 1'000'000'000 ? clock.freewheel_ns : 1'000'000'000;
}

// Whether an input takes what `sender` (its address) sent at `now_ns` into the source. A source
// follows one sender at a time: the first it hears, until that one has been silent for longer
// than the source's hold; then the next one heard. Two senders taking turns would otherwise move
// the source between their times at every turn, and a triggered cue with it. What the others send
// meanwhile is counted (in a limited log line), and the first of them is named once, in the
// notice the input posts: "timecode source <name>: a second sender at <address> is ignored".
SenderVerdict clock_hears_sender(TimecodeClock& clock, std::string_view sender, std::uint64_t now_ns);
// Packets of other senders the source ignored so far.
std::uint64_t clock_ignored_packets(TimecodeClock& clock);

ClockHandle find_timecode_clock(std::string_view source_id);
// A cue's start of the clock, once the caller has found no other cue owning it: forgets the
// cue's ignored start, makes it the owner and runs the clock from `start_frame` now.
void clock_start_for_cue(TimecodeClock& clock, std::string_view cue_id, std::int64_t start_frame);
void timecode_start(std::string_view source_id, core::Duration at);
void timecode_stop(std::string_view source_id);
void start_cue_timecode(std::string_view source_id, std::string_view cue_id, std::int64_t start_frame);
void stop_cue_timecode(std::string_view source_id, std::string_view cue_id);

// (source id, other id) pairs of the source tables other timecode parts read.
struct SourceRoute {
    std::string source_id;
    std::string target;  // MIDI device id, or the Art-Net adapter name
    friend bool operator==(const SourceRoute&, const SourceRoute&) = default;
};
using RouteList = std::shared_ptr<const std::vector<SourceRoute>>;

// Rebuilds the registry (a changed rate or freewheel limit replaces the clock; other edits keep
// it) and every source table below, in one place.
void sync_timecode_registries(std::span<const TimecodeSource> sources);

// Ids of the Input sources with host "Art-Net", in project order.
std::vector<std::string> artnet_input_sources();
// (source id, `artnetiface`) of the Output sources with `artnet` on.
std::vector<SourceRoute> artnet_output_sources();
// (source id, MIDI device id) of the Output sources with a `midi` device; read without locking.
RouteList mtc_output_routes() noexcept;
// (source id, MIDI device id) of the Input sources with host "MIDI" and a device.
RouteList mtc_input_routes() noexcept;

}  // namespace tolvane::engine::timecode
