#pragma once
// The remote state snapshot: the compact JSON document that web remotes and companion apps read
// from "/api/state" and "/api/events". The cue manager builds it on the UI thread from the show,
// the live playback table and a few store values, and publishes it into the snapshot channel,
// which wakes readers only when the text changed.
//
// Names and cue texts go in as the desk shows them (shown_text): a show with a text of many
// megabytes costs each pass and each reader only the shown part.
//
// Timecode anchors stay put while a clock runs steadily (`stable_anchor`), so a running clock
// does not change the document on every pass.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/playback/live_playback.hpp"
#include "runtime/clock.hpp"
#include "runtime/watch.hpp"

namespace tolvane::server {

// A clock anchor: frame count and the wall-clock milliseconds at which the clock stood on it.
struct TimecodeAnchor {
    std::int64_t frame = 0;
    std::uint64_t unix_ms = 0;
    friend bool operator==(const TimecodeAnchor&, const TimecodeAnchor&) = default;
};

// The published-anchor slot of one clock (kept with the clock, under its lock).
struct PublishedAnchorSlot {
    std::optional<TimecodeAnchor> anchor;
};

// Updates `slot` from the clock's current anchor (none while it is stopped) and gives what to
// publish: the slot is kept while it still predicts the current frame within one frame.
std::optional<TimecodeAnchor> stable_anchor(PublishedAnchorSlot& slot, std::optional<TimecodeAnchor> current,
                                            double fps);

struct SnapshotInput {
    std::span<const engine::Cue> cues;
    std::span<const engine::Output> outputs;
    std::span<const engine::TimecodeSource> timecodes;
    std::span<const engine::Group> groups;
    const engine::playback::LivePlayback* playback = nullptr;
    std::uint64_t selected_cue = 0;
    std::uint64_t go_select_seq = 0;
    bool multiplay = false;
    bool select_next_cue_on_play = false;
    runtime::TimePoint now{};           // decides whether a replay's previous pair still shows
    std::int32_t utc_offset_secs = 0;   // local_utc_offset_secs()
    std::function<core::Duration(const engine::Cue&)> total_duration;  // cue_total_duration
    // The anchor to publish for a source (stable_anchor over its clock), none when it has no
    // running clock.
    std::function<std::optional<TimecodeAnchor>(const engine::TimecodeSource&)> anchor;
};

std::string remote_snapshot_text(const SnapshotInput& input);

// Local time minus UTC in seconds at `unix_secs`, from the system's time-zone rules.
std::int32_t local_utc_offset_secs(std::int64_t unix_secs);

// The exact frame rate, nominal rate and drop-frame flag of a source's rate.
double frame_rate_fps(engine::FrameRate rate) noexcept;

// Replaces the channel's text when it differs; true when readers were woken.
bool publish_snapshot(runtime::watch::Sender<std::string>& channel, std::string text);

}  // namespace tolvane::server
