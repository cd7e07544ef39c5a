#include "web_remote/snapshot_playback.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reactive/effect.hpp"

namespace web_remote {
namespace {

constexpr std::uint64_t started = 1'700'000'000'000;

RemoteCue cue(std::string id, bool playing, std::uint64_t length_ms) {
    RemoteCue c;
    c.id = std::move(id);
    c.playing = playing;
    c.started_at_epoch_ms = playing ? started : 0;
    c.length_ms = length_ms;
    return c;
}

struct Playback {
    SnapshotStore store;
    std::int64_t page_now = 0;
    SnapshotRowPlayback rows{store, [this] { return page_now; }};

    Playback() {
        RemoteSnapshot s;
        s.cues = {cue("play", true, 10'000), cue("idle", false, 4'000)};
        merge_snapshot(store, s);
    }
};

// The page's clock runs 3 s behind the desk's: only with the offset do the times agree.
TEST(SnapshotPlayback, ProgressRunsOnTheDesksClock) {
    struct Case {
        std::int64_t page_now;
        std::int64_t offset;
        std::uint64_t elapsed_ms, remaining_ms;
    };
    const std::int64_t start = static_cast<std::int64_t>(started);
    const Case cases[] = {
        {start - 3'000 + 2'500, 3'000, 2'500, 7'500},  // 2.5 s in, by the desk
        {start - 3'000 + 2'500, 0, 0, 10'000},         // without the offset: not started yet, held at 0
        {start + 2'500, 0, 2'500, 7'500},
        {start - 3'000 + 60'000, 3'000, 10'000, 0},  // past the end: held at the length
        {start + 1'000, -500, 500, 9'500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page_now - start << " offset " << c.offset);
        Playback p;
        p.page_now = c.page_now;
        p.rows.set_clock_offset_ms(c.offset);
        EXPECT_TRUE(p.rows.is_active("play"));
        EXPECT_EQ(p.rows.elapsed("play"), core::Duration::from_millis(c.elapsed_ms));
        EXPECT_EQ(p.rows.remaining("play"), core::Duration::from_millis(c.remaining_ms));
        EXPECT_EQ(p.rows.live_length("play"), core::Duration::from_millis(10'000));
        EXPECT_EQ(p.rows.fill_anchor("play"), (shared_ui::FillAnchor{started, 10'000}));
    }
}

TEST(SnapshotPlayback, IdleAndUnknownCuesAnswerNeutral) {
    Playback p;
    p.page_now = static_cast<std::int64_t>(started) + 1'000;
    for (const std::string id : {"idle", "nope"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(p.rows.is_active(id));
        EXPECT_EQ(p.rows.live_length(id), core::Duration{});  // not the idle cue's 4 s duration
        EXPECT_EQ(p.rows.elapsed(id), core::Duration{});
        EXPECT_EQ(p.rows.remaining(id), core::Duration{});
        EXPECT_EQ(p.rows.fill_anchor(id), shared_ui::FillAnchor{});
    }
}

// A row asking about its cue re-runs when that cue starts, and not when another cue changes.
TEST(SnapshotPlayback, ReaderWakesForItsOwnCue) {
    Playback p;
    int runs = 0;
    bool active = false;
    reactive::Effect effect([&] {
        ++runs;
        active = p.rows.is_active("idle");
    });
    reactive::flush_effects();
    ASSERT_EQ(runs, 1);
    RemoteSnapshot s = p.store.peek();
    s.cues[0].length_ms = 12'000;
    merge_snapshot(p.store, s);
    reactive::flush_effects();
    EXPECT_EQ(runs, 1);
    s.cues[1] = cue("idle", true, 4'000);
    merge_snapshot(p.store, s);
    reactive::flush_effects();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(active);
}

// Between snapshots only the clock moves: a tick wakes readers of a playing cue's time, and a row
// that asked only whether an idle cue plays sleeps on.
TEST(SnapshotPlayback, TheClockTickWakesReadersOfRunningTimesOnly) {
    Playback p;
    const std::int64_t start = static_cast<std::int64_t>(started);
    p.page_now = start + 1'000;
    int time_runs = 0, idle_runs = 0;
    core::Duration seen;
    reactive::Effect time([&] {
        ++time_runs;
        seen = p.rows.elapsed("play");
    });
    reactive::Effect idle([&] {
        ++idle_runs;
        (void)p.rows.is_active("idle");
    });
    reactive::flush_effects();
    p.page_now = start + 2'000;
    p.rows.advance_clock();
    reactive::flush_effects();
    EXPECT_EQ(time_runs, 2);
    EXPECT_EQ(seen, core::Duration::from_millis(2'000));
    EXPECT_EQ(idle_runs, 1);
}

}  // namespace
}  // namespace web_remote
