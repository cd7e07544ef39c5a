// The Import Cues window on the test renderer over a real application store: the source's cues in
// the pick list, where each output and device of the picked cues goes (first name match, control
// devices before MIDI devices, choices kept while a cue is unpicked), the footer and the Import
// caption, Import with picked ids of no cue, Cancel, and the window's teardown emptying the import.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/device_page.hpp"
#include "../support/fake_shell.hpp"
#include "engine/state/import_store.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/windows/import_cues/import_cues_body.hpp"
#include "ui/windows/import_cues/import_cues_window.hpp"

namespace {

using namespace device_page_test;
namespace eng = tolvane::engine;
namespace import_cues = tolvane::ui::windows::import_cues;

eng::Track audio_on(std::string output, std::string recorded = {}, std::uint64_t secs = 0) {
    eng::Track t;
    t.id = "t-" + output;
    eng::AudioTrack a;
    a.output = std::move(output);
    a.outputname = std::move(recorded);
    a.path = "take.wav";
    if (secs > 0) {
        eng::SourceInfo info;
        info.samplerate = 48000;
        info.frames = secs * 48000;
        a.sourceinfo = info;
    }
    t.kind = std::move(a);
    return t;
}
eng::Track control_on(std::string device) {
    eng::Track t;
    t.kind = eng::ControlTrack{std::move(device), {}};
    return t;
}
eng::Track go_track() {
    eng::Track t;
    t.kind = eng::GoTrack{};
    return t;
}
template <class Record>
Record named(std::string id, std::string name) {
    Record r;
    r.id = std::move(id);
    r.name = std::move(name);
    return r;
}
eng::Cue cue(std::string id, std::uint32_t number, std::vector<eng::Track> tracks, std::string group = {}) {
    eng::Cue c = make_cue(std::move(id), std::move(group));
    c.number = number;
    c.tracks = std::move(tracks);
    return c;
}

// The other show: two outputs named "Main", one named "Stage", an id it does not list but a track
// named ("fill"), one nobody named ("ghost-out"); a control device, a MIDI device both named
// "Desk" in the open show, and a device only the open show's MIDI list knows by name.
eng::project::Project source_show() {
    eng::project::Project p;
    p.settings.name = "Tour";
    p.outputs = {named<eng::Output>("s-main", "Main"), named<eng::Output>("s-main2", "Main"),
                 named<eng::Output>("s-stage", "Stage")};
    p.control_devices = {named<eng::ControlDevice>("s-desk", "Desk")};
    p.mididevices = {named<eng::MidiDevice>("s-synth", "Synth")};
    p.groups = {named<eng::Group>("g1", "Band"), named<eng::Group>("g2", "Empty")};
    // c2's long track plays only while "live" is on, which it is in the open show but not here.
    p.tags = {eng::Tag{"live", "Live", false}};
    p.cues = {
        cue("c1", 1, {audio_on("s-main", "", 65), control_on("s-desk")}, "g1"),
        cue("c2", 2, {audio_on("s-main2", "", 30), audio_on("s-main")}),
        cue("c3", 3, {go_track()}),
        cue("c4", 14, {audio_on("fill", "Fill"), audio_on("ghost-out"), control_on("s-synth")}, "g1"),
        cue("c5", 105, {audio_on("s-stage"), control_on("ghost-dev")}),
    };
    p.cues[1].tracks[0].tags = {eng::TrackTag{"live", true}};
    return p;
}

struct ImportBody : DevicePage {
    reactive::Store<ImportStore> imports{ImportStore{}};
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> window = test_support::fake_desktop(loop);

