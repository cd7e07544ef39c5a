// The clock readout on a virtual clock: the time-of-day text and its tick arithmetic, the readout's
// tree for none, one and several timecode sources, a source added, renamed or removed, the
// timecode displays' idle and running forms, and how often each part renders while time passes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/clock/clock.hpp"
#include "ui/components/timecode_display/timecode_display.hpp"

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::state;
using namespace tolvane::ui::components::clock;
using namespace std::chrono_literals;
using std::chrono::system_clock;

// 2026-03-14 09:26:53 UTC, and the milliseconds into that second.
system_clock::time_point at(std::chrono::milliseconds into_second = {}) {
    // The seconds count from the system_clock epoch, so the instant is the same in any time zone;
    // what changes with the zone is the text made from it.
    return system_clock::time_point(std::chrono::seconds(1'773'480'413)) + into_second;
}

// TZ belongs to the whole process, and the C library rereads it at tzset(). A test that picks
// another zone therefore sets UTC0 again before it ends.
void use_time_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// Position texts by source id, as the engine's clocks would give them; counts every read.
class ScriptedClocks final : public TimecodeClocks {
public:
    // An id has a clock here exactly when it has a text, so leaving an id out of `texts` plays a
    // source without a clock.
    bool has_clock(const std::string& id) override { return texts.contains(id); }
    bool owned_by_other(const std::string&, const std::string&) override { return false; }
    void ignore_start(const std::string&, const std::string&) override {}
    bool start_ignored(const std::string&, const std::string&) override { return false; }
    void start(const std::string&, const std::string&, std::int64_t) override {}
    std::string frame_text(std::int64_t, std::uint8_t) override { return {}; }
    void start_test(const std::string&) override {}
    void stop_test(const std::string&) override {}
    std::string position_text(const std::string& id) override {
        // Counted before the lookup, so a read for an id with no text counts too; that lets a test
        // prove that reading has stopped altogether.
        ++reads[id];
        const auto found = texts.find(id);
        return found == texts.end() ? "--:--:--:--" : found->second;
    }
    // Tests change these texts while the renderer is live; a display shows the new text after its
    // next refresh, as nothing here notifies it.
    std::map<std::string, std::string> texts;
    std::map<std::string, int> reads;
};

// Equality compares the two pointers, not the store or the count behind them, so props built again
// from the same Readout compare equal.
struct CountedProps {
    AppStore* store = nullptr;
    int* renders = nullptr;
    friend bool operator==(const CountedProps&, const CountedProps&) = default;
};

// The readout rendered inline, so its reads subscribe this component and its renders are counted.
reactive::Element counted_readout(const CountedProps& props) {
    ++*props.renders;
    return clock_readout({props.store});
}

// The wall clock follows the renderer's virtual clock from `start`.
struct Readout {
    // The store keeps a pointer to `clocks` and a lambda holding `this`, so a Readout must stay at
    // the address where it was built. It also sets the zone to UTC0, so a test wanting another
    // zone sets it after construction.
    explicit Readout(system_clock::time_point start_at = at(250ms)) : start(start_at) {
        use_time_zone("UTC0");
        Services services;
        services.timecode = &clocks;
        services.wall_clock = [this] {
            // Until show() there is no virtual clock and time stands at `start`. Afterwards it is
            // `start` plus the virtual time elapsed: from 09:26:53.250, advancing 755 ms gives
            // 09:26:54.005. `start` is read on each call, so moving it later acts as a jump of the
            // system time.
            if (virtual_clock == nullptr) return start;
            return start + std::chrono::duration_cast<system_clock::duration>(virtual_clock->now() - started);
        };
        store = std::make_unique<AppStore>(GlobalStore{}, std::move(services));
    }
    void show() {
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(counted_readout, CountedProps{store.get(), &renders}));
        // The clock belongs to the renderer's executor, so the renderer has to exist first. Both
        // values are taken before render(), so the first face is drawn with zero time elapsed.
        virtual_clock = &r->executor().clock();
        started = virtual_clock->now();
        r->render();
    }
    // Call show() first: `r` is null until then. The list is replaced as a whole, and the render
    // after the write brings the tree up to date before the caller looks at it.
    void set_sources(std::vector<TimecodeSource> sources) {
        store->project().field(&project::Project::timecodes, project_timecodes_step).write(std::move(sources));
        r->render();
    }
    std::string face() const { return r->html_of(".text-auto-size"); }
    std::string timecodes() const { return r->html_of(".clock-timecodes"); }

    // Declaration order matters, because members are destroyed in reverse: the renderer goes
    // first, while the store and the render count its component points to still exist, and the
    // store goes before the clocks it refers to.
    ScriptedClocks clocks;
    system_clock::time_point start;
    const runtime::Clock* virtual_clock = nullptr;
    runtime::TimePoint started;
    std::unique_ptr<AppStore> store;
    int renders = 0;
    std::unique_ptr<reactive::TestRenderer> r;
};

TimecodeSource source(std::string id, std::string name, TimecodeKind kind = TimecodeKind::Output) {
    return TimecodeSource{.id = std::move(id), .name = std::move(name), .kind = kind};
}

// The markup expected for one source. `name` is inserted without escaping, so it suits names free
// of HTML special characters; `display` is a complete element.
std::string entry(const std::string& name, const std::string& display) {
    return "<div class=\"clock-timecode\"><div class=\"label\">" + name + "</div>" + display + "</div>";
}

TEST(ClockText, LocalTimeOfDayAndTheWaitToFiveMillisecondsPastTheNextSecond) {
    struct Case {
        const char* tz;
        system_clock::time_point now;
        const char* text;
        std::chrono::milliseconds wait;
    };
    // The wait is 1005 ms less the whole milliseconds already into the second. At 999.9 ms, 999
    // count, leaving 6 ms, so the wake-up lands 5.9 ms into the next second. Exactly 5 ms in, the
    // wait is a full 1000 ms rather than zero, so a tick that is on time doesn't fire again at
    // once.
    const Case cases[] = {
        {"UTC0", at(), "09:26:53", 1005ms},
        {"UTC0", at(999ms), "09:26:53", 6ms},
        {"UTC0", at(999ms) + 900us, "09:26:53", 6ms},
        {"UTC0", at(5ms), "09:26:53", 1000ms},
        {"XST-2", at(250ms), "11:26:53", 755ms},  // two hours east of UTC
        {"YST10", at(), "23:26:53", 1005ms},      // ten hours west: the day before
        {"UTC0", system_clock::time_point(std::chrono::seconds(86'399)), "23:59:59", 1005ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.text);
        // Set for each case, because the text depends on the zone in force at the call, not on
        // anything carried by `now`.
        use_time_zone(c.tz);
        EXPECT_EQ(time_of_day_text(c.now), c.text);
        EXPECT_EQ(next_tick_wait(c.now), c.wait);
    }
    use_time_zone("UTC0");
}

TEST(ClockReadout, ShowsTheFaceAloneOrOneEntryPerSourceInProjectOrder) {
    const std::string face = "<div class=\"clock-fit\"><div class=\"text-auto-size\">09:26:53</div></div>";
    const std::string running = "<div class=\"timecode-display\">01:00:00:00</div>";
    // A real position of zero is not idle: its text has digits, so the display keeps the plain
    // class.
    const std::string at_zero = "<div class=\"timecode-display\">00:00:00:00</div>";
    // Dashes from the clock become zeros with the idle class, and the separator survives:
    // "--:--:--;--" gives "00:00:00;00".
    const std::string stopped_df = "<div class=\"timecode-display idle\">00:00:00;00</div>";
    const std::string no_clock = "<div class=\"timecode-display idle\">00:00:00:00</div>";
    struct Case {
        const char* name;
        std::vector<TimecodeSource> sources;
        std::string html;
    };
    const Case cases[] = {
        {"no sources: no timecode block at all", {}, face},
        {"one running output",
         {source("out", "Show TC")},
         face + "<div class=\"clock-timecodes\">" + entry("Show TC", running) + "</div>"},
        {"inputs and outputs in project order, an empty name, every state",
         {source("ltc", "LTC in", TimecodeKind::Input), source("zero", ""), source("df", "Video"),
          source("gone", "Missing clock", TimecodeKind::Input), source("out", "Show TC")},
         face + "<div class=\"clock-timecodes\">" + entry("LTC in", no_clock) + entry("", at_zero) +
             entry("Video", stopped_df) + entry("Missing clock", no_clock) + entry("Show TC", running) + "</div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Readout readout;
        // Filled in before the sources are set, since the displays read their texts when they
        // first render. "gone" has no entry and falls back to colon dashes, so it must look the
        // same as "ltc", whose text is those dashes.
        readout.clocks.texts = {
            {"out", "01:00:00:00"}, {"zero", "00:00:00:00"}, {"df", "--:--:--;--"}, {"ltc", "--:--:--:--"}};
        readout.show();
        // The sources arrive as a change to a readout already on screen, so the timecode block is
        // added by an update, not by the first render.
        readout.set_sources(c.sources);
        EXPECT_EQ(readout.r->html(), "<div style=\"display: contents;\">" + c.html + "</div>");
        EXPECT_EQ(readout.r->dom().query(".clock-timecodes") != nullptr, !c.sources.empty());
    }
}

TEST(ClockReadout, SourceChangesRenderTheReadoutAndKeepTheDisplaysOfSourcesThatStay) {
    Readout readout;
    readout.clocks.texts = {{"a", "00:00:10:00"}, {"b", "00:00:20:00"}};
    readout.show();
    readout.set_sources({source("b", "B")});
    const int before = readout.renders;
    // The element's id is kept, not its markup, so the checks below can tell a display that stayed
    // from an identical new one.
    const std::uint32_t b_display = readout.r->id_of(".timecode-display");

    // Cues and settings are none of the readout's business.
    readout.store->cues().write({Cue{}});
    readout.store->settings().update([](settings::Settings& s) { s.show_clock = true; });
    readout.r->render();
    EXPECT_EQ(readout.renders, before);

    // Added in front, renamed: rendered at once, and b's display is the same element, still refreshing.
    readout.set_sources({source("a", "A"), source("b", "Stage")});
    EXPECT_EQ(readout.renders, before + 1);
    EXPECT_EQ(readout.timecodes(), "<div class=\"clock-timecodes\">" +
                                       entry("A", "<div class=\"timecode-display\">00:00:10:00</div>") +
                                       entry("Stage", "<div class=\"timecode-display\">00:00:20:00</div>") + "</div>");
    // b is now second, behind a, and has a new name as well; its element is kept even though both
    // its position and its label changed.
    EXPECT_EQ(readout.r->dom().query_all(".timecode-display").at(1)->id, b_display);
    readout.clocks.texts["b"] = "00:00:21:00";
    readout.r->advance(40ms);
    EXPECT_EQ(readout.r->dom().node(b_display)->children.at(0)->text, "00:00:21:00");

    // Every source removed: the block goes, and the removed displays stop reading their clocks.
    readout.set_sources({});
    EXPECT_EQ(readout.timecodes(), "");
    // Copied after the removal has rendered, so reads made up to then don't count. The whole map
    // is compared, which covers a and b alike.
    const std::map<std::string, int> reads = readout.clocks.reads;
    readout.r->advance(1s);
    EXPECT_EQ(readout.clocks.reads, reads);
}

TEST(ClockReadout, TheFaceTicksFiveMillisecondsPastEachSecondAndRendersAloneOnceASecond) {
    Readout readout(at(250ms));
    readout.clocks.texts = {{"run", "00:00:00:00"}};
    readout.show();
    readout.set_sources({source("run", "Run"), source("idle", "Idle")});
    ASSERT_EQ(readout.face(), "<div class=\"text-auto-size\">09:26:53</div>");
    const int renders = readout.renders;

    // The first wait ends 5 ms past the next whole second: 1005 - 250 ms.
    readout.r->advance(754ms);
    EXPECT_EQ(readout.face(), "<div class=\"text-auto-size\">09:26:53</div>");
    readout.r->advance(1ms);
    EXPECT_EQ(readout.face(), "<div class=\"text-auto-size\">09:26:54</div>");

    // Ten seconds in 10 ms steps while one clock runs (a new frame every 40 ms) and one stays
    // idle: the face changes once a second, the running display once a frame, the idle one never,
    // and the readout itself not at all.
    std::vector<std::string> faces;
    std::string running = readout.r->html_of(".timecode-display");
    int frame = 0;
    int display_changes = 0;
    for (int step = 1; step <= 1000; ++step) {
        // A new text at every fourth step makes 250 in the ten seconds. The frame part runs from
        // 10 to 34, so it keeps two digits, and neighbouring texts differ even at the wrap from 34
        // to 10; no change can go unseen.
        if (step % 4 == 0) readout.clocks.texts["run"] = "00:00:00:" + std::to_string(++frame % 25 + 10);
        readout.r->advance(10ms);
        if (faces.empty() || faces.back() != readout.face()) faces.push_back(readout.face());
        if (readout.r->html_of(".timecode-display") != running) {
            running = readout.r->html_of(".timecode-display");
            ++display_changes;
        }
    }
    // The loop starts at 09:26:54.005 and ends ten seconds later, exactly on a tick, so the last
    // step brings in 09:27:04: the starting text and ten more.
    EXPECT_EQ(faces.size(), 11u) << "09:26:54 and then one text per second";
    EXPECT_EQ(faces.back(), "<div class=\"text-auto-size\">09:27:04</div>");
    EXPECT_EQ(readout.renders, renders);
    // One change either way is allowed, since the display's refreshes need not line up with the
    // steps that write the texts.
    EXPECT_GE(display_changes, 249);
    EXPECT_LE(display_changes, 251);
    EXPECT_EQ(readout.r->html_of(".timecode-display.idle"), "<div class=\"timecode-display idle\">00:00:00:00</div>");
}

TEST(ClockReadout, AChangedTimeZoneOrSystemTimeShowsAtTheNextTick) {
    Readout readout(at(0ms));
    readout.show();
    // Changed after the face has been drawn, so the new zone can show up only if the text is
    // worked out afresh at the tick.
    use_time_zone("XST-2");
    readout.r->advance(1005ms);
    EXPECT_EQ(readout.face(), "<div class=\"text-auto-size\">11:26:54</div>");

    // The wall clock jumps back an hour: the next pass shows it.
    readout.start -= 1h;
    // 2005 ms have now passed since show(): 09:26:55.005 UTC by the old start, less the hour, plus
    // two for the zone, gives 10:26:55.
    readout.r->advance(1000ms);
    EXPECT_EQ(readout.face(), "<div class=\"text-auto-size\">10:26:55</div>");
    use_time_zone("UTC0");
}

TEST(TimecodeDisplay, FollowsANewSourceIdWithinOneRefresh) {
    using tolvane::ui::components::timecode_display::refresh_period;
    using tolvane::ui::components::timecode_display::timecode_display;
    using tolvane::ui::components::timecode_display::TimecodeDisplayProps;
    // Declared ahead of the store and the renderer, so the clocks outlive both.
    ScriptedClocks clocks;
    clocks.texts = {{"a", "00:00:01:00"}, {"b", "--:--:--;--"}};
    Services services;
    services.timecode = &clocks;
    AppStore store(GlobalStore{}, std::move(services));
    reactive::TestRenderer r(reactive::component(timecode_display, TimecodeDisplayProps{&store, "a"}));
    r.render();
    EXPECT_EQ(r.html(), "<div class=\"timecode-display\">00:00:01:00</div>");

    // The same component with another id in its props, so this is a change of source rather than a
    // different root. One refresh period is then allowed for the new text to appear.
    r.runtime().set_root(reactive::component(timecode_display, TimecodeDisplayProps{&store, "b"}));
    r.render();
    r.advance(refresh_period);
    EXPECT_EQ(r.html(), "<div class=\"timecode-display idle\">00:00:00;00</div>");

    // No clocks wired at all reads as no clock.
    store.services().timecode = nullptr;
    r.advance(refresh_period);
    EXPECT_EQ(r.html(), "<div class=\"timecode-display idle\">00:00:00:00</div>");
}

}  // namespace
