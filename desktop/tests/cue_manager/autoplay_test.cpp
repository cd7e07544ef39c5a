// Autoplay windows: the window test, the verdict table and the local time of day.
#include <gtest/gtest.h>

#include "engine/playback/autoplay.hpp"

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::playback;
using core::Duration;

Duration hms(std::uint64_t h, std::uint64_t m, std::uint64_t s = 0) { return Duration::from_secs(h * 3600 + m * 60 + s); }

Cue window_cue(Duration from, Duration until) {
    Cue cue;
    cue.id = "c";
    cue.autostart = true;
    cue.starttime = from;
    cue.endtime = until;
    return cue;
}

// Runs the evaluation for this cue alone. No decision comes back as nullopt, so the tables can
// compare one value; more than one decision is a failure.
std::optional<AutoplayVerdict> verdict(const Cue& cue, Duration now, bool enabled = true, bool live = false,
                                       bool analysing = false) {
    LivePlayback table;
    // An entry under the cue's id is enough to make it live; its content stays at the defaults.
    if (live) table.live_cues[cue.id] = LiveCue{};
    const auto out = evaluate_autoplay(std::span(&cue, 1), table, enabled, now, [&](const Cue&) { return analysing; });
    if (out.empty()) return std::nullopt;
    EXPECT_EQ(out.size(), 1u);
    return out[0].verdict;
}

// The end lies before the start on the clock, so the window is 22:00 to midnight plus midnight to
// 02:00. A plain from <= now < until would never be true here.
TEST(Autoplay, AWindowOverMidnight) {
    const Cue cue = window_cue(hms(22, 0), hms(2, 0));
    EXPECT_EQ(verdict(cue, hms(23, 30)), AutoplayVerdict::Start);
    EXPECT_EQ(verdict(cue, hms(1, 0)), AutoplayVerdict::Start);
    EXPECT_EQ(verdict(cue, hms(12, 0)), std::nullopt);
}

// Goes through the window's position, whether the cue ran, and whether that run was already seen
// inside the window. The seen flag is what lets a run be ended: a cue that ran but was not marked
// is left alone outside its window.
TEST(Autoplay, VerdictTable) {
    using V = AutoplayVerdict;
    struct Case {
        const char* what;
        Duration from, until, now;
        bool ran, active, autostop;
        std::optional<V> expected;
    };
    const Duration f = hms(20, 0), u = hms(21, 0);
    // The end is exclusive: at 21:00:00 a window from 20:00 to 21:00 starts nothing and already
    // ends a marked run. Equal start and end make a point window, open for that one second; its
    // end gives EndRun even with autostop set, so the cue plays on.
    const std::vector<Case> cases{
        {"inside, idle", f, u, hms(20, 30), false, false, false, V::Start},
        {"inside, ran, not seen", f, u, hms(20, 30), true, false, false, V::MarkWindowActive},
        {"inside, ran, seen", f, u, hms(20, 30), true, true, false, std::nullopt},
        {"last second never starts", f, u, u, false, false, false, std::nullopt},
        {"last second, ran, seen: the run ends", f, u, u, true, true, true, V::EndRunAndStop},
        {"last second, ran, not seen", f, u, u, true, false, true, std::nullopt},
        {"outside, ran, seen, no autostop", f, u, hms(22, 0), true, true, false, V::EndRun},
        {"outside, ran, seen, autostop", f, u, hms(22, 0), true, true, true, V::EndRunAndStop},
        {"outside, ran, not seen", f, u, hms(22, 0), true, false, true, std::nullopt},
        {"point window, in its second", f, f, f, false, false, true, V::Start},
        {"point window, a second later", f, f, hms(20, 0, 1), false, false, true, std::nullopt},
        {"point window ends without a stop", f, f, hms(20, 0, 1), true, true, true, V::EndRun},
        {"point window, ran, seen", f, f, f, true, true, true, std::nullopt},
        {"point window, ran, not seen", f, f, f, true, false, true, V::MarkWindowActive},
    };
    for (const Case& c : cases) {
        Cue cue = window_cue(c.from, c.until);
        cue.autoplay_ran = c.ran;
        cue.autoplay_window_active = c.active;
        cue.autostop = c.autostop;
        EXPECT_EQ(verdict(cue, c.now), c.expected) << c.what;
    }
    // 72,000 s is 20:00:00, and the fraction puts the point just after it. The time of day
    // compared with it is a whole second, so the two never meet.
    Cue fraction = window_cue(Duration{72'000, 5}, Duration{72'000, 5});
    EXPECT_EQ(verdict(fraction, hms(20, 0)), std::nullopt) << "a point window with a fraction never opens";
}

