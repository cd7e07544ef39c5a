#pragma once
// What an audio-link session tells about itself: the figures its sender thread gathers for ten
// seconds at a time (LinkStatsRecord, with 10-us histograms for the percentiles), the block it
// shares with its statistics thread (LinkStats), and that thread ("lstat-" + the peer id's
// first 8 hex digits), which once a second logs the peer's holes and adds them to the device's
// dropout counters, keeps a ticking peer present in the registry, and logs each record as the
// "Orrin Link 10 s" line. All logging of figures happens there, never on the sender thread.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "engine/playback/bounded_queue.hpp"
#include "orrinlink/link_socket.hpp"

namespace tolvane::engine::link {

inline constexpr std::string_view link_log_target = "Tolvane::engine::link";

// 501 buckets of 10 us; the last one takes everything from 5 ms up.
class MicrosHistogram {
public:
    void add(std::uint64_t us) noexcept;
    // The p-th percentile: the lower edge of the first bucket whose running count reaches p % of
    // the samples; the interval's maximum when that is the last bucket; 0 without samples.
    std::uint64_t percentile(std::uint32_t p) const noexcept;
    std::uint64_t max() const noexcept { return max_; }
    std::uint64_t count() const noexcept { return count_; }

private:
    std::array<std::uint32_t, 501> buckets_{};
    std::uint64_t count_ = 0;
    std::uint64_t max_ = 0;
};

// The figures the sender thread counts itself over the ten seconds, as the record carries them.
struct LinkSenderCounts {
    std::uint64_t chunks = 0;
    std::uint32_t jumps = 0;
    std::uint64_t skipped = 0;
    std::uint64_t resent = 0;
    std::uint32_t send_errors = 0;
    std::uint32_t ticks = 0;
    std::uint32_t ticks_lost = 0;
    std::uint64_t busy_max_us = 0;
    std::uint32_t chunks_max = 0;
    std::optional<std::uint32_t> fill_min;
    std::uint64_t worst_total_us = 0;
    std::uint64_t worst_busy_us = 0;
    std::uint64_t worst_drain_us = 0;
    std::uint32_t worst_drained = 0;
    std::uint64_t worst_render_us = 0;
    std::uint64_t worst_send_us = 0;
    std::uint32_t worst_chunks = 0;
    std::uint64_t drain_max_us = 0;
    std::uint64_t recv_max_us = 0;
    std::uint64_t tick_read_gap_max_us = 0;
    // Ticks, hole counts and ends of the session (`Close`, `Refuse`) that made no sense while its
    // own ticks kept coming (a forgery or a corrupt datagram): dropped, not acted on.
    std::uint32_t ticks_dropped = 0;
    std::uint32_t counters_dropped = 0;
    std::uint32_t ends_dropped = 0;
};

struct LinkStatsRecord : LinkSenderCounts {
    std::optional<double> ppm;
    std::uint16_t period = 0;
    bool realtime = false;
    std::uint64_t tick_gap_p50_us = 0;
    std::uint64_t tick_gap_p99_us = 0;
    std::uint64_t tick_gap_max_us = 0;
    std::uint32_t slow_sends = 0;
    std::uint64_t slow_send_max_us = 0;
    std::int32_t slow_send_errno = 0;
    std::int32_t last_send_errno = 0;
    std::uint32_t ltc_words = 0;
    std::uint32_t ltc_skips = 0;
    std::uint32_t ltc_resyncs = 0;
};

// The "Orrin Link 10 s" fields in their order, from peer to beacon_gap_max_ms, then the dropped
// ticks, hole counts and ends.
std::vector<core::log::Field> stats_line_fields(const LinkStatsRecord& record, std::string_view peer,
                                                const orrinlink::LinkAddress& addr,
                                                std::optional<std::uint64_t> beacon_gap_ms);

// Shared by a session's sender thread and its statistics thread.
struct LinkStats {
    LinkStats() : records(2) {}
    // Keeps the newest two records: a push onto a full queue displaces the oldest.
    void push(LinkStatsRecord record) noexcept;

    playback::BoundedQueue<LinkStatsRecord> records;
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> gaps{0};
    std::atomic<std::uint64_t> last_tick_ms{0};  // ms_since_start of the last accepted tick; 0: none
    std::atomic<bool> relaxed{false};            // the peer's lead is at least 20 ms
};

struct LinkStatsThreadArgs {
    std::string device;  // "Orrin Link-<peer id>"
    orrinlink::LinkAddress addr;
    std::shared_ptr<LinkStats> stats;
    std::chrono::milliseconds pass_interval{1000};
};

// One pass of the statistics thread; false when the sender has let go of the stats (the pass
// still logged the last record).
bool link_stats_pass(const LinkStatsThreadArgs& args);

// The thread's body: passes until the sender is gone.
void link_stats_thread(LinkStatsThreadArgs args);

// "link-" / "lstat-" + the first 8 hex digits of the peer id: thread names fit Linux's 15 bytes.
std::string link_thread_name(std::string_view prefix, std::string_view device);

}  // namespace tolvane::engine::link
