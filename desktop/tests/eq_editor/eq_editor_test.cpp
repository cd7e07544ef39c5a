// The EQ editor on a TestRenderer over the real application store: the equaliser of output "o1",
// every emitted value written back as the EQ window does. The graph element measures 800 x 300
// at (10, 20); window bridge messages are played through a fed page.
#include "ui/components/eq_editor/eq_editor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/cue_list.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/eq_editor/eq_maths.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace eqe = tolvane::ui::components::eq_editor;
using tolvane::engine::Band;
using tolvane::engine::BandType;
using tolvane::engine::CutKind;
using tolvane::engine::Equalizer;
using tolvane::engine::Output;
using Node = reactive::TestDom::Node;

// Pointer events carry page coordinates, so a test adds these offsets to a position inside the
// graph. As they are unequal and not zero, an editor that forgot to subtract them, or swapped
// them, would give other frequencies and gains.
constexpr double graph_left = 10;
constexpr double graph_top = 20;

Band peak(float freq, float gain) { return {.freq = freq, .gain = gain}; }

// Member order matters: the renderer is declared last and so destroyed first, while the store, the
// page and the list its component refers to still exist.
struct Editor : ::testing::Test {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    // Shared with the mounted component. A test writes it to select a band from outside and peeks
    // at it to see what a press, paste or click selected.
    eqe::Selection selected;
    // One whole equaliser per callback, so the size counts emissions, including those that repeat
    // the previous value.
    std::vector<Equalizer> emitted;
    std::optional<reactive::TestRenderer> r;

    reactive::Lens<std::vector<Output>> outputs() {
        return store.project().field(&tolvane::engine::project::Project::outputs, state::project_outputs_step);
    }
    // Needs an output at index 0, which is why mount writes the output list before it builds the
    // props.
    reactive::Lens<Equalizer> eq_lens() { return outputs().at(0).field(&Output::eq, 9); }
    // Reads the store rather than the last entry of emitted, so expectations also cover the
    // write-back.
    const Equalizer& eq() { return store.peek().project.outputs[0].eq; }

    void mount(Equalizer initial = {}) {
        Output o;
        o.id = "o1";
        o.name = "Output 1";
        o.eq = std::move(initial);
        outputs().write({o});
        // The copy for the record is taken before the value is moved into the store. Writing it
        // back lets the next event start from the changed bands; without it a second drag move
        // would work on the old equaliser.
        eqe::EqEditorProps props{eq_lens(), selected, [this](Equalizer e) {
                                     emitted.push_back(e);
                                     eq_lens().write(std::move(e));
                                 }};
        r.emplace(reactive::component(eqe::eq_editor, props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<reactive::DocumentHandle>(page);
            dom.provide_root_context(eqe::EqEditorStore{&store});
        });
        r->render();
        // The first render has to create the element before it can be given a rectangle. The
        // resize event then makes the editor take its size from it, and the second render draws
        // the curves for 800 x 300.
        r->set_client_rect(".eq-editor", {graph_left, graph_top, 800, 300});
        r->dispatch(".eq-editor", "resize", reactive::ResizeData{});
        r->render();
    }

    // A missing node or attribute reads "(none)", which keeps it apart from an attribute that is
    // present but empty, such as the d of a spectrum path without data.
    std::string attr(const Node* n, std::string_view name) {
        const std::string* v = n ? n->attribute(name) : nullptr;
        return v ? *v : std::string("(none)");
    }
    std::vector<const Node*> handles() { return r->dom().query_all("circle.eq-handle"); }
    std::string handle_classes() {
        std::string out;
        for (const Node* n : handles()) out += "[" + attr(n, "class") + "]";
        return out;
    }
    // The graph is the second svg in document order. The id is looked up on each call, so it is
    // current after a render.
    std::uint32_t drawing() { return r->dom().query_all("svg")[1]->id; }
    // The grab circle of band i (the group's first child).
    std::uint32_t grab(std::size_t i) { return r->dom().query_all("g")[i]->children.front()->id; }

