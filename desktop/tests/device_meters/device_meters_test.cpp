// The device meters over a real application store: the channel bars and readouts, the clip
// lamps' shared reset, which devices and faders are listed for each pair of flags, the meter
// subscription of each instance, and the output fader's square law, dB text and handlers (which
// find their output by id at event time).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/playback/track_state.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/device_meters/device_meters.hpp"
#include "ui/components/device_meters/meter_channels.hpp"
#include "ui/components/device_meters/output_fader.hpp"
#include "ui/components/eq_editor/eq_target.hpp"

#include "support/dom_text.hpp"

namespace {

using namespace state_test;
namespace dm = tolvane::ui::components::device_meters;
namespace eqw = tolvane::ui::components::eq_editor;
using playback::ChannelMeter;
using playback::MeterView;
using playback::LivePlayback;
using Node = reactive::TestDom::Node;

using test_support::has_class;
using test_support::text_of;

// The first readout is taken as a whole: take the wake notice, if one is pending.
bool take_wake() {
    // The awaiter is asked by hand instead of with co_await, so the test never suspends. A pending
    // notice is used up and gives true; otherwise the answer is false at once. A second call right
    // after a true one therefore shows whether there was more than one notice.
    auto wait = playback::meter_controls().wake.wait();
    return wait.await_ready();
}

TEST(MeterChannels, BarsMarkersAndReadouts) {
    struct Case {
        ChannelMeter channel;
        const char* html;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, false, 0.0f},
         R"(<div class="meter-channel"><div class="meter-track"><div class="meter-cover" style="width: 0.0%"></div></div><div class="meter-clip "></div><div class="meter-db">+0.0</div></div>)"},
        {{0.5f, 0.25f, false, -12.34f},
         R"(<div class="meter-channel"><div class="meter-track"><div class="meter-cover" style="width: 50.0%"></div><div class="meter-peak" style="right: 75.0%"></div></div><div class="meter-clip "></div><div class="meter-db">-12.3</div></div>)"},
        {{0.0f, 0.0f, false, -60.0f},
         "<div class=\"meter-channel\"><div class=\"meter-track\"><div class=\"meter-cover\" style=\"width: 100.0%\"></div></div><div class=\"meter-clip \"></div><div class=\"meter-db\">\u2212\u221e</div></div>"},
        {{1.0f, 1.0f, true, 2.0f},
         R"(<div class="meter-channel"><div class="meter-track"><div class="meter-cover" style="width: 0.0%"></div><div class="meter-peak" style="right: 0.0%"></div></div><div class="meter-clip lit"></div><div class="meter-db">+2.0</div></div>)"},
    };
    for (const Case& c : cases) {
        reactive::TestRenderer r{reactive::component(dm::meter_channels, dm::MeterChannelsProps{{c.channel}})};
        EXPECT_EQ(r.html(), std::string("<div class=\"meter-channels\">") + c.html + "</div>")
            << "level " << c.channel.level << " hold " << c.channel.hold << " db " << c.channel.peak_db;
    }
    // Without channels the outer element is still rendered, only empty.
    reactive::TestRenderer empty{reactive::component(dm::meter_channels, dm::MeterChannelsProps{})};
    EXPECT_EQ(empty.html(), R"(<div class="meter-channels"></div>)");

    EXPECT_EQ(dm::meter_readout(-75.0f), "\u2212\u221e");
    EXPECT_EQ(dm::meter_readout(-59.96f), "-60.0") << "only at or below the floor is it silence";
    EXPECT_EQ(dm::meter_readout(NAN), "+nan") << "a NaN takes the numeric branch";
}

