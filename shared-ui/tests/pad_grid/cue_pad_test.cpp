// One pad on the test renderer, as the grid renders it: its class, style, progress attributes and
// times for the playback states, what its clicks and presses report, the hover time marker and
// the touch press, the number and the badge.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/pad_grid/cue_pad.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"

#include "support/row_fixture.hpp"

namespace {

namespace ui = shared_ui::components;
using namespace shared_ui::testing;
using Props = ui::CuePadProps<FixturePads>;

// Holds the whole set of pad props in one Signal, so a test can change any of them after mounting
// and have the host render the pad again.
struct HostProps {
    reactive::Signal<Props> pad;
    bool operator==(const HostProps&) const = default;
};

reactive::Element host(const HostProps& props) {
    return reactive::el("main").child(reactive::component(ui::cue_pad<FixturePads>, props.pad.read())).build();
}

core::Duration secs(double s) { return core::Duration::from_secs_f64(s); }

// Mounts one pad over a store with a single record and writes each callback as a line of text into
// `reports`, so a test compares what the pad said and in which order. The callbacks capture
// `this`, so a harness must stay where it was constructed.
struct PadHarness {
    reactive::Store<std::vector<FixtureRecord>> records;
    std::shared_ptr<FixturePlayback> playback = std::make_shared<FixturePlayback>();
    std::vector<std::string> reports;
    std::optional<HostProps> host_props;
    // Declared last and therefore destroyed first, while the records, the playback and the reports
    // that the mounted pad refers to still exist.
    std::unique_ptr<reactive::TestRenderer> r;

    // The pad of record 0; `adjust` changes the props before the first render.
    explicit PadHarness(FixtureRecord record, const std::function<void(Props&)>& adjust = {})
        : records(std::vector<FixtureRecord>{std::move(record)}) {
        Props props{.items = records.lens()};
        props.on_play = [this](std::size_t at) { reports.push_back(fmt::format("play {}", at)); };
        props.on_stop = [this](std::size_t at) { reports.push_back(fmt::format("stop {}", at)); };
        props.on_seek_start = [this](std::size_t at, double left, double width, double x, std::int64_t pointer) {
            // An empty result means that the seek was started by a mouse event, which brings no
            // pointer to follow; touch and pen presses are reported with their id.
            const std::optional<std::int64_t> id = ui::pointer_of(pointer);
            reports.push_back(fmt::format("seek start {} left {} width {} x {} {}", at, left, width, x,
                                          id ? fmt::format("pointer {}", *id) : "mouse"));
        };
        props.on_seek_area = [this](std::size_t at, double left, double width) {
            reports.push_back(fmt::format("area {} {} {}", at, left, width));
        };
        // Runs after the callbacks are set and before the Signal takes its copy of the props, so
        // an adjustment can replace anything above.
        if (adjust) adjust(props);
        host_props.emplace(HostProps{reactive::Signal<Props>(props)});
        // The playback is handed over through the root context, not through the props, so play()
        // can change it without touching the pad's own props.
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, *host_props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context(shared_ui::RowPlaybackHandle(playback));
        });
        r->render();
    }

    void set(const std::function<void(Props&)>& change) {
        host_props->pad.update(change);
        r->render();
    }
    void play(FixturePlay play) {
        // Playback is keyed by the record's id, not by its position. The id is read from the
        // store, so it matches whatever record the harness was given.
        playback->state.update([&](FixturePlaybackState& s) { s.playing[records.lens().at(0).peek().id] = play; });
        r->render();
    }
    // The page puts the pad at x 100..500; a change of the grid's layout makes it measure again.
    void measure() {
        // The rectangle has to be set before the layout changes, as the change is what makes the
        // pad read it.
        r->set_client_rect(".pad", {100, 0, 400, 80});
        set([](Props& p) { p.grid_style += " "; });
    }
    // Returns whether the pad prevented the browser's default action, which the touch test checks.
    // The render afterwards makes the result of the event visible to the next expectation.
    bool fire(std::string_view selector, std::string_view name, std::any data = {}) {
        const bool prevented = r->dispatch(selector, name, std::move(data));
        r->render();
        return prevented;
    }
    // Gives "(none)" when the element or the attribute is missing, which keeps that apart from an
    // attribute that is there but empty. An idle pad's data-started-at, for example, is expected
    // to be "".
    std::string attribute(std::string_view selector, const char* name) const {
        const auto* n = r->dom().query(selector);
        const std::string* value = n ? n->attribute(name) : nullptr;
        return value ? *value : "(none)";
    }
    std::string text(std::string_view selector) const {
        const auto* n = r->dom().query(selector);
        if (!n) return "(none)";
        std::string out;
        // Collects the text nodes in document order. The lambda is a named std::function because
        // it has to call itself for the children.
        std::function<void(const reactive::TestDom::Node&)> walk = [&](const reactive::TestDom::Node& node) {
            if (node.kind == reactive::TestDom::Node::Kind::text) out += node.text;
            for (const auto* c : node.children) walk(*c);
        };
        walk(*n);
        return out;
    }
    bool has(std::string_view selector) const { return r->id_of(selector) != 0; }
    // Empties the list as it returns it, so each check covers just what was reported since the
    // last one.
    std::vector<std::string> take() { return std::exchange(reports, {}); }
};

