/*
 * Checks how link statistics are counted, formatted and logged. The histogram and the ten-second
 * line are tested as plain values. The pass test then runs a whole cycle over shared state: the
 * process-wide peer registry, the dropout counters looked up by device name, and a LinkStats held
 * by shared_ptr. That registry outlives the test, so the entry added for the pass is removed at
 * its end.
 */
#include "engine/link/link_stats.hpp"

#include <gtest/gtest.h>

#include "engine/link/peer_registry.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/output_callback.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::link {
namespace {

std::string joined(const std::vector<core::log::Field>& fields) {
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : " ") + f.name + "=" + f.value;
    return out;
}

TEST(LinkStats, PercentilesComeFromTenMicrosecondBuckets) {
    MicrosHistogram h;
    EXPECT_EQ(h.percentile(50), 0u);
    for (std::uint64_t us : {5, 15, 25, 35, 45, 55, 65, 75, 85, 95}) h.add(us);
    // The fifth of ten samples is 45, which lies in the bucket from 40 to 49; a bucket reports its
    // lower edge, hence 40. In the same way 95 reads as 90.
    EXPECT_EQ(h.percentile(50), 40u);
    EXPECT_EQ(h.percentile(99), 90u);
    h.add(7000);
    h.add(9000);
    EXPECT_EQ(h.percentile(99), 9000u);  // the overflow bucket reports the maximum
    EXPECT_EQ(h.max(), 9000u);
}

TEST(LinkStats, TheTenSecondLineHasItsFieldsInOrder) {
    LinkStatsRecord r;
    r.ppm = 12.345;
    r.period = 256;
    r.chunks = 1875;
    r.ticks = 1875;
    r.ticks_lost = 2;
    r.tick_gap_p50_us = 5330;
    r.tick_gap_p99_us = 5400;
    r.tick_gap_max_us = 6001;
    r.fill_min = 512;
    r.resent = 170;
    r.ticks_dropped = 3;
    EXPECT_EQ(joined(stats_line_fields(r, "Orrin Link-abc", orrinlink::LinkAddress::loopback_v4(9000), 1002)),
              "peer=Orrin Link-abc addr=127.0.0.1:9000 mode=false ppm=12.3 period=256 realtime=false "
              "wake_late_p99_us=0 wake_late_max_us=0 chunks=1875 jumps=0 skipped=0 resent=170 send_errors=0 "
              "ticks=1875 ticks_lost=2 tick_gap_p50_us=5330 tick_gap_p99_us=5400 tick_gap_max_us=6001 "
              "busy_max_us=0 chunks_max=0 fill_min=512 worst_total_us=0 worst_overslept_us=0 worst_busy_us=0 "
              "worst_cpu_us= worst_drain_us=0 worst_drained=0 worst_render_us=0 worst_send_us=0 worst_chunks=0 "
              "slow_sends=0 slow_send_max_us=0 slow_send_errno=0 last_send_errno=0 overslept_max_us=0 "
              "drain_max_us=0 recv_max_us=0 idle_late_max_us=0 tick_read_gap_max_us=0 ltc_words=0 ltc_skips=0 "
              "ltc_resyncs=0 beacon_gap_max_ms=1002 ticks_dropped=3 counters_dropped=0 ends_dropped=0");
    LinkStatsRecord empty;
    // Values with nothing measured become empty text rather than 0, and the field stays in the
    // line, so an index finds the same field as in a full record.
    const auto fields = stats_line_fields(empty, "p", {}, std::nullopt);
    EXPECT_EQ(fields[3].value, "");   // ppm
    EXPECT_EQ(fields[20].value, "");  // fill_min
    EXPECT_EQ(fields[fields.size() - 4].value, "");  // beacon_gap_max_ms
}

TEST(LinkStats, APassLogsHolesAndRecordsAndKeepsATickingPeerPresent) {
    const std::string key = "5e55a000-0000-4000-8000-000000000001";
    const std::string device = link_device_name(key);
    {
        std::lock_guard lock(link_peer_registry().mutex);
        auto& p = link_peer_registry().peers[key];
        p.name = "stats peer";
        // Four seconds old is still present, but by the check below, 4.9 s ahead, this time would
        // be 8.9 s old. The peer passes it only if the pass renews last_seen because of the recent
        // tick.
        p.last_seen = Clock::now() - std::chrono::seconds(4);
    }
    test_support::RecordedLog log;
    auto stats = std::make_shared<LinkStats>();
    stats->underruns = 3;
    stats->last_tick_ms = playback::ms_since_start() + 1;  // 0 would mean "no tick yet"
    LinkStatsRecord first;
    first.chunks = 1;
    LinkStatsRecord second;
    second.chunks = 2;
    LinkStatsRecord third;
    third.chunks = 3;
    stats->push(first);
    stats->push(second);
    stats->push(third);  // displaces the first
    LinkStatsThreadArgs args{device, orrinlink::LinkAddress::loopback_v4(1), stats};
    // The count belongs to the device name and may not start at 0, so the test compares growth:
    // underruns = 3 must add 3.
    const auto before = playback::read_dropout_counters(device).buffer;
    EXPECT_TRUE(link_stats_pass(args));

    EXPECT_TRUE(log->contains(core::log::Level::Warn, "Orrin Link peer played holes"));
    EXPECT_EQ(playback::read_dropout_counters(device).buffer, before + 3);
    // Field 8 is chunks, the one value in which the three records differ. "2" then "3" shows that
    // the two newest were kept and are logged oldest first.
    std::vector<std::string> chunks;
    for (const auto& line : log->lines())
        if (line.text == "Orrin Link 10 s") chunks.push_back(line.fields[8].value);
    EXPECT_EQ(chunks, (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(recent_link_peer(link_peer_registry(), key, Clock::now() + std::chrono::milliseconds(4900)));

    // The sender's share is gone: the next pass is the last.
    args.stats.reset();
    // Moved, not copied: `last` becomes the only owner, which tells the pass to stop. With a
    // second owner, as in the first pass, it would return true.
    LinkStatsThreadArgs last{device, orrinlink::LinkAddress::loopback_v4(1), std::move(stats)};
    EXPECT_FALSE(link_stats_pass(last));
    remove_stale_peer(link_peer_registry(), key);
}

// Linux allows a thread name 15 characters and a terminator; "lstat-" and the first eight
// characters of the key make 14.
TEST(LinkStats, ThreadNamesFitLinux) {
    EXPECT_EQ(link_thread_name("lstat-", "Orrin Link-0123abcd-0000-4000-8000-000000000001"), "lstat-0123abcd");
    EXPECT_EQ(link_thread_name("link-", "Orrin Link-0123abcd-0000-4000-8000-000000000001"), "link-0123abcd");
}

}  // namespace
}  // namespace tolvane::engine::link