    // Client and page positions are equal, as on a page that is not scrolled. Button 0 is the
    // primary one and 2 the secondary.
    static reactive::MouseData mouse(double page_x, double page_y, std::int64_t button = 0) {
        reactive::MouseData m;
        m.client_x = m.page_x = page_x;
        m.client_y = m.page_y = page_y;
        m.button = button;
        return m;
    }
    void message(const std::string& json) {
        // Only scripts that wait on a promise are listening for window events, so the others get
        // nothing. With no such script the message goes nowhere, and the render still runs.
        for (auto& evaluation : page->evaluations) {
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        }
        r->render();
    }
    // The extra text is pasted in before the closing brace, so it must be empty or start with a
    // comma, as in ,"pointerId":8.
    void move_to(double x, double y, std::string extra = "") {
        message("{\"type\":\"mousemove\",\"pageX\":" + std::to_string(x) + ",\"pageY\":" + std::to_string(y) + extra +
                "}");
    }
    void release() { message(R"({"type":"mouseup","button":0})"); }
    // Mode 0 counts pixels, 1 lines and 2 pages; a negative delta turns the wheel up. Rendering
    // after each turn lets the next one see the changed band.
    void wheel(double delta_y, std::int64_t mode = 0) {
        reactive::WheelData w;
        w.delta_y = delta_y;
        w.delta_mode = mode;
        r->dispatch(".eq-editor", "wheel", w);
        r->render();
    }
    // Collects direct children whose class is exactly one of the two label forms, each followed by
    // a bar, so "Band 2|Hz|" means two labels in that order. A missing strip gives an empty
    // string.
    std::string strip_text() {
        std::string out;
        const Node* strip = r->dom().query(".eq-strip");
        if (!strip) return out;
        for (const Node* n : strip->children) {
            const std::string* c = n->attribute("class");
            if (c && (*c == "label" || *c == "label placeholder") && !n->children.empty()) out += n->children.front()->text + "|";
        }
        return out;
    }
};

TEST_F(Editor, EmptyEqualiserShowsGridFlatCurveAndHelp) {
    mount();
    // Ten frequency lines and five gain lines.
    EXPECT_EQ(r->dom().query_all("line.eq-grid").size(), 15u);
    EXPECT_EQ(r->dom().query_all("line.zero").size(), 1u);
    EXPECT_TRUE(handles().empty());
    const std::string curve = attr(r->dom().query("path.eq-curve"), "d");
    EXPECT_EQ(curve.substr(0, 24), "M0.0 150.0L5.0 150.0L10.");
    EXPECT_EQ(curve.substr(curve.size() - 12), "L800.0 150.0");
    EXPECT_EQ(strip_text(),
              "Click the graph to add a band \xC2\xB7 drag to move \xC2\xB7 wheel = Q / slope \xC2\xB7 double-click = "
              "remove|");
    EXPECT_EQ(attr(r->dom().query("path#eq-rta"), "d"), "");
    EXPECT_EQ(attr(r->dom().query("path#eq-rta-pre"), "d"), "");
}