// The two peaks matter to the waveform tests: they give the drawing its width of 2 units and the
// heights of its outline.
FixtureRecord cue(double length_s, std::uint32_t number = 1) {
    FixtureRecord record;
    record.id = "a";
    record.name = "Thunder";
    record.number = number;
    record.length = secs(length_s);
    record.peaks = {0.5f, 1.0f};
    return record;
}

reactive::PointerData pointer(const char* type, double page_x, std::int64_t id = 1) {
    reactive::PointerData p;
    p.pointer_type = type;
    p.page_x = page_x;
    p.pointer_id = id;
    return p;
}
// Button 0 is the primary one, as in browser events; 2 is the right button.
reactive::MouseData mouse(double page_x, std::int64_t button = 0) { return {{.button = button, .page_x = page_x}}; }

// ---- what a pad shows ---------------------------------------------------------------------------

TEST(CuePad, ClassStyleProgressAndTimesFollowThePlaybackState) {
    struct Case {
        const char* name;
        double length_s;
        std::optional<FixturePlay> play;
        bool seeking;
        double seek_fraction;
        bool fill;
        bool finished;
        const char* cls;
        const char* style;
        const char* started_at;
        const char* duration;
        const char* elapsed;
        const char* remaining;
        bool stop_button;
        const char* bar;  // style and text of the seek time bar, or "" for none
    };
    // Start and duration in milliseconds go to the data attributes; 65.4 s elapsed and 12.9 s
    // remaining add up to the 78.3 s total. The times drop the fraction: 65.4 becomes 00:01:05 and
    // 12.9 becomes -00:00:12.
    const FixturePlay playing{{1700000000000, 78300}, secs(65.4), secs(12.9), secs(78.3)};
    // The runs of spaces in the class are places of states that are off. A length of 3725 s reads
    // 01:02:05. Seeking at 0.25 of 100 s shows 25 s elapsed and 75 s remaining. While playing
    // normally the style is empty, since the start time and duration drive the progress instead of
    // a fixed fill.
    const Case cases[] = {
        {"idle", 3725, std::nullopt, false, 0, false, false, "pad fires-cues    ", "--fill: 0", "", "", "", "01:02:05", false, ""},
        {"playing", 3725, playing, false, 0, false, false, "pad fires-cues playing   ", "", "1700000000000", "78300", "00:01:05",
         "-00:00:12", true, ""},
        {"seeking", 100, std::nullopt, true, 0.25, false, false, "pad fires-cues playing  seeking ", "--fill: 0.25", "", "",
         "00:00:25", "-00:01:15", false, "left: 25%; 00:00:25.0"},
        {"finished", 90, std::nullopt, false, 0, false, true, "pad fires-cues  finished  ", "--fill: 0", "", "", "", "00:01:30",
         false, ""},
        // The strip: no finished look, no progress animation, no stop button, the times hidden.
        {"fill playing", 90, playing, false, 0, true, true, "pad fires-cues playing   ", "--fill: 0", "", "", "00:01:05",
         "-00:00:12", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureRecord record = cue(c.length_s);
        record.finished = c.finished;
        PadHarness pad(record, [&](Props& p) {
            p.seeking = c.seeking;
            p.seek_fraction = c.seek_fraction;
            p.fill = c.fill;
        });
        // Playback starts after the pad is mounted, so the playing rows also check that a mounted
        // pad follows a change of state.
        if (c.play) pad.play(*c.play);
        EXPECT_EQ(pad.attribute(".pad", "class"), c.cls);
        EXPECT_EQ(pad.attribute(".pad", "style"), c.style);
        EXPECT_EQ(pad.attribute(".pad", "data-started-at"), c.started_at);
        EXPECT_EQ(pad.attribute(".pad", "data-duration"), c.duration);
        EXPECT_EQ(pad.text(".elapsed"), c.elapsed);
        EXPECT_EQ(pad.text(".remaining"), c.remaining);
        EXPECT_EQ(pad.attribute(".pad-times", "class"), c.fill ? "pad-times horizontal hidden" : "pad-times horizontal ");
        EXPECT_EQ(pad.has("button"), c.stop_button);
        // Joins style and text so one column covers both; an empty string stands for no bar, which
        // a bar that is present cannot produce because of the space between them.
        const std::string bar =
            pad.has(".seek-time-bar") ? pad.attribute(".seek-time-bar", "style") + " " + pad.text(".seek-time-bar") : "";
        EXPECT_EQ(bar, c.bar);
        // The strip shows the name only.
        EXPECT_EQ(pad.has(".number"), !c.fill);
        EXPECT_EQ(pad.text(".pad-name"), "Thunder");
    }
}

TEST(CuePad, NumberAndBadge) {
    // The last number of an entry is its colour: 3 becomes group-color-3. The second entry has an
    // empty id on purpose, to meet the cue without a group.
    const std::vector<ui::GroupEntry> groups{{"g1", "Band", 3}, {"", "Loose", 6}};
    struct Case {
        std::uint32_t number;
        std::string group;
        std::optional<std::vector<ui::GroupEntry>> groups;
        const char* number_text;
        const char* badge;  // "(none)" for no badge element
    };
    // Numbers are filled with zeros to three digits and longer ones are kept whole. A group id
    // that is not in the list gives the badge "none", while having no list at all leaves the badge
    // out.
    const Case cases[] = {
        {7, "g1", groups, "007", "group-badge group-color-3"},
        {1234, "gone", groups, "1234", "group-badge none"},
        // A cue without a group takes the colour of a group whose id is empty.
        {0, "", groups, "000", "group-badge group-color-6"},
        {12, "g1", std::nullopt, "012", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        FixtureRecord record = cue(10, c.number);
        record.group = c.group;
        PadHarness pad(record, [&](Props& p) { p.groups = c.groups; });
        EXPECT_EQ(pad.text(".number"), c.number_text);
        EXPECT_EQ(pad.attribute(".group-badge", "class"), c.badge);
    }
}

// ---- what a pad reports -------------------------------------------------------------------------

TEST(CuePad, ClicksFirePlayingPadsAgainOutsideTheStripAndStopThemInIt) {
    struct Case {
        const char* name;
        bool playing;
        bool fill;
        bool seek_ready;
        const char* target;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"idle", false, false, false, ".pad", {"play 0"}},
        {"playing", true, false, false, ".pad", {"play 0"}},
        {"strip idle", false, true, false, ".pad", {"play 0"}},
        {"strip playing", true, true, false, ".pad", {"stop 0"}},
        {"seek-ready", true, false, true, ".pad", {}},
        // The stop button's click stops and does not reach the pad.
        {"stop button", true, false, false, "button", {"stop 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadHarness pad(cue(90), [&](Props& p) {
            p.fill = c.fill;
            p.seek_ready = c.seek_ready;
        });
        if (c.playing) pad.play({{1, 90000}, secs(1), secs(89), secs(90)});
        // Drops anything reported while mounting and starting playback, so the comparison holds
        // the click's reports alone.
        pad.take();
        pad.fire(c.target, "click", mouse(0));
        EXPECT_EQ(pad.take(), c.reports);
    }
}

TEST(CuePad, SeekReadyPadShowsTheTimeUnderTheMouseAndAPrimaryPressStartsASeek) {
    PadHarness pad(cue(100), [](Props& p) { p.seek_ready = true; });
    // The counter is static and shared by all pads, so it must be reset before requests are
    // counted.
    FixturePads::wave_requests = 0;
    pad.measure();
    EXPECT_EQ(pad.take(), std::vector<std::string>{"area 0 100 400"}) << "the grid learns the new extent";
    EXPECT_EQ(pad.attribute(".pad", "class"), "pad fires-cues    seek-ready");
    EXPECT_FALSE(pad.has("svg")) << "no waveform before it is wanted";

    // The pad spans 100..500, so x 300 is (300 - 100) / 400 = 50 % and, in a cue of 100 s, 50
    // seconds.
    pad.fire(".pad", "pointerenter", pointer("mouse", 300));
    pad.fire(".pad", "pointermove", pointer("mouse", 300));
    EXPECT_EQ(pad.attribute(".seek-time-bar", "style"), "left: 50%;");
    EXPECT_EQ(pad.text(".seek-time-bar"), "00:00:50.0");
    EXPECT_EQ(pad.attribute("svg", "class"), "row-wave show");
    EXPECT_EQ(pad.attribute("svg", "viewBox"), "0 0 2 2");
    // Entering and moving both want the waveform, but it is requested once.
    EXPECT_EQ(FixturePads::wave_requests, 1);

    // Beyond either edge the marker stops at the edge.
    pad.fire(".pad", "pointermove", pointer("mouse", 20));
    // x 20 lies left of the pad's edge at 100 and would give -20 % without the limit.
    EXPECT_EQ(pad.attribute(".seek-time-bar", "style"), "left: 0%;");
    pad.fire(".pad", "pointermove", pointer("mouse", 900));
    EXPECT_EQ(pad.attribute(".seek-time-bar", "style"), "left: 100%;");
    // A touch moving over the pad changes nothing.
    pad.fire(".pad", "pointermove", pointer("touch", 300));
    EXPECT_EQ(pad.attribute(".seek-time-bar", "style"), "left: 100%;");

    pad.fire(".pad", "mousedown", mouse(300, 2));
    EXPECT_TRUE(pad.take().empty()) << "a right-button press does nothing";
    // The press starts the seek and the click that follows adds no report. Position and extent are
    // given in page coordinates, so the grid can carry on with the drag.
    pad.fire(".pad", "mousedown", mouse(300));
    pad.fire(".pad", "click", mouse(300));
    EXPECT_EQ(pad.take(), std::vector<std::string>{"seek start 0 left 100 width 400 x 300 mouse"});

    // Leaving hides the marker; the waveform stays in the page without "show".
    pad.fire(".pad", "mouseleave", mouse(600));
    EXPECT_FALSE(pad.has(".seek-time-bar"));
    EXPECT_EQ(pad.attribute("svg", "class"), "row-wave ");
}

TEST(CuePad, TouchPressStartsASeekWithItsPointerAndSwallowsTheClickAfterIt) {
    PadHarness pad(cue(100), [](Props& p) { p.seek_ready = true; });
    pad.measure();
    // Discards the area report that measuring produced.
    pad.take();
    EXPECT_TRUE(pad.fire(".pad", "pointerdown", pointer("touch", 200, 7))) << "the browser's gesture is prevented";
    EXPECT_EQ(pad.take(), std::vector<std::string>{"seek start 0 left 100 width 400 x 200 pointer 7"});

    // Released from seek mode before the click arrives: the click is still the touch's own.
    pad.set([](Props& p) { p.seek_ready = false; });
    // The pad is out of seek mode here, so an ordinary click would report "play 0". The silence
    // comes from the flag the touch press left behind.
    pad.fire(".pad", "click", mouse(200));
    EXPECT_TRUE(pad.take().empty());
    // The flag swallows one click; the next one fires the cue as usual.
    pad.fire(".pad", "click", mouse(200));
    EXPECT_EQ(pad.take(), std::vector<std::string>{"play 0"});

    // A press of another pointer clears a flag that no click followed.
    pad.set([](Props& p) { p.seek_ready = true; });
    // A pen starts a seek with its own id, just as a touch does, and also leaves the flag set.
    pad.fire(".pad", "pointerdown", pointer("pen", 200, 9));
    pad.set([](Props& p) { p.seek_ready = false; });
    // The new press belongs to a mouse, so the click after it is a real one and must play. Without
    // the reset at this press, the pen's flag would swallow it.
    pad.fire(".pad", "pointerdown", pointer("mouse", 200));
    pad.fire(".pad", "click", mouse(200));
    EXPECT_EQ(pad.take(), (std::vector<std::string>{"seek start 0 left 100 width 400 x 200 pointer 9", "play 0"}));
}

TEST(CuePad, PlayingPadShowsThePlayedCopyOfItsWaveformAtItsFullWidth) {
    // Not ready for seeking and not hovered: playback alone is what makes the waveform appear
    // here.
    PadHarness pad(cue(90));
    pad.measure();
    pad.play({{1, 90000}, secs(1), secs(89), secs(90)});
    EXPECT_TRUE(pad.has(".row-wave-clip"));
    EXPECT_EQ(pad.attribute("svg.played", "class"), "row-wave played show");
    // This is the width from measure(). The played copy sits in a clipping element, and a fixed
    // width keeps its shape aligned with the full waveform however much of it is uncovered.
    EXPECT_EQ(pad.attribute("svg.played", "style"), "width: 400px;");
    const auto polygons = pad.r->dom().query_all("polygon");
    ASSERT_EQ(polygons.size(), 2u);
    // The outline lies around the middle at y 1, each peak scaled by 0.7: 0.5 gives 1 - 0.35 =
    // 0.650 and 1.0 gives 0.300. It runs along the top to the tip at 2,1 and returns mirrored
    // below, through 1.700 and 1.350.
    EXPECT_EQ(*polygons[0]->attribute("points"), "0,0.650 1,0.300 2,1 1,1.700 0,1.350 ");
    // Both copies must have the same outline, otherwise the played part would not cover the one
    // beneath it.
    EXPECT_EQ(*polygons[1]->attribute("points"), *polygons[0]->attribute("points"));
}

}  // namespace