// Inside the window one obstacle at a time is enough to prevent the start.
TEST(Autoplay, OnlyEligibleCuesStart) {
    const Cue cue = window_cue(hms(20, 0), hms(21, 0));
    EXPECT_EQ(verdict(cue, hms(20, 30), false), std::nullopt) << "switched off";
    EXPECT_EQ(verdict(cue, hms(20, 30), true, true), std::nullopt) << "live";
    EXPECT_EQ(verdict(cue, hms(20, 30), true, false, true), std::nullopt) << "under analysis";
    Cue finished = cue;
    finished.finished = true;
    EXPECT_EQ(verdict(finished, hms(20, 30)), std::nullopt);
    Cue off = cue;
    off.autostart = false;
    EXPECT_EQ(verdict(off, hms(20, 30)), std::nullopt);

    // At 22:00 with autostop this run would get EndRunAndStop. With autoplay switched off the run
    // is still closed, but the playing cue is not stopped.
    Cue running = cue;
    running.autoplay_ran = running.autoplay_window_active = true;
    running.autostop = true;
    EXPECT_EQ(verdict(running, hms(22, 0), false), AutoplayVerdict::EndRun) << "switched off: no stop";
}

// The first cue's window is shut at 20:30, so the expected indices 1 and 2 are places in the cue
// list and not in the result.
TEST(Autoplay, VerdictsCarryIdAndIndexInListOrder) {
    std::vector<Cue> cues{window_cue(hms(1, 0), hms(2, 0)), window_cue(hms(20, 0), hms(21, 0)),
                          window_cue(hms(20, 0), hms(22, 0))};
    cues[1].id = "b";
    cues[2].id = "c2";
    // The empty function stands for no analysis check at all, and the cues start regardless.
    const auto out = evaluate_autoplay(cues, LivePlayback{}, true, hms(20, 30), {});
    EXPECT_EQ(out, (std::vector<AutoplayDecision>{{"b", 1, AutoplayVerdict::Start}, {"c2", 2, AutoplayVerdict::Start}}));
}

TEST(Autoplay, LocalTimeOfDay) {
    // 2026-03-29 00:59:59 UTC, one second before Central European summer time begins.
    const std::int64_t ms = 1'774'745'999'000;
    // 00:59:59 UTC plus one hour. One second later the offset is two hours, so local time jumps
    // from 01:59:59 to 03:00:00.
    EXPECT_EQ(local_time_of_day(ms, 3600), hms(1, 59, 59));
    EXPECT_EQ(local_time_of_day(ms + 1000, 7200), hms(3, 0, 0));
    // Milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(local_time_of_day(ms + 999, 3600), hms(1, 59, 59));
    // An hour before midnight falls on the day before, so the result wraps to 23:00 and does not
    // go negative.
    EXPECT_EQ(local_time_of_day(0, -3600), hms(23, 0));
    // Times before 1970 round down: -1 ms belongs to the second 23:59:59. Rounding toward zero
    // would give midnight.
    EXPECT_EQ(local_time_of_day(-1, 0), hms(23, 59, 59));
}

}  // namespace