TEST_F(Editor, ClickAddsBandAtPointerAndDragMovesIt) {
    mount();
    // The middle of a logarithmic axis from 20 to 20000 Hz is 20 * sqrt(1000) = 632.456 Hz, and
    // half the height is 0 dB.
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 400, graph_top + 150));
    r->render();
    ASSERT_EQ(emitted.size(), 1u);
    const Band& added = eq().band.at(0);
    EXPECT_NEAR(added.freq, 632.456, 1e-2);
    EXPECT_FLOAT_EQ(added.gain, 0);
    EXPECT_EQ(added.type, BandType::Peak);
    EXPECT_FLOAT_EQ(added.q, 1);
    EXPECT_EQ(added.slope, 12);
    EXPECT_EQ(added.cut, CutKind::Butterworth);
    EXPECT_EQ(selected.peek(), 0u);
    EXPECT_EQ(handle_classes(), "[eq-handle selected ]");
    EXPECT_NE(attr(r->dom().query(".eq-editor"), "class").find("eq-dragging"), std::string::npos);
    // A new band follows the pointer from the first move: one emission per move.
    move_to(graph_left + 800, graph_top);
    // Past the right and top edges the values stay at 20000 Hz and +18 dB. The move before already
    // gave these, yet this one emits too: one press and two moves make three.
    move_to(graph_left + 900, graph_top - 50);
    EXPECT_EQ(emitted.size(), 3u);
    EXPECT_FLOAT_EQ(eq().band[0].freq, 20000);
    EXPECT_FLOAT_EQ(eq().band[0].gain, 18);
    release();
    move_to(graph_left, graph_top + 300);
    EXPECT_EQ(emitted.size(), 3u);
    EXPECT_EQ(attr(r->dom().query(".eq-editor"), "class"), "eq-editor touch-drag ");
}

TEST_F(Editor, EightBandsAreTheLimitOfClicking) {
    Equalizer seven;
    for (int i = 0; i < 7; ++i) seven.band.push_back(peak(100.0f * (i + 1), 0));
    mount(seven);
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 100, graph_top + 100));
    r->render();
    EXPECT_EQ(eq().band.size(), 8u);
    // Ends the drag that adding the eighth band began, so the next press starts afresh.
    release();
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 200, graph_top + 100));
    r->render();
    EXPECT_EQ(eq().band.size(), 8u);
    // The first press selected the new band; the one refused at the limit clears that selection
    // and emits nothing.
    EXPECT_EQ(selected.peek(), std::nullopt);
    EXPECT_EQ(emitted.size(), 1u);
    // A secondary button adds nothing.
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 200, graph_top + 100, 2));
    EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(Editor, HandlePressSelectsAndMovesOnlyPastThreshold) {
    Equalizer eq0;
    eq0.band = {peak(1000, 0)};
    Band cut;
    cut.type = BandType::LowCut;
    cut.freq = 100;
    cut.gain = 6;  // stored, but a cut's handle sits on 0 dB and a drag keeps it
    eq0.band.push_back(cut);
    mount(eq0);
    const Node* cut_handle = handles()[1];
    // Drawn from its stored 6 dB the handle would sit at 150 - 6/18 * 150 = 100.
    EXPECT_EQ(attr(cut_handle, "cy"), "150");
    r->dispatch(grab(1), "mousedown", mouse(200, 200));
    r->render();
    EXPECT_EQ(selected.peek(), 1u);
    EXPECT_TRUE(emitted.empty());
    // Two pixels on each axis stay within the threshold; the next move, three pixels to the right
    // of the press, passes it.
    move_to(202, 198);
    EXPECT_TRUE(emitted.empty());
    move_to(203, 100);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_FLOAT_EQ(eq().band[1].gain, 6);
    // Page x 203 less the graph's left edge of 10 is 193. The band goes to the pointer itself, not
    // to its old place plus the distance moved.
    EXPECT_NEAR(eq().band[1].freq, eqe::freq_at(193, 800), 1e-3);
    move_to(204, 100);  // the threshold is passed once
    EXPECT_EQ(emitted.size(), 2u);
    EXPECT_EQ(strip_text(), "Band 2|Hz|");
}

TEST_F(Editor, TouchDragFollowsOnlyItsPointer) {
    mount();
    reactive::PointerData down;
    down.pointer_id = 7;
    down.is_primary = true;
    // The pointer id must be known before mousedown starts the drag, because mouse data carries
    // none. From then on moves and cancels with another id are ignored.
    r->dispatch(".eq-editor", "pointerdown", down);
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 400, graph_top + 150));
    r->render();
    move_to(graph_left + 100, graph_top + 150, ",\"pointerId\":8");
    // The single emission is the band added by the press; the move of pointer 8 added none.
    EXPECT_EQ(emitted.size(), 1u);
    move_to(graph_left + 100, graph_top + 150, ",\"pointerId\":7");
    EXPECT_EQ(emitted.size(), 2u);
    message(R"({"type":"pointercancel","pointerId":8})");
    EXPECT_NE(attr(r->dom().query(".eq-editor"), "class").find("eq-dragging"), std::string::npos);
    message(R"({"type":"pointercancel","pointerId":7})");
    EXPECT_EQ(attr(r->dom().query(".eq-editor"), "class"), "eq-editor touch-drag ");
}