    ImportBody() {
        store().project().update([](eng::project::Project& p) {
            p.outputs = {named<eng::Output>("o-main", "Main"), named<eng::Output>("o-mon", "Monitors"),
                         named<eng::Output>("o-main-b", "Main")};
            p.control_devices = {named<eng::ControlDevice>("d-desk", "Desk")};
            p.mididevices = {named<eng::MidiDevice>("m-desk", "Desk"), named<eng::MidiDevice>("m-synth", "Synth")};
            p.tags = {eng::Tag{"live", "Live", true}};
        });
        hold(source_show(), "/shows/tour/tour.tvproject");
    }
    void hold(eng::project::Project p, std::string path) {
        imports.lens().update([&](ImportStore& s) { s.imported.emplace(std::move(p), std::move(path)); });
    }
    void mount() {
        mount_page(reactive::component(import_cues::import_cues_body,
                                       import_cues::ImportCuesBodyProps{&store(), imports.lens()}),
                   [this](reactive::VirtualDom& d) { d.provide_root_context<webview_shell::DesktopHandle>(window); });
    }
    std::vector<const Node*> pick_rows() { return inside(*r, *r->dom().query(".pick-list"), ".cue-row"); }
    void pick(std::initializer_list<int> positions) {
        for (int i : positions) {
            r->dispatch(pick_rows().at(static_cast<std::size_t>(i))->id, "click", reactive::MouseData{});
            render();
        }
    }
    void tab(std::string_view title) {
        for (const Node* t : r->dom().query_all(".tab-btn"))
            if (text_of(*t) == title) r->dispatch(t->id, "click");
        render();
    }
    // The open page's rows as "label=target", or its empty text.
    std::string mapping() {
        if (const Node* empty = r->dom().query(".empty-state")) return text_of(*empty);
        std::vector<std::string> out;
        const auto all = cells();
        for (std::size_t i = 0; i + 1 < all.size(); i += 2) out.push_back(text_of(*all[i]) + "=" + open(*all[i + 1]).value);
        return fmt::format("{}", fmt::join(out, " "));
    }
    const Node& import_button() { return *inside(*r, *r->dom().query(".alert-button-submit"), "button").at(0); }
    std::string footer() {
        return text_of(*r->dom().query(".footer-summary")) + " / " + text_of(import_button()) +
               (import_button().attribute("disabled") ? " (disabled)" : "");
    }
    std::vector<std::string> open_cues() {
        std::vector<std::string> out;
        for (const auto& c : store().cues().peek()) {
            std::vector<std::string> outs;
            for (const auto& t : c.tracks)
                if (const auto* a = t.audio()) outs.push_back(a->outputname);
            out.push_back(fmt::format("{} #{} [{}]", c.name, c.number, fmt::join(outs, ",")));
        }
        return out;
    }
};

TEST_F(ImportBody, ListsTheSourceCuesWithTheirLengthsAndGroups) {
    mount();
    std::vector<std::string> shown;
    for (const Node* row : pick_rows()) {
        std::vector<std::string> cells_text;
        for (const Node* c : row->children) cells_text.push_back(text_of(*c));
        shown.push_back(fmt::format("{}", fmt::join(cells_text, "|")));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"001|c1|00:01:05", "002|c2|", "003|c3|", "014|c4|", "105|c5|"}));
    // "Band" holds c1 and c4, so choosing it picks exactly those two.
    open(*r->dom().query(".import-column-title")).on_select(sc::DropdownOption{"0", "Band"});
    render();
    EXPECT_EQ(footer(), "2 of 5 cues selected / Import 2 cues");
}

// Each case: the source positions picked, then the Outputs and the Control Devices pages.
TEST_F(ImportBody, MapsWhatThePickedCuesUse) {
    struct Case {
        std::vector<int> picked;
        std::string outputs, devices;
    };
    const std::vector<Case> cases = {
        {{}, "Select cues to see the outputs they use.", "The selected cues use no control devices."},
        // Only a go track: nothing to map although a cue is picked.
        {{2}, "Select cues to see the outputs they use.", "The selected cues use no control devices."},
        // Both source outputs named "Main" go to the first open output of that name; one row per
        // output however many cues use it. "Desk" is a control device before it is a MIDI device.
        {{0, 1}, "Main=o-main Main=o-main", "Desk=d-desk"},
        // An unlisted output shows the name a track recorded, else its id; "Synth" is found among
        // the MIDI devices when no control device has the name.
        {{3}, "Fill=__import_new__ ghost-out=__import_new__", "Synth=m-synth"},
        {{4}, "Stage=__import_new__", "ghost-dev=__import_new__"},
    };
    for (const Case& c : cases) {
        mount();
        for (int i : c.picked) pick({i});
        const std::string picked = fmt::format("picked {}", fmt::join(c.picked, ","));
        tab("Outputs");
        EXPECT_EQ(mapping(), c.outputs) << picked;
        tab("Control Devices");
        EXPECT_EQ(mapping(), c.devices) << picked;
    }
}

TEST_F(ImportBody, FooterCountsPickedCuesOfTheSourceOnly) {
    mount();
    EXPECT_EQ(footer(), "0 of 5 cues selected / Import (disabled)");
    pick({1});
    EXPECT_EQ(footer(), "1 of 5 cues selected / Import 1 cue");
    pick({0, 4});
    EXPECT_EQ(footer(), "3 of 5 cues selected / Import 3 cues");
}

