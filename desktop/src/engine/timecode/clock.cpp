/*
 * Keeps a running position for each timecode source as an anchor, a frame paired with the time it
 * was current, and works out later frames from the time elapsed since. Inputs and cues set the
 * anchor through clock_set_position, and readers go through clock_frame_at, which first asks
 * clock_counts_at whether the clock still counts. Owners, ignored cues, senders and the published
 * anchor sit beside it under locks of their own. sync_timecode_registries must have created a
 * source's clock before starts and stops by id have an effect, since they return quietly when the
 * id is not found.
 */
#include "engine/timecode/clock.hpp"

#include <chrono>
#include <fmt/format.h>
#include <cmath>
#include <map>
#include <thread>

#include "core/log.hpp"
#include "core/log_limit.hpp"

namespace tolvane::engine::timecode {
namespace {

constexpr std::string_view clock_log_target = "Tolvane::engine::timecode::clock";

// Spin hint for the two anchor loops; on other processors it is empty and the loops simply spin
// without it.
void cpu_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The clock map and the Art-Net tables are guarded by a mutex each. The MIDI routes are immutable
// lists swapped as a whole, so a reader keeps the list it loaded alive while a newer one takes its
// place.
struct Registry {
    std::mutex lock;
    std::map<std::string, ClockHandle, std::less<>> clocks;
    std::mutex artnet_inputs_lock;
    std::vector<std::string> artnet_inputs;
    std::mutex artnet_outputs_lock;
    std::vector<SourceRoute> artnet_outputs;
    // Both start as empty lists and are only replaced by newly made ones, so a loaded route list
    // is never null.
    std::atomic<RouteList> mtc_outputs{std::make_shared<const std::vector<SourceRoute>>()};
    std::atomic<RouteList> mtc_inputs{std::make_shared<const std::vector<SourceRoute>>()};
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::uint64_t timecode_now_ns() noexcept {
    static const auto base = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    // A negative difference would turn into a huge count in the unsigned cast below.
    if (now < base) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - base).count());
}

std::uint64_t timecode_unix_ms() noexcept {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ClockAnchor TimecodeClock::read_anchor() const noexcept {
    for (;;) {
        const std::uint64_t first = seq.load(std::memory_order_acquire);
        // An odd count means a writer is between its first and last store, so the words may belong
        // to two anchors.
        if (first & 1) {
            cpu_pause();
            continue;
        }
        ClockAnchor a{anchor_frame_.load(std::memory_order_relaxed), anchor_mono_ns_.load(std::memory_order_relaxed),
                      anchor_unix_ms_.load(std::memory_order_relaxed)};
        // Keeps the three relaxed loads ahead of the second look at the counter. If a writer moved
        // it from 4 to 6 meanwhile, the values differ, the copy is dropped and the loop reads
        // again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq.load(std::memory_order_relaxed) == first) return a;
    }
}

void TimecodeClock::write_anchor(const ClockAnchor& anchor) noexcept {
    // Enter: even -> odd by CAS, so a second writer waits instead of sharing the odd window.
    std::uint64_t s = seq.load(std::memory_order_relaxed);
    for (;;) {
        if (s & 1) {
            cpu_pause();
            s = seq.load(std::memory_order_relaxed);
            continue;
        }
        // A failed exchange puts the current count into s, so the next round tests its parity
        // afresh.
        if (seq.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
    }
    // Orders the odd count before the words: a reader that picks up one of the new words also
    // finds the counter changed and retries.
    std::atomic_thread_fence(std::memory_order_release);
    anchor_frame_.store(anchor.frame, std::memory_order_relaxed);
    anchor_mono_ns_.store(anchor.mono_ns, std::memory_order_relaxed);
    anchor_unix_ms_.store(anchor.unix_ms, std::memory_order_relaxed);
    // s still holds the even count from before entry, so a write takes the counter from 4 through
    // 5 to 6. The release makes the words visible to a reader that sees 6.
    seq.store(s + 2, std::memory_order_release);
}

bool clock_counts_at(const TimecodeClock& clock, std::uint64_t now_ns) noexcept {
    if (!clock.running.load(std::memory_order_acquire)) return false;
    if (clock.freewheel_ns == 0) return true;
    const std::uint64_t last = clock.last_update_ns.load(std::memory_order_acquire);
    // An update stamped later than now_ns counts as no silence instead of wrapping below zero.
    const std::uint64_t silent = now_ns > last ? now_ns - last : 0;
    // The limit itself still counts: with 100 ms, a silence of exactly 100 ms passes and anything
    // longer does not.
    return silent <= clock.freewheel_ns;
}

std::optional<std::int64_t> clock_frame_at(const TimecodeClock& clock, std::uint64_t now_ns) noexcept {
    if (!clock_counts_at(clock, now_ns)) return std::nullopt;
    const ClockAnchor a = clock.read_anchor();
    // For a time before the anchor the clock holds at the anchor's frame and does not count
    // backwards.
    const std::uint64_t elapsed = now_ns > a.mono_ns ? now_ns - a.mono_ns : 0;
    // An anchor at frame 100 and 1.5 s elapsed at 25 frames per second give 137.5, so frame 137.
    const double value =
        std::floor(static_cast<double>(elapsed) / 1e9 * exact_rate(clock.fps) + static_cast<double>(a.frame));
    return saturating_frame(value);
}

std::string clock_display_text(const TimecodeClock* clock, std::uint64_t now_ns) {
    if (clock == nullptr) return "--:--:--:--";
    const bool drop = is_drop_frame(clock->fps);
    if (const auto frame = clock_frame_at(*clock, now_ns)) return format_timecode_text(*frame, nominal_rate(clock->fps), drop);
    return drop ? "--:--:--;--" : "--:--:--:--";
}

// The anchor is dated back by the age, but the freewheel limit runs from the moment of this call.
// With an age of 40 ms at time 1000 ms, the anchor lies at 960 ms and the last update at 1000 ms.
// An age reaching back before the time base is cut to 0.
void clock_set_position(TimecodeClock& clock, std::int64_t frame, std::uint64_t age_ns) noexcept {
    const std::uint64_t now = timecode_now_ns();
    const std::uint64_t unix_ms = timecode_unix_ms();
    const std::uint64_t age_ms = age_ns / 1'000'000;
    clock.write_anchor({frame, age_ns > now ? 0 : now - age_ns, age_ms > unix_ms ? 0 : unix_ms - age_ms});
    clock.last_update_ns.store(now, std::memory_order_release);
    // Stored last, with release, so a reader that sees a stopped clock turn to running also sees
    // its new anchor and update time.
    clock.running.store(true, std::memory_order_release);
}

// An owner counts only while the running flag is set, so a stopped clock is free for another cue.
// The freewheel limit plays no part here: an owned clock that has gone silent stays owned.
bool clock_owned_by_other(const TimecodeClock& clock, std::string_view cue_id) {
    std::optional<std::string> owner;
    {
        const std::scoped_lock lock(clock.owner_lock_);
        owner = clock.owner_;
    }
    return owner && *owner != cue_id && clock.running.load(std::memory_order_acquire);
}

void clock_set_owner(TimecodeClock& clock, std::optional<std::string_view> cue_id) {
    std::optional<std::string> copy;
    // The string is built before the lock is taken, so this allocation does not hold up other
    // users of the owner.
    if (cue_id) copy.emplace(*cue_id);
    const std::scoped_lock lock(clock.owner_lock_);
    clock.owner_ = std::move(copy);
}

bool clock_ignores_cue(const TimecodeClock& clock, std::string_view cue_id) {
    const std::scoped_lock lock(clock.ignored_lock_);
    return clock.ignored_cues_.contains(cue_id);
}

void clock_ignore_cue(TimecodeClock& clock, std::string_view cue_id, bool ignored) {
    const std::scoped_lock lock(clock.ignored_lock_);
    if (ignored) {
        clock.ignored_cues_.emplace(cue_id);
    } else if (const auto it = clock.ignored_cues_.find(cue_id); it != clock.ignored_cues_.end()) {
        // Erasing through the iterator works from the view without building a string, and an id
        // that is not in the set is left alone.
        clock.ignored_cues_.erase(it);
    }
}

std::optional<PublishedAnchor> clock_published_anchor(TimecodeClock& clock) {
    const std::scoped_lock lock(clock.published_lock_);
    if (!clock_current_frame(clock)) {
        // Forgetting the anchor here makes the next run publish a fresh one, even if it would fit
        // the old line.
        clock.published_anchor_.reset();
        return std::nullopt;
    }
    const ClockAnchor a = clock.read_anchor();
    if (const auto& old = clock.published_anchor_) {
        // Where the published anchor would put the clock at the new anchor's wall time. With 250
        // published at 10000 ms and 25 frames per second, 11000 ms predicts 275: a new anchor of
        // 275 keeps the old one, 276 renews it. Comparing with the published anchor, not the
        // latest, lets slow drift add up until it reaches a frame. Converting before subtracting
        // keeps a wall clock set back negative instead of wrapping.
        const double predicted = static_cast<double>(old->frame) +
                                 (static_cast<double>(a.unix_ms) - static_cast<double>(old->unix_ms)) / 1000.0 *
                                     exact_rate(clock.fps);
        if (std::abs(static_cast<double>(a.frame) - predicted) < 1.0) return old;
    }
    clock.published_anchor_ = PublishedAnchor{a.frame, a.unix_ms};
    return clock.published_anchor_;
}

// Decides under the sender lock and logs after releasing it, working from copies of the names.
SenderVerdict clock_hears_sender(TimecodeClock& clock, std::string_view sender, std::uint64_t now_ns) {
    std::string name;
    std::optional<std::string> left;  // the sender followed until now, when this one takes over
    std::uint64_t ignored = 0;
    bool follow = false;
    bool tell = false;
    {
        const std::scoped_lock lock(clock.senders_lock_);
        auto& s = clock.senders_;
        const std::uint64_t silent = now_ns > s.heard_ns ? now_ns - s.heard_ns : 0;
        follow = !s.followed || *s.followed == sender || silent > source_hold_ns(clock);
        if (follow) {
            if (!s.followed || *s.followed != sender) {
                if (s.followed) left = std::move(*s.followed);
                s.followed.emplace(sender);
            }
            // Refreshed only by the followed sender, so packets from others cannot prolong its
            // hold.
            s.heard_ns = now_ns;
        } else {
            ignored = ++s.ignored;
            // The flag is not reset when the source changes sender, so a clock gives this notice
            // once in its life.
            tell = !std::exchange(s.told, true);
        }
        // Copied only for a message; the usual packet from the followed sender skips it.
        if (left || !follow) name = s.name;
    }
    if (follow) {
        if (left) {
            TLOG_INFO_LIMITED(clock_log_target, "timecode source follows another sender", core::log::kv("source", name),
                              core::log::kv("from", *left), core::log::kv("to", sender));
        }
        return {true, std::nullopt};
    }
    TLOG_INFO_LIMITED_EVERY(clock_log_target, 1, std::chrono::seconds(60),
                            "timecode source: packets of other senders ignored", core::log::kv("source", name),
                            core::log::kv("sender", sender), core::log::kv("ignored", ignored));
    // The default verdict means do not follow, with no notice.
    if (!tell) return {};
    TLOG_WARN(clock_log_target, "timecode source: a second sender is ignored", core::log::kv("source", name),
              core::log::kv("sender", sender));
    return {false, fmt::format("timecode source {}: a second sender at {} is ignored", name, sender)};
}

std::uint64_t clock_ignored_packets(TimecodeClock& clock) {
    const std::scoped_lock lock(clock.senders_lock_);
    return clock.senders_.ignored;
}

std::uint64_t freewheel_limit(const TimecodeSource& source) noexcept {
    // Zero means no limit to clock_counts_at, so an output counts on without further updates.
    if (source.kind == TimecodeKind::Output) return 0;
    constexpr std::uint64_t floor_ns = 100'000'000;
    // An input set to 0 or 40 ms gets 100 ms, which also keeps it from reaching the 0 that means
    // no limit. One second with 0 nanoseconds passes through because secs is tested too.
    if (source.freewheel.secs == 0 && source.freewheel.nanos <= floor_ns) return floor_ns;
    return source.freewheel.as_nanos_saturating();
}

// The handle shares ownership, so the clock outlives its removal from the registry. A caller that
// keeps it across a sync may hold a clock that has since been replaced, and should look it up
// again.
ClockHandle find_timecode_clock(std::string_view source_id) {
    Registry& r = registry();
    const std::scoped_lock lock(r.lock);
    const auto it = r.clocks.find(source_id);
    return it == r.clocks.end() ? nullptr : it->second;
}

void timecode_start(std::string_view source_id, core::Duration at) {
    const ClockHandle clock = find_timecode_clock(source_id);
    if (!clock) return;
    TLOG_INFO(clock_log_target, "timecode start", core::log::kv("source", source_id),
              core::log::kv("at", fmt::format("{}s", at.as_secs_f64())));
    // Clearing the owner takes the clock from whichever cue had it, and a later cue start is not
    // turned away.
    clock_set_owner(*clock, std::nullopt);
    clock_set_position(*clock, frames_at(at.as_secs_f64(), clock->fps), 0);
}

void timecode_stop(std::string_view source_id) {
    const ClockHandle clock = find_timecode_clock(source_id);
    if (!clock) return;
    TLOG_INFO(clock_log_target, "timecode stop", core::log::kv("source", source_id));
    clock_set_owner(*clock, std::nullopt);
    clock->running.store(false, std::memory_order_release);
}

void start_cue_timecode(std::string_view source_id, std::string_view cue_id, std::int64_t start_frame) {
    const ClockHandle clock = find_timecode_clock(source_id);
    if (!clock) return;
    if (clock_owned_by_other(*clock, cue_id)) {
        TLOG_INFO(clock_log_target, "timecode start ignored, owned by another cue", core::log::kv("source", source_id),
                  core::log::kv("cue", cue_id));
        // The refused cue is remembered on the clock until it starts successfully or is stopped;
        // the running position is untouched.
        clock_ignore_cue(*clock, cue_id, true);
        return;
    }
    TLOG_INFO(clock_log_target, "timecode start", core::log::kv("source", source_id),
              core::log::kv("at", format_timecode_text(start_frame, nominal_rate(clock->fps), is_drop_frame(clock->fps))),
              core::log::kv("cue", cue_id));
    clock_start_for_cue(*clock, cue_id, start_frame);
}

void clock_start_for_cue(TimecodeClock& clock, std::string_view cue_id, std::int64_t start_frame) {
    clock_ignore_cue(clock, cue_id, false);
    // The owner is recorded before the position call marks the clock as running.
    clock_set_owner(clock, cue_id);
    clock_set_position(clock, start_frame, 0);
}

void stop_cue_timecode(std::string_view source_id, std::string_view cue_id) {
    const ClockHandle clock = find_timecode_clock(source_id);
    if (!clock) return;
    // Done before the ownership test, so a cue that was turned away is forgotten even though the
    // clock keeps running for its owner. A clock without an owner, such as one begun by
    // timecode_start, does get stopped here.
    clock_ignore_cue(*clock, cue_id, false);
    if (clock_owned_by_other(*clock, cue_id)) return;
    TLOG_INFO(clock_log_target, "timecode stop", core::log::kv("source", source_id), core::log::kv("cue", cue_id));
    clock_set_owner(*clock, std::nullopt);
    clock->running.store(false, std::memory_order_release);
}

void sync_timecode_registries(std::span<const TimecodeSource> sources) {
    Registry& r = registry();
    {
        const std::scoped_lock lock(r.lock);
        // Compares the effective limit, not the setting: an input edited from 40 ms to 60 ms has
        // 100 ms both times and keeps its clock and position. Switching between input and output
        // changes the limit from or to 0, so the clock is replaced.
        std::erase_if(r.clocks, [&](const auto& entry) {
            for (const TimecodeSource& s : sources) {
                if (s.id == entry.first && s.fps == entry.second->fps &&
                    freewheel_limit(s) == entry.second->freewheel_ns) {
                    return false;
                }
            }
            return true;
        });
        for (const TimecodeSource& s : sources) {
            auto it = r.clocks.find(s.id);
            if (it == r.clocks.end())
                it = r.clocks.emplace(s.id, std::make_shared<TimecodeClock>(s.fps, freewheel_limit(s))).first;
            TimecodeClock& clock = *it->second;
            const std::scoped_lock names(clock.senders_lock_);
            // Set on kept clocks too, so a renamed source appears under its new name in later
            // notices.
            clock.senders_.name = s.name.empty() ? s.id : s.name;
        }
    }
    // The tables are built aside and swapped in one by one after the clocks. A route read in
    // between may name a source whose clock is already gone, for which find_timecode_clock returns
    // null.
    std::vector<std::string> artnet_inputs;
    std::vector<SourceRoute> artnet_outputs, mtc_outputs, mtc_inputs;
    for (const TimecodeSource& s : sources) {
        // An input enters at most one table, by its host; an output may enter both.
        if (s.kind == TimecodeKind::Input) {
            if (s.host == "Art-Net") artnet_inputs.push_back(s.id);
            if (s.host == "MIDI" && !s.device.empty()) mtc_inputs.push_back({s.id, s.device});
        } else {
            if (s.artnet) artnet_outputs.push_back({s.id, s.artnetiface});
            if (!s.midi.empty()) mtc_outputs.push_back({s.id, s.midi});
        }
    }
    {
        const std::scoped_lock lock(r.artnet_inputs_lock);
        r.artnet_inputs = std::move(artnet_inputs);
    }
    {
        const std::scoped_lock lock(r.artnet_outputs_lock);
        r.artnet_outputs = std::move(artnet_outputs);
    }
    r.mtc_outputs.store(std::make_shared<const std::vector<SourceRoute>>(std::move(mtc_outputs)));
    r.mtc_inputs.store(std::make_shared<const std::vector<SourceRoute>>(std::move(mtc_inputs)));
}

std::vector<std::string> artnet_input_sources() {
    Registry& r = registry();
    const std::scoped_lock lock(r.artnet_inputs_lock);
    // Returns a copy made under the lock, so the caller can walk it while a sync replaces the
    // table.
    return r.artnet_inputs;
}

std::vector<SourceRoute> artnet_output_sources() {
    Registry& r = registry();
    const std::scoped_lock lock(r.artnet_outputs_lock);
    return r.artnet_outputs;
}

RouteList mtc_output_routes() noexcept { return registry().mtc_outputs.load(); }
RouteList mtc_input_routes() noexcept { return registry().mtc_inputs.load(); }

}  // namespace tolvane::engine::timecode