TEST_F(Editor, WheelChangesQOrStepsSlopeOfTheSelectedBand) {
    Equalizer eq0;
    eq0.band = {peak(1000, 0)};
    Band cut;
    cut.type = BandType::LowCut;
    eq0.band.push_back(cut);
    eq0.band.push_back(cut);
    mount(eq0);
    wheel(100);  // nothing selected: nothing happens
    EXPECT_TRUE(emitted.empty());
    selected.write(0);
    r->render();
    wheel(1, 2);  // one page down
    EXPECT_NEAR(eq().band[0].q, std::pow(1.02, -25), 1e-6);
    selected.write(1);
    r->render();
    // 40 of the 60 pixels a slope step needs, so nothing is emitted and the count stays at the one
    // Q change.
    wheel(-40);
    EXPECT_EQ(emitted.size(), 1u);
    // Travel collected on one band never steps another.
    selected.write(2);
    r->render();
    // Had the 40 pixels of band 1 carried over, 80 would have stepped this band. Its own 40 and
    // the following 20 make the 60 that lift it from 12 to 18.
    wheel(-40);
    EXPECT_EQ(emitted.size(), 1u);
    wheel(-20);
    EXPECT_EQ(eq().band[2].slope, 18);
    EXPECT_EQ(eq().band[1].slope, 12);
}

TEST_F(Editor, DoubleClickMenuAndStripRemoveBands) {
    Equalizer eq0;
    eq0.band = {peak(100, 0), peak(1000, 0), peak(5000, 3)};
    mount(eq0);
    r->dispatch(grab(1), "dblclick", reactive::MouseData{});
    r->render();
    EXPECT_EQ(eq().band.size(), 2u);
    // The bands close up after a removal: the 5000 Hz band moves from index 2 to 1, which the menu
    // below calls band 2, as labels count from one.
    EXPECT_FLOAT_EQ(eq().band[1].freq, 5000);
    // Right-click on a handle selects it and the menu offers its removal.
    r->dispatch(grab(1), "contextmenu", mouse(300, 40));
    r->render();
    EXPECT_EQ(selected.peek(), 1u);
    std::string labels;
    for (const Node* item : r->dom().query_all(".context-menu-item")) labels += r->dom().outer_html(*item);
    EXPECT_NE(labels.find("Copy EQ"), std::string::npos);
    EXPECT_NE(labels.find("Paste EQ"), std::string::npos);
    EXPECT_NE(labels.find("Remove band 2"), std::string::npos);
}

TEST_F(Editor, CopyPasteAndRemoveAll) {
    Equalizer eq0;
    eq0.enabled = false;
    eq0.band = {peak(100, 4)};
    mount(eq0);
    EXPECT_EQ(attr(r->dom().query("path.eq-curve"), "class"), "eq-curve off");
    state::clipboard_copy(store, state::ClipboardContent(state::ClipboardEq{Equalizer{true, {peak(50, 1), peak(60, 2)}}}));
    selected.write(0);
    r->render();
    r->dispatch(grab(0), "contextmenu", mouse(10, 10));
    r->render();
    // Rendering waits until the loop is done, since a render could replace the nodes whose
    // pointers the list holds.
    for (const Node* item : r->dom().query_all(".context-menu-item")) {
        if (r->dom().outer_html(*item).find("Paste EQ") != std::string::npos) r->dispatch(item->id, "click", reactive::MouseData{});
    }
    r->render();
    // Pasting replaces the whole equaliser, the enabled flag included: it was off before and is on
    // now.
    EXPECT_EQ(eq(), (Equalizer{true, {peak(50, 1), peak(60, 2)}}));
    // The selection is an index, and index 0 now names a different band, so a paste drops it.
    EXPECT_EQ(selected.peek(), std::nullopt);
    // Cues on the clipboard paste nothing here.
    state::clipboard_copy(store, state::ClipboardContent(state::ClipboardCues{}));
    const std::size_t before = emitted.size();
    // (the handlers are reached through the menu; its items are the same for both kinds)
    r->dispatch(".eq-editor", "contextmenu", mouse(10, 10));
    r->render();
    for (const Node* item : r->dom().query_all(".context-menu-item")) {
        if (r->dom().outer_html(*item).find("Paste EQ") != std::string::npos) r->dispatch(item->id, "click", reactive::MouseData{});
    }
    r->render();
    EXPECT_EQ(emitted.size(), before);
}

