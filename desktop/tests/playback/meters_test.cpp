// Meter ballistics and the meter tick: dB and scale, clip latch and reset, fall and hold,
// channel counts, clip notices, labels and publishing only on change.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "engine/playback/meters.hpp"
#include "playback_rig.hpp"

namespace playback_test {
namespace {

using playback::DevicePeaks;
using namespace std::chrono_literals;

// Drives one device through the ballistics by hand. Time moves only by the span given to tick(),
// so fall and hold can be checked against exact durations. clips holds the events of the latest
// tick alone.
struct Ballistics {
    playback::MeterBallistics b;
    runtime::TimePoint t{std::chrono::hours(1)};
    std::vector<playback::ClipEvent> clips;
    Ballistics() { b.start(t); }
    std::vector<playback::MeterView> tick(std::vector<float> peaks, runtime::Duration after = 50ms, bool reset = false) {
        t += after;
        clips.clear();
        return b.tick({DevicePeaks{"wasapi:x", std::move(peaks)}}, {"X"}, t, reset, clips);
    }
};

TEST(Meters, PeaksBecomeScaledDecibelsAndClips) {
    struct Case {
        float peak;
        float level;
        bool clip;
        float peak_db;
    };
    // A peak of exactly 1.0 is full scale and not a clip; anything above it is. The bar stops at
    // 1.0 while peak_db goes on, so 2.0 reads about +6.02 dB. The scale spans 60 dB: 0.1 is -20
    // dB, which gives (60 - 20) / 60 = 0.667. Zero and NaN both land on the -60 dB floor.
    const Case cases[] = {
        {1.0f, 1.0f, false, 0.0f},
        {1.0001f, 1.0f, true, static_cast<float>(20 * std::log10(1.0001))},
        {2.0f, 1.0f, true, static_cast<float>(20 * std::log10(2.0))},
        {0.001f, 0.0f, false, -60.0f},
        {0.0f, 0.0f, false, -60.0f},
        {std::nanf(""), 0.0f, false, -60.0f},
        {0.1f, 40.0f / 60.0f, false, -20.0f},
    };
    for (const auto& c : cases) {
        // A new meter for each case, since the clip mark and the bar carry over from tick to tick.
        Ballistics m;
        const auto ch = m.tick({c.peak})[0].channels[0];
        EXPECT_NEAR(ch.level, c.level, 1e-6) << c.peak;
        EXPECT_EQ(ch.clip, c.clip) << c.peak;
        EXPECT_NEAR(ch.peak_db, c.peak_db, 1e-4) << c.peak;
    }
}

TEST(Meters, LevelFallsAndHoldWaitsThenFalls) {
    Ballistics m;
    m.tick({1.0f});
    auto ch = m.tick({0.0f}, 500ms)[0].channels[0];
    // The bar loses 0.8 of the scale a second (48 dB): 0.5 s takes 0.4 off the full bar.
    EXPECT_NEAR(ch.level, 0.6f, 1e-6);
    EXPECT_EQ(ch.hold, 1.0f);
    ch = m.tick({0.0f}, 1000ms)[0].channels[0];  // 1.5 s after the peak: still held
    EXPECT_EQ(ch.level, 0.0f);
    EXPECT_EQ(ch.hold, 1.0f);
    ch = m.tick({0.0f}, 500ms)[0].channels[0];
    // The hold mark waits 1.5 s, then falls at the bar's rate. This tick is 2.0 s after the peak,
    // so 0.5 s of falling leaves 0.6.
    EXPECT_NEAR(ch.hold, 0.6f, 1e-6);
    ch = m.tick({0.0f}, 1000ms)[0].channels[0];
    EXPECT_EQ(ch.hold, 0.0f);
}

TEST(Meters, ClipResetAndChannelCountChanges) {
    Ballistics m;
    m.tick({2.0f, 0.5f});
    // Going from two channels to four keeps the state of the channels already there: channel 0
    // still shows its clip from the tick before, and the new ones start without one.
    auto view = m.tick({0.5f, 0.5f, 0.5f, 0.5f})[0];
    ASSERT_EQ(view.channels.size(), 4u);
    EXPECT_TRUE(view.channels[0].clip);
    EXPECT_FALSE(view.channels[2].clip);
    view = m.tick({0.0f, 0.0f, 0.0f, 0.0f}, 50ms, true)[0];
    EXPECT_FALSE(view.channels[0].clip);
    EXPECT_EQ(view.channels[0].peak_db, -60.0f);
    // Two falls of 50 ms take 0.04 each off the full bar, leaving 0.92.
    EXPECT_GT(view.channels[0].level, 0.9f) << "a reset leaves the bars alone";
    EXPECT_TRUE(m.tick({})[0].channels.empty());
}

TEST(Meters, ClipsAreAnnouncedAtMostEvery30SecondsPerDevice) {
    Ballistics m;
    // Two channels clip in the same tick, but the device yields a single event, for the first of
    // them. Event channels count from 1, so index 1 is reported as channel 2.
    m.tick({0.5f, 2.0f, 3.0f});
    ASSERT_EQ(m.clips.size(), 1u);
    EXPECT_EQ(m.clips[0].channel, 2u);
    EXPECT_EQ(m.b.clip_notices(m.clips, m.t), std::vector<std::string>{"Output clipping on X channel 2"});
    m.tick({2.0f}, 10s);
    EXPECT_TRUE(m.b.clip_notices(m.clips, m.t).empty());
    // This is 31 s after the notice that was given. The clip at 10 s gave none and did not restart
    // the wait.
    m.tick({2.0f}, 21s);
    EXPECT_EQ(m.b.clip_notices(m.clips, m.t).size(), 1u);
}

class FakeMeterStore final : public playback::MeterStore {
public:
    std::map<std::string, std::string> names;
    std::vector<playback::MeterView> views;
    std::vector<std::string> notices;
    // Counts calls, not differences, so publishing identical views again would show up here.
    int writes = 0;
    std::optional<std::string> device_name(const std::string& id) const override {
        const auto it = names.find(id);
        return it == names.end() ? std::nullopt : std::optional(it->second);
    }
    const std::vector<playback::MeterView>& meter_views() const override { return views; }
    void write_meter_views(std::vector<playback::MeterView> v) override {
        ++writes;
        views = std::move(v);
    }
    void push_notification(std::uint8_t, std::string text) override { notices.push_back(std::move(text)); }
};

TEST(Meters, TheTickLabelsTakesPeaksAndPublishesOnlyChanges) {
    Rig rig;
    playback::OpenDeviceTable table;
    auto a = std::make_shared<playback::PeakMeters>(2);
    auto b = std::make_shared<playback::PeakMeters>(1);
    auto c = std::make_shared<playback::PeakMeters>(1);
    // The views come out in order of device id, not in the order given here. Each device gets its
    // label another way: wasapi:a from the store, the asio one from its id without the prefix, and
    // wasapi:c from the lookup.
    table.set({{"wasapi:a", a}, {"asio:Fireface", b}, {"wasapi:c", c}});
    FakeMeterStore store;
    store.names["wasapi:a"] = "Speakers";
    playback::MeterControls controls;
    playback::MeterBallistics ballistics;
    int lookups = 0;
    const playback::DeviceNameLookup lookup = [&lookups](const std::string& id) {
        ++lookups;
        return "Looked up " + id;
    };
    (*a)[1].store(std::bit_cast<std::uint32_t>(1.5f));
    // Runs one whole meter tick on the rig's executor without advancing the virtual clock.
    const auto tick = [&] {
        auto handle = rig.executor().spawn(playback::meter_tick(table, store, controls, ballistics, lookup));
        rig.drive([&] { return handle.is_finished(); });
    };
    tick();
    ASSERT_EQ(store.views.size(), 3u);
    EXPECT_EQ(store.views[0].label, "Fireface");
    EXPECT_EQ(store.views[1].label, "Speakers");
    EXPECT_EQ(store.views[2].label, "Looked up wasapi:c");
    EXPECT_TRUE(store.views[1].channels[1].clip);
    EXPECT_EQ(a->take(1), 0.0f) << "the tick took the peak";
    EXPECT_EQ(store.notices, std::vector<std::string>{"Output clipping on Speakers channel 2"});
    tick();
    tick();
    // Three ticks ask for the name of wasapi:c only once; the other two devices never reach the
    // lookup.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(store.writes, 1) << "silent settled meters write nothing (the virtual clock stands still)";
}

}  // namespace
}  // namespace playback_test