// Props that compare equal count as nothing new to draw, so the comparison works on what would be
// shown and not on the raw floats.
TEST(MeterChannels, OnlyAVisibleStepRendersAgain) {
    struct Case {
        const char* what;
        ChannelMeter before, after;
        bool same;
    };
    // Bars and markers are drawn to a tenth of a percent: 0.50004 still gives 50.0, while 0.501
    // gives 50.1. Readouts go by their text: -12.34 and -12.31 both read -12.3, but -12.24 reads
    // -12.2. A marker that appears counts however small its hold is, since an element is added.
    // NaN differs even from itself, so such a channel is drawn again.
    const Case cases[] = {
        {"a level within a step of the bar", {0.5f, 0.25f, false, -12.34f}, {0.50004f, 0.25f, false, -12.34f}, true},
        {"a level a step away", {0.5f, 0.25f, false, -12.34f}, {0.501f, 0.25f, false, -12.34f}, false},
        {"a marker within a step", {0.5f, 0.25f, false, -12.34f}, {0.5f, 0.25004f, false, -12.34f}, true},
        {"a marker a step away", {0.5f, 0.25f, false, -12.34f}, {0.5f, 0.252f, false, -12.34f}, false},
        {"a marker that appears", {0.5f, 0.0f, false, -12.34f}, {0.5f, 0.001f, false, -12.34f}, false},
        {"a readout within its decimal", {0.5f, 0.25f, false, -12.34f}, {0.5f, 0.25f, false, -12.31f}, true},
        {"a readout that changes", {0.5f, 0.25f, false, -12.34f}, {0.5f, 0.25f, false, -12.24f}, false},
        {"silence that stays silence", {0.0f, 0.0f, false, -70.0f}, {0.0f, 0.0f, false, -61.0f}, true},
        {"a lamp that lights", {0.5f, 0.25f, false, -12.34f}, {0.5f, 0.25f, true, -12.34f}, false},
        {"a NaN", {NAN, 0.25f, false, -12.34f}, {NAN, 0.25f, false, -12.34f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::MeterChannelsProps{{c.before}} == dm::MeterChannelsProps{{c.after}}, c.same) << c.what;
    }
    EXPECT_FALSE((dm::MeterChannelsProps{{{}}} == dm::MeterChannelsProps{{{}, {}}})) << "a channel more";
}

TEST(MeterClip, AnyLampClickAsksForOneResetOfAllAndWakesTheMeters) {
    auto& controls = playback::meter_controls();
    // The controls are shared by all callers and outlive a test, so a request or notice left by an
    // earlier one is cleared before the clicks are counted.
    controls.clip_reset.store(false);
    (void)take_wake();
    reactive::TestRenderer r{reactive::component(
        dm::meter_channels, dm::MeterChannelsProps{{{0.2f, 0.0f, false, -40.0f}, {0.9f, 0.9f, true, 1.0f}}})};
    const auto lamps = r.dom().query_all(".meter-clip");
    ASSERT_EQ(lamps.size(), 2u);
    r.dispatch(lamps[0]->id, "click");  // a dark lamp resets too
    EXPECT_TRUE(controls.clip_reset.load());
    EXPECT_TRUE(take_wake());
    r.dispatch(lamps[1]->id, "click");
    // The exchange plays the part of the meter tick: it reads the request and clears it in one
    // step. The second click only set a flag that was already set, so nothing is left over
    // afterwards.
    EXPECT_TRUE(controls.clip_reset.exchange(false)) << "two clicks before a tick: one request";
    EXPECT_FALSE(controls.clip_reset.load());
}

// A lamp in a window with a tooltip store.
struct LampHostProps {
    shared_ui::components::TooltipStore tooltips;
    friend bool operator==(const LampHostProps&, const LampHostProps&) = default;
};
reactive::Element lamp_host(const LampHostProps& p) {
    reactive::use_hook([&] {
        // The store is provided by the parent, so the lamp below it can find it as context while
        // rendering.
        reactive::provide_context(p.tooltips);
        return 0;
    });
    return reactive::el("div").child(reactive::component(dm::meter_clip, dm::MeterClipProps{true})).build();
}

TEST(MeterClip, HoverExplainsTheLampAndLeavingHidesIt) {
    shared_ui::components::TooltipStore tooltips;
    reactive::TestRenderer r{reactive::component(lamp_host, LampHostProps{tooltips})};
    EXPECT_EQ(r.html(), R"(<div><div class="meter-clip lit"></div></div>)");
    // The test renderer does no layout, so the lamp's rectangle has to be supplied. It begins at
    // 100 and is 10 wide, which puts the anchor at 105.
    r.set_client_rect(".meter-clip", reactive::ClientRect{100, 40, 10, 6});
    r.dispatch(".meter-clip", "mouseenter");
    r.render();
    EXPECT_TRUE(tooltips.peek().visible);
    EXPECT_EQ(tooltips.peek().text, "Clip: click to reset");
    EXPECT_EQ(tooltips.peek().anchor_x, 105.0f) << "centred on the lamp";
    r.dispatch(".meter-clip", "mouseleave");
    r.render();
    EXPECT_FALSE(tooltips.peek().visible);
}

// The meters under a host that can hand them new flags, remove them, and provide an EQ opener.
struct HostProps {
    // The two flags inside are overwritten by the host on each render, so tests change the signals
    // below and not these.
    dm::DeviceMetersProps meters;
    reactive::Signal<bool> shown{true};
    reactive::Signal<bool> show_meters{true};
    reactive::Signal<bool> show_faders{false};
    // Props are copied into the renderer, so the list sits behind a shared pointer; the test and
    // the opener then see the same entries.
    std::shared_ptr<std::vector<eqw::EqTarget>> opened = std::make_shared<std::vector<eqw::EqTarget>>();
    friend bool operator==(const HostProps&, const HostProps&) = default;
};
reactive::Element host(const HostProps& p) {
    reactive::use_hook([&] {
        reactive::provide_context(eqw::EqWindowOpener{[opened = p.opened](eqw::EqTarget t) { opened->push_back(t); }});
        return 0;
    });
    // Returning a bare div takes the meters out of the tree, which is how a test removes an
    // instance. The hook comes before this return so that both paths call the same hooks in the
    // same order.
    if (!p.shown.read()) return reactive::el("div").build();
    // The props are const, so a copy receives the current flags. Reading the signals during the
    // render ties the host to them, and a later write takes effect at the next render.
    dm::DeviceMetersProps props = p.meters;
    props.show_meters = p.show_meters.read();
    props.show_faders = p.show_faders.read();
    return reactive::el("div").child(reactive::component(dm::device_meters, props)).build();
}

Output output(std::string id, std::string device, double volume = 1.0) {
    Output o;
    // The name is built before the id is moved away; in the other order it would be read from a
    // moved-from string.
    o.name = "Out " + id;
    o.id = std::move(id);
    o.device = std::move(device);
    o.volume = volume;
    return o;
}

// The device field holds the bare peer id for this type, without the "link:" prefix that the
// matching meter view carries.
Output link_output(std::string id, std::string peer) {
    Output o = output(std::move(id), std::move(peer));
    o.type = "Orrin Link";
    return o;
}

// The channels keep their default values, as the listing tests look only at how many there are.
MeterView view(std::string device, std::string label, std::size_t channels = 2) {
    return MeterView{std::move(device), std::move(label), std::vector<ChannelMeter>(channels)};
}

// Holds a real store and the host's props, with mounting left as a separate step so that a test
// can fill the store first. The renderer is declared last and so destroyed first, while the store
// its components point to still exists.
struct Fixture {
    Harness h;
    HostProps props;
    reactive::Element child = reactive::el("span").cls("child").build();
    std::unique_ptr<reactive::TestRenderer> r;

    Fixture(bool show_meters, bool show_faders) {
        props.meters.store = h.store.get();
        props.meters.children = child;
        props.show_meters.write(show_meters);
        props.show_faders.write(show_faders);
    }
    void set(std::vector<MeterView> views, std::vector<Output> outputs) {
        h.store->field(&GlobalStore::meter_views, StoreField::meter_views).write(std::move(views));
        h.store->project().field(&project::Project::outputs, project_outputs_step).write(std::move(outputs));
    }
    void mount() { r = std::make_unique<reactive::TestRenderer>(reactive::component(host, props)); }
    // Gives direct access to the stored list, going around write and update. The rendered faders
    // then keep the handlers made for the old list, which is the state a late event meets.
    std::vector<Output>& outputs() { return const_cast<std::vector<Output>&>(h.store->peek().project.outputs); }

    // "empty+child | Dev A+child meters[2]: Out a, Out b | Not connected: Out c"
    std::string summary() const {
        const Node* root = r->dom().query(".output-meters");
        if (!root) return "(none)";
        std::string out;
        for (const Node* c : root->children) {
            // Text nodes are skipped, because the next step expects a first child to take the
            // heading from.
            if (c->kind != Node::Kind::element) continue;
            // The empty row, a device's heading or "Not connected".
            std::string s = text_of(*c->children.at(0));
            if (s == "No output devices") s = "empty";
            if (find(*c, "child")) s += "+child";
            // The "Not connected" group has to carry this class too, since fader names are
            // collected only in this branch.
            if (has_class(*c, "meter-device")) {
                if (const Node* bars = find(*c, "meter-channels")) {
                    // The element has one child per channel, so the child count is the number of
                    // channels.
                    s += " meters[" + std::to_string(bars->children.size()) + "]";
                }
                std::string faders;
                for (const Node* part : c->children) {
                    // A fader has two overlay labels, the output's name and then its dB text.
                    // Taking the first one found gives the name.
                    if (find(*part, "slider-labeled")) faders += (faders.empty() ? " " : ", ") + text_of(*find(*part, "slider-overlay-label"));
                }
                if (!faders.empty()) s += ":" + faders;
            }
            out += (out.empty() ? "" : " | ") + s;
        }
        return out;
    }
    // Searches depth first and tests the node itself before its children, so the first match in
    // document order wins. Null means the class occurs nowhere below the node.
    static const Node* find(const Node& n, std::string_view cls) {
        if (n.kind != Node::Kind::element) return nullptr;
        if (has_class(n, cls)) return &n;
        for (const Node* c : n.children) {
            if (const Node* hit = find(*c, cls)) return hit;
        }
        return nullptr;
    }
};

TEST(DeviceMeters, ListsDevicesAndFadersByTheFlags) {
    struct Case {
        const char* what;
        bool meters, faders;
        std::vector<MeterView> views;
        std::vector<Output> outputs;
        const char* expected;
    };
    // The expected texts are in the form that summary() builds. Outputs are grouped under the view
    // whose device string matches exactly, in the order of the output list, and the rest go under
    // "Not connected". That group and the fader names appear only with the fader flag. In the link
    // case the peer id 5f0c matches "link:5f0c" and not "wasapi:5f0c", although both end the same
    // way.
    const Case cases[] = {
        {"nothing metered, no faders", false, false, {}, {output("a", "wasapi:x")}, "empty+child"},
        {"nothing metered, faders", true, true, {}, {output("a", "wasapi:x"), output("b", "wasapi:y")},
         "empty+child | Not connected: Out a, Out b"},
        {"no meters: an unused device is left out", false, true, {view("wasapi:x", "Dev X")}, {},
         "empty+child"},
        {"meters: an unused device shows its meters", true, true, {view("wasapi:x", "Dev X")}, {},
         "Dev X+child meters[2]"},
        {"two outputs on one device, in list order", false, true,
         {view("wasapi:x", "Dev X"), view("wasapi:y", "Dev Y")},
         {output("b", "wasapi:y"), output("a", "wasapi:x"), output("c", "wasapi:y")},
         "Dev X+child: Out a | Dev Y: Out b, Out c"},
        {"letter case counts", true, true, {view("wasapi:x", "Dev X", 1)}, {output("a", "WASAPI:x")},
         "Dev X+child meters[1] | Not connected: Out a"},
        {"an audio-link output plays into its peer's meter", false, true,
         {view("link:5f0c", "Studio peer"), view("wasapi:5f0c", "Sink")}, {link_output("a", "5f0c"), output("b", "link:5f0c")},
         "Studio peer+child: Out a, Out b"},
        {"meters without faders", true, false, {view("wasapi:x", "Dev X"), view("wasapi:y", "Dev Y", 4)},
         {output("a", "wasapi:x"), output("b", "none")}, "Dev X+child meters[2] | Dev Y meters[4]"},
    };
    for (const Case& c : cases) {
        // Each case has its own store and renderer, so no views or outputs carry over to the next
        // one.
        Fixture f(c.meters, c.faders);
        f.set(c.views, c.outputs);
        f.mount();
        EXPECT_EQ(f.summary(), c.expected) << c.what;
        EXPECT_EQ(f.r->dom().query_all(".child").size(), 1u) << c.what << ": the child is placed once";
    }
}

TEST(DeviceMeters, ADeviceThatAppearsMovesTheOthersAndKeepsTheirFaders) {
    Fixture f(true, true);
    // The device of output a has no view yet, so its fader begins under "Not connected" although a
    // comes first in the list.
    f.set({view("wasapi:y", "Dev Y")}, {output("a", "wasapi:x"), output("b", "wasapi:y")});
    f.mount();
    EXPECT_EQ(f.summary(), "Dev Y+child meters[2]: Out b | Not connected: Out a");
    // The new view goes in front of the old one. Output a moves under it, and the child element
    // moves along to whichever row is now first.
    f.h.store->field(&GlobalStore::meter_views, StoreField::meter_views)
        .write({view("wasapi:x", "Dev X", 1), view("wasapi:y", "Dev Y")});
    f.r->render();
    EXPECT_EQ(f.summary(), "Dev X+child meters[1]: Out a | Dev Y meters[2]: Out b");
    // With no views left both faders return to "Not connected" in list order, and the child goes
    // to the empty row.
    f.h.store->field(&GlobalStore::meter_views, StoreField::meter_views).write({});
    f.r->render();
    EXPECT_EQ(f.summary(), "empty+child | Not connected: Out a, Out b");
}

TEST(DeviceMeters, EachInstanceShowingMetersHoldsOneSubscription) {
    // The counter belongs to the shared controls, so the test holds a reference and compares with
    // the value found at its start instead of assuming zero.
    auto& count = playback::meter_controls().viewer_count;
    (void)take_wake();
    const std::size_t before = count.load();
    Fixture showing(true, false);
    showing.mount();
    EXPECT_EQ(count.load(), before + 1);
    EXPECT_TRUE(take_wake()) << "subscribing wakes the meters";
    // A store write forces a real render of the mounted meters, so the unchanged count shows that
    // rendering does not subscribe again.
    showing.h.store->field(&GlobalStore::meter_views, StoreField::meter_views).write({view("wasapi:x", "X")});
    showing.r->render();
    EXPECT_EQ(count.load(), before + 1) << "a render with the same flag changes nothing";
    EXPECT_FALSE(take_wake());

    // An instance that shows only faders needs no levels, so it takes no subscription until its
    // meter flag is switched on.
    Fixture faders_only(false, true);
    faders_only.mount();
    EXPECT_EQ(count.load(), before + 1);
    faders_only.props.show_meters.write(true);
    faders_only.r->render();
    EXPECT_EQ(count.load(), before + 2);
    faders_only.props.show_meters.write(false);
    faders_only.r->render();
    EXPECT_EQ(count.load(), before + 1) << "switched off: released, without a wake";
    // Switching on left one notice and switching off should leave none. The first call takes that
    // one, and the second proves there was no other.
    EXPECT_TRUE(take_wake());  // the one from switching on
    EXPECT_FALSE(take_wake());
    // This instance already gave up its subscription when the flag went off. Giving it up again on
    // removal would take away the one that `showing` still holds.
    faders_only.props.shown.write(false);
    faders_only.r->render();
    EXPECT_EQ(count.load(), before + 1) << "removing an instance without meters changes nothing";

    showing.props.shown.write(false);
    showing.r->render();
    EXPECT_EQ(count.load(), before);
    showing.props.shown.write(true);
    showing.r->render();
    EXPECT_EQ(count.load(), before + 1) << "a new instance subscribes again";
    // Destroying the renderer has to release the subscription by itself, with no further render to
    // do it.
    showing.r.reset();
    EXPECT_EQ(count.load(), before) << "the window went: released";
}

TEST(OutputFader, DbTextFollowsTheGainWithASixtyDbFloor) {
    // The text is 20 times the base-10 logarithm of the gain, rounded to a whole number: 0.25
    // gives -12.04 and reads -12. A gain of 0.0005 would be about -66 and is held at -60, where
    // zero, negative and NaN gains end up too. 0.99 gives -0.09, which rounds to zero but keeps
    // its minus sign.
    const std::pair<double, const char*> cases[] = {
        {1.0, "0 dB"},    {0.25, "-12 dB"}, {0.5, "-6 dB"},   {0.0, "-60 dB"}, {-1.0, "-60 dB"},
        {0.0005, "-60 dB"}, {0.99, "-0 dB"}, {2.0, "6 dB"},  {NAN, "-60 dB"},
    };
    for (const auto& [volume, text] : cases) EXPECT_EQ(dm::fader_db_text(volume), text) << volume;
}

// The rendered fader of the first output: slider value, dB text, warning icon, EQ looks.
struct FaderLook {
    std::string slider;
    std::string db;
    bool warning = false;
    bool eq_toggled = false;
};
// Each query takes the first match in the window, so this describes the first fader only. The
// results are followed without a null check, so a fader must have been rendered.
FaderLook look(reactive::TestRenderer& r) {
    FaderLook l;
    l.slider = *r.dom().query("input")->attribute("value");
    // The label at index 0 is the output's name; the dB text is the second one.
    l.db = text_of(*r.dom().query_all(".slider-overlay-label").at(1));
    l.warning = r.dom().query(".slider-warning-icon") != nullptr;
    l.eq_toggled = has_class(*r.dom().query("button"), "toggled");
    return l;
}

TEST(OutputFader, ShowsTheSquareLawTheDeviceWarningAndTheEqLook) {
    Fixture f(false, true);
    // The slider shows the square root of the gain, so 0.25 puts it at 0.5, while the dB text is
    // worked out from the gain itself.
    Output o = output("a", "none", 0.25);
    f.set({}, {o});
    f.mount();
    FaderLook l = look(*f.r);
    EXPECT_EQ(l.slider, "0.5");
    EXPECT_EQ(l.db, "-12 dB");
    EXPECT_FALSE(l.warning) << "no icon element at all while the device is there";
    EXPECT_FALSE(l.eq_toggled);
    EXPECT_EQ(text_of(*f.r->dom().query(".slider-overlay-label")), "Out a");

    // The status is looked up by output id, so the entry must use the same "a" as the output.
    f.h.store->field(&GlobalStore::device_status, StoreField::device_status).update([](PlaybackDeviceStatus& s) {
        s.outputs["a"].unavailable = true;
    });
    Equalizer eq;
    eq.enabled = true;
    // One band off and one on is enough for the active look; it takes the main switch and at least
    // one enabled band.
    eq.band.resize(2);
    eq.band[0].enabled = false;
    eq.band[1].enabled = true;
    f.h.store->project().field(&project::Project::outputs, project_outputs_step).update([&](std::vector<Output>& list) {
        list[0].eq = eq;
        // Gains above 1 are allowed: 2.0 is 6.02 dB and reads as 6.
        list[0].volume = 2.0;
    });
    f.r->render();
    l = look(*f.r);
    EXPECT_TRUE(l.warning);
    EXPECT_TRUE(l.eq_toggled);
    EXPECT_EQ(l.db, "6 dB");
    // The icon is drawn as a mask, and the style must name it twice, plain and with the -webkit-
    // prefix. Only the start of the file name is compared.
    const std::string style = *f.r->dom().query(".slider-warning-icon")->attribute("style");
    EXPECT_TRUE(style.starts_with("mask: url(/assets/volume-x-vqh")) << style;
    EXPECT_NE(style.find("; -webkit-mask: url(/assets/volume-x-vqh"), std::string::npos) << style;

    // The main switch stays on, so the look can change only because no enabled band is left.
    f.h.store->project().field(&project::Project::outputs, project_outputs_step).update([](std::vector<Output>& list) {
        list[0].eq.band[1].enabled = false;
    });
    f.r->render();
    EXPECT_FALSE(look(*f.r).eq_toggled) << "an enabled EQ with every band off is not active";
}

// Adds a sounding track to cue "c", which is created on first use, and returns the state the table
// shares. Both the entry under the cue and the one in track_cues are needed, as edits may look
// from either side.
std::shared_ptr<playback::TrackState> sounding(LivePlayback& live, std::string track, std::string output_id,
                                               std::optional<std::string> backup = {}) {
    auto state = std::make_shared<playback::TrackState>();
    state->output_id = std::move(output_id);
    state->linked_output_id = std::move(backup);
    playback::LiveTrack t;
    t.kind = playback::LiveTrackKind::Sounding;
    t.shared = state;
    live.live_cues["c"].tracks[track] = t;
    live.track_cues[track] = "c";
    return state;
}

// Input events deliver the slider position as text, so the handler has to parse it.
reactive::FormData value(const char* v) {
    reactive::FormData form;
    form.value = v;
    return form;
}

TEST(OutputFader, AMoveStoresTheGainAndReachesTheTracksOnThatOutput) {
    Fixture f(false, true);
    f.set({}, {output("a", "none"), output("b", "none")});
    LivePlayback live;
    // Output a is met in each role: as the main output of t1, as the backup of t2, and not at all
    // by t3.
    auto primary = sounding(live, "t1", "a");
    auto backup = sounding(live, "t2", "b", "a");
    auto other = sounding(live, "t3", "b");
    // The table is copied into the store, but the copy points to the same track states, so edits
    // made through the store can be read from the three pointers above. Tracks added to the local
    // table after this line would not be seen.
    f.h.store->field(&GlobalStore::live_playback, StoreField::live_playback).write(live);
    f.mount();
    const auto sliders = f.r->dom().query_all("input");
    ASSERT_EQ(sliders.size(), 2u);

    // Position 0.5 squared is a gain of 0.25. The same move must reach the stored project and the
    // playing tracks.
    f.r->dispatch(sliders[0]->id, "input", value("0.5"));
    EXPECT_EQ(f.h.store->peek().project.outputs[0].volume, 0.25);
    EXPECT_EQ(primary->output_volume.load(), 0.25);
    EXPECT_EQ(backup->linked_output_volume.load(), 0.25);
    // Track t2 plays mainly to b, so only its linked volume may follow a's fader.
    EXPECT_EQ(backup->output_volume.load(), 1.0);
    EXPECT_EQ(other->output_volume.load(), 1.0);
    f.r->render();
    EXPECT_EQ(look(*f.r).db, "-12 dB");

    // Position 0 gives a gain of exactly 0, which is silence, although the dB text would stop at
    // -60.
    f.r->dispatch(sliders[0]->id, "input", value("0"));
    EXPECT_EQ(f.h.store->peek().project.outputs[0].volume, 0.0);
    EXPECT_EQ(primary->output_volume.load(), 0.0);
    EXPECT_EQ(f.h.store->peek().project.outputs[1].volume, 1.0);
}

TEST(OutputFader, EventsForAnOutputThatHasGoneSinceTheRenderAreDropped) {
    Fixture f(false, true);
    f.set({}, {output("a", "none"), output("b", "none")});
    f.mount();
    // The element ids are taken while a still exists, so the later events arrive at its old
    // handlers.
    const std::uint32_t slider_a = f.r->dom().query_all("input").at(0)->id;
    const std::uint32_t eq_a = f.r->dom().query_all("button").at(0)->id;
    f.r->dispatch(eq_a, "click");
    ASSERT_EQ(*f.props.opened, (std::vector<eqw::EqTarget>{eqw::EqTarget::output("a")}));

    // "a" removed behind the fader's back: "b" now sits at the position the fader was made for.
    f.outputs().erase(f.outputs().begin());
    f.r->dispatch(slider_a, "input", value("0.5"));
    f.r->dispatch(eq_a, "click");
    EXPECT_EQ(f.h.store->peek().project.outputs.at(0).volume, 1.0) << "the other output keeps its volume";
    EXPECT_EQ(f.props.opened->size(), 1u) << "no EQ window for an output that has gone";
    // Called directly, the function reports false when no output has the given id, so a caller can
    // tell that nothing was stored.
    EXPECT_FALSE(dm::apply_fader_position(*f.h.store, "a", 0.5));
}

}  // namespace
