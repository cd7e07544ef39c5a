/*
 * Reports a link session's figures from a thread of their own. The sender side fills shared
 * atomics and pushes finished records into a two-place queue; a pass of the statistics thread
 * takes the hole counts, tells the registry that the peer still ticks, and turns queued records
 * into log lines. The shared_ptr count doubles as the stop signal: once the thread's copy is the
 * last, it does one final pass and ends.
 */
#include "engine/link/link_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/link/peer_registry.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/output_callback.hpp"

namespace tolvane::engine::link {
namespace {

using core::log::kv;

template <class T>
std::string text_of(const T& value) {
    return fmt::format("{}", value);
}

// An empty optional becomes empty text, so that the field stays in the line without a value.
template <class T>
std::string text_of(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : std::string();
}

std::uint32_t capped_u32(std::uint64_t v) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) noexcept {
    // Compares with the room left, because a + b itself could wrap: with a = 4294967290 and b = 10
    // the room is 5, so the sum stops at the maximum.
    return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

}  // namespace

void MicrosHistogram::add(std::uint64_t us) noexcept {
    // 47 us goes to bucket 4, 5,000 us to bucket 500, and 9,000 us would give 900 but is clipped
    // to 500.
    const std::size_t bucket = std::min<std::uint64_t>(us / 10, buckets_.size() - 1);
    // A full bucket stays at its maximum; wrapping to 0 would make its samples vanish from the
    // percentiles.
    if (buckets_[bucket] != std::numeric_limits<std::uint32_t>::max()) ++buckets_[bucket];
    ++count_;
    max_ = std::max(max_, us);
}

std::uint64_t MicrosHistogram::percentile(std::uint32_t p) const noexcept {
    if (count_ == 0) return 0;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        running += buckets_[i];
        // Multiplying instead of dividing keeps this exact: for p = 99 and 200 samples the running
        // count must reach 198, and if that happens in bucket 4 the answer is 40. The last bucket
        // has no upper edge, so the maximum stands in for it.
        if (running * 100 >= count_ * p) return i == buckets_.size() - 1 ? max_ : i * 10;
    }
    return max_;
}

std::vector<core::log::Field> stats_line_fields(const LinkStatsRecord& r, std::string_view peer,
                                                const orrinlink::LinkAddress& addr,
                                                std::optional<std::uint64_t> beacon_gap_ms) {
    std::optional<double> ppm;
    // Rounds to one decimal: 12.36 becomes 123.6, then 124, then 12.4.
    if (r.ppm) ppm = std::round(*r.ppm * 10) / 10;
    const std::string empty;
    return {
        {"peer", std::string(peer)},
        {"addr", addr.text()},
        {"mode", "false"},
        {"ppm", text_of(ppm)},
        {"period", text_of(r.period)},
        {"realtime", text_of(r.realtime)},
        {"wake_late_p99_us", "0"},
        {"wake_late_max_us", "0"},
        {"chunks", text_of(r.chunks)},
        {"jumps", text_of(r.jumps)},
        {"skipped", text_of(r.skipped)},
        {"resent", text_of(r.resent)},
        {"send_errors", text_of(r.send_errors)},
        {"ticks", text_of(r.ticks)},
        {"ticks_lost", text_of(r.ticks_lost)},
        {"tick_gap_p50_us", text_of(r.tick_gap_p50_us)},
        {"tick_gap_p99_us", text_of(r.tick_gap_p99_us)},
        {"tick_gap_max_us", text_of(r.tick_gap_max_us)},
        {"busy_max_us", text_of(r.busy_max_us)},
        {"chunks_max", text_of(r.chunks_max)},
        {"fill_min", text_of(r.fill_min)},
        {"worst_total_us", text_of(r.worst_total_us)},
        {"worst_overslept_us", "0"},
        {"worst_busy_us", text_of(r.worst_busy_us)},
        {"worst_cpu_us", empty},
        {"worst_drain_us", text_of(r.worst_drain_us)},
        {"worst_drained", text_of(r.worst_drained)},
        {"worst_render_us", text_of(r.worst_render_us)},
        {"worst_send_us", text_of(r.worst_send_us)},
        {"worst_chunks", text_of(r.worst_chunks)},
        {"slow_sends", text_of(r.slow_sends)},
        {"slow_send_max_us", text_of(r.slow_send_max_us)},
        {"slow_send_errno", text_of(r.slow_send_errno)},
        {"last_send_errno", text_of(r.last_send_errno)},
        {"overslept_max_us", "0"},
        {"drain_max_us", text_of(r.drain_max_us)},
        {"recv_max_us", text_of(r.recv_max_us)},
        {"idle_late_max_us", "0"},
        {"tick_read_gap_max_us", text_of(r.tick_read_gap_max_us)},
        {"ltc_words", text_of(r.ltc_words)},
        {"ltc_skips", text_of(r.ltc_skips)},
        {"ltc_resyncs", text_of(r.ltc_resyncs)},
        {"beacon_gap_max_ms", text_of(beacon_gap_ms)},
        {"ticks_dropped", text_of(r.ticks_dropped)},
        {"counters_dropped", text_of(r.counters_dropped)},
        {"ends_dropped", text_of(r.ends_dropped)},
    };
}