TEST_F(Editor, StripShowsTheControlsOfTheBandType) {
    Band tilt;
    tilt.type = BandType::Tilt;
    tilt.cut = CutKind::LinkwitzRiley;
    Band cut;
    cut.type = BandType::HighCut;
    cut.cut = CutKind::LinkwitzRiley;
    Equalizer eq0;
    eq0.band = {peak(1000, 0), tilt, cut};
    mount(eq0);
    // Q appears for the peak only, and a cut loses the gain as well.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "Band 1|Hz|dB|Q|"}, {1, "Band 2|Hz|dB|"}, {2, "Band 3|Hz|"}};
    for (auto [index, labels] : cases) {
        selected.write(index);
        r->render();
        EXPECT_EQ(strip_text(), labels) << index;
    }
    // Out of range: the help text and no marked handle.
    selected.write(5);
    r->render();
    EXPECT_EQ(strip_text().substr(0, 9), "Click the");
    // The two spaces surround the place where "selected" would stand.
    EXPECT_EQ(handle_classes(), "[eq-handle  ][eq-handle  ][eq-handle  ]");
}

// Typed values reach the band repaired: a gain beyond +-24 dB, a frequency below 20 Hz, a Q of 0.
TEST_F(Editor, StripSteppersStoreRepairedValues) {
    Equalizer eq0;
    eq0.band = {peak(1000, 0)};
    mount(eq0);
    selected.write(0);
    r->render();
    // Steppers are numbered in strip order: 0 is Hz, 1 is dB and 2 is Q. The input is looked up
    // anew each time because every change is followed by a render.
    const auto type = [&](std::size_t n, const char* text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(r->dom().query_all("input.stepper").at(n)->id, "change", form);
        r->render();
    };
    const std::pair<std::size_t, const char*> typed[] = {{1, "30"}, {0, "5"}, {2, "0"}};
    for (auto [n, text] : typed) type(n, text);
    EXPECT_FLOAT_EQ(eq().band[0].gain, 24);
    EXPECT_FLOAT_EQ(eq().band[0].freq, 20);
    EXPECT_FLOAT_EQ(eq().band[0].q, 0.1f);
    EXPECT_EQ(emitted.size(), 3u);
}

TEST_F(Editor, SelectionAndMenuDoNotRecomputeCurves) {
    Equalizer eq0;
    eq0.band = {peak(1000, 6)};
    mount(eq0);
    // Mounting has already computed curves, so only the difference from this count means anything.
    const auto before = eqe::response_paths_count();
    selected.write(0);
    r->render();
    r->dispatch(".eq-editor", "contextmenu", mouse(10, 10));
    r->render();
    EXPECT_EQ(eqe::response_paths_count(), before);
    selected.write(std::nullopt);
    r->render();
    r->dispatch(drawing(), "mousedown", mouse(graph_left + 10, graph_top + 10));
    r->render();
    // The press changes the bands, the selection and the drag state together, yet the curves are
    // computed just once more.
    EXPECT_EQ(eqe::response_paths_count(), before + 1);
}

}  // namespace