TEST_F(ImportBody, AChoiceOutlivesUnpickingItsCue) {
    mount();
    pick({4});
    tab("Outputs");
    const Node& stage = *cells().at(1);
    EXPECT_EQ(choices(open(stage)), "o-main=Main, o-mon=Monitors, o-main-b=Main, __import_new__=Import as new output");
    open(stage).on_select(sc::DropdownOption{"o-mon", "Monitors"});
    render();
    pick({4});
    EXPECT_EQ(mapping(), "Select cues to see the outputs they use.");
    pick({4});
    EXPECT_EQ(mapping(), "Stage=o-mon");
    // A device added to the open show joins the choices; the entry stays.
    tab("Control Devices");
    store().project().update([](eng::project::Project& p) {
        p.control_devices.push_back(named<eng::ControlDevice>("d-new", "Lights"));
    });
    render();
    EXPECT_EQ(choices(open(*cells().at(1))),
              "d-desk=Desk, d-new=Lights, m-desk=Desk, m-synth=Synth, __import_new__=Import as new device");
    EXPECT_EQ(mapping(), "ghost-dev=__import_new__");
}

TEST_F(ImportBody, ImportCopiesThePickedCuesWithTheirMappingsAndCloses) {
    store().project().update([](eng::project::Project& p) {
        p.cues = {cue("x1", 1, {}), cue("x2", 2, {})};
        p.next_cue_number = 2;
    });
    mount();
    pick({4, 0, 1});
    tab("Outputs");
    // The first row is s-main (c1's); s-main2 is c2's.
    open(*cells().at(3)).on_select(sc::DropdownOption{"o-mon", "Monitors"});
    render();
    // The same file read again without c1: the pick of a cue that is gone counts for nothing.
    auto again = source_show();
    again.cues.erase(again.cues.begin());
    hold(std::move(again), "/shows/tour/tour.tvproject");
    render();
    EXPECT_EQ(pick_rows().size(), 4u);
    EXPECT_EQ(footer(), "2 of 4 cues selected / Import 2 cues");
    r->dispatch(import_button().id, "click");
    render();
    EXPECT_EQ(open_cues(), (std::vector<std::string>{"x1 #1 []", "x2 #2 []", "c2 #3 [Monitors,Main]",
                                                     "c5 #4 [Stage]"}));
    EXPECT_NE(store().cues().peek()[2].id, "c2");
    const auto& outputs = store().project().peek().outputs;
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs.back().name, "Stage");
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
    // The body leaves the import to the window's teardown.
    EXPECT_TRUE(imports.peek().imported.has_value());
}

TEST_F(ImportBody, CancelClosesWithoutImporting) {
    mount();
    pick({0, 1});
    r->dispatch(inside(*r, *r->dom().query(".alert-actions"), "button").at(0)->id, "click");
    render();
    EXPECT_TRUE(store().cues().peek().empty());
    EXPECT_EQ(store().project().peek().outputs.size(), 3u);
    EXPECT_EQ(loop.closed, (std::vector<webview_shell::WindowId>{42}));
}

// The whole window on its frame: nothing pending shows only the frame, another file a fresh body,
// and dropping the window empties the import store.
TEST_F(ImportBody, WindowRebuildsItsBodyPerFileAndEmptiesTheImportWhenItGoes) {
    r.emplace(reactive::component(import_cues::import_cues_window,
                                  tolvane::ui::windows::ImportWindowProps{&store(), imports.lens()}),
              [this](reactive::VirtualDom& d) {
                  d.provide_root_context<webview_shell::DesktopHandle>(window);
                  d.provide_root_context(reactive::DocumentHandle(page));
                  d.executor().set_blocking_pool(&h.pool);
              });
    render();
    pick({0});
    EXPECT_EQ(footer(), "1 of 5 cues selected / Import 1 cue");
    hold(source_show(), "/shows/other/other.tvproject");
    render();
    EXPECT_EQ(footer(), "0 of 5 cues selected / Import (disabled)");
    imports.lens().update([](ImportStore& s) { s.imported.reset(); });
    render();
    EXPECT_EQ(r->dom().query(".footer-summary"), nullptr);
    EXPECT_NE(r->dom().query(".import-window"), nullptr);
    hold(source_show(), "/shows/tour/tour.tvproject");
    render();
    r.reset();
    EXPECT_FALSE(imports.peek().imported.has_value());
}

}  // namespace