void LinkStats::push(LinkStatsRecord record) noexcept {
    // The record holds plain numbers, so moving from it leaves it whole and a retry pushes the
    // same figures.
    while (!records.try_push(std::move(record))) {
        LinkStatsRecord oldest;
        (void)records.try_pop(oldest);
    }
}

bool link_stats_pass(const LinkStatsThreadArgs& args) {
    // Read before the queue is drained: checked afterwards, a sender that pushed its last record
    // and left in between would have that record lost.
    const bool last_holder = args.stats.use_count() == 1;
    LinkStats& stats = *args.stats;

    // Exchanging reads and clears in one step, so holes added meanwhile count in the next pass.
    const std::uint64_t underruns = stats.underruns.exchange(0);
    const std::uint64_t gaps = stats.gaps.exchange(0);
    if (underruns != 0 || gaps != 0) {
        TLOG_WARN(link_log_target, "Orrin Link peer played holes", kv("peer", args.device),
                  kv("new_underruns", underruns), kv("new_gaps", gaps));
        playback::update_dropout_counters(args.device, [&](playback::DropoutCounters& c) {
            c.buffer = saturating_add_u32(c.buffer, capped_u32(underruns));
            c.network = saturating_add_u32(c.network, capped_u32(gaps));
        });
    }

    const std::uint64_t last_tick = stats.last_tick_ms.load();
    if (last_tick != 0) {
        const std::uint64_t now_ms = playback::ms_since_start();
        const std::uint64_t age = now_ms > last_tick ? now_ms - last_tick : 0;
        // A tick 4 s old still counts for a relaxed peer but not for another.
        const std::uint64_t limit = stats.relaxed.load() ? 10'000 : 3'000;
        if (age < limit) {
            const auto now = Clock::now();
            std::optional<TimePoint> tick_at;
            // Soon after the clock's epoch, `now` minus the age would fall before it; the tick's
            // time is then left out.
            if (now.time_since_epoch() >= std::chrono::milliseconds(age)) tick_at = now - std::chrono::milliseconds(age);
            refresh_ticking_peer(link_peer_registry(), peer_key_of_device(args.device), now, tick_at);
        }
    }

    LinkStatsRecord record;
    while (stats.records.try_pop(record)) {
        // Kept outside the level check, so the gap is taken for a record even when no line is
        // logged.
        const auto beacon_gap = take_peer_beacon_gap(link_peer_registry(), peer_key_of_device(args.device));
        if (core::log::enabled(core::log::Level::Info, link_log_target)) {
            core::log::Record line;
            line.level = core::log::Level::Info;
            line.target = link_log_target;
            line.time = std::chrono::system_clock::now();
            line.message = "Orrin Link 10 s";
            line.fields = stats_line_fields(record, args.device, args.addr, beacon_gap);
            core::log::dispatch(std::move(line));
        }
    }
    return !last_holder;
}

void link_stats_thread(LinkStatsThreadArgs args) {
    while (link_stats_pass(args)) std::this_thread::sleep_for(args.pass_interval);
}

std::string link_thread_name(std::string_view prefix, std::string_view device) {
    // "lstat-" and 8 digits make 14 characters; a key shorter than 8 is taken whole.
    const std::string_view key = peer_key_of_device(device);
    return std::string(prefix) + std::string(key.substr(0, 8));
}

}  // namespace tolvane::engine::link
