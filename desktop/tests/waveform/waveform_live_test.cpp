// The waveform editor over the real playback manager and a virtual device: a play draws the
// played part, an envelope drag is heard within the next blocks, a stop takes the played part away.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/playback/live_table.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/row_playback.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/manager_play_rig.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/waveform/waveform_editor.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"

namespace waveform_test {
namespace {

using namespace state_test;
namespace wf = tolvane::ui::components::waveform;

// Joins the rig's store, playback manager and virtual device to a rendered editor. The renderer is
// declared last and so destroyed first, while the page, the two signals and the rig are still
// alive. It stays empty until mount() runs.
struct LiveEditor : ::testing::Test, ManagerPlayRig {
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::Signal<double> zoom{1.0};
    reactive::Signal<double> scroll{0.0};
    std::optional<reactive::TestRenderer> r;

    // Call this after the cues are set: the editor is bound to the first track of cue 0, which
    // must exist and hold audio by then.
    void mount() {
        (*h).services().set_live_track_envelope = [this](const std::string& id, const std::vector<EnvelopePoint>& p) {
            // Passes an edited envelope straight to the live playback under the track's id, so a
            // drag can change the sound without a new play.
            playback::set_live_track_envelope((*h).peek().live_playback, id, p);
        };
        auto track = (*h).cue(0).field(&Cue::tracks, tolvane::engine::state::cue_tracks_step).at(0);
        wf::WaveformEditorProps props{
            .track = track,
            .audio = *tolvane::engine::state::audio_track_selector(track),
            .cue = (*h).cue(0),
            .on_seek = {},
            .zoom = zoom,
            .scroll = scroll,
            .height = 140,
            .children = {},
        };
        // The document, the row playback and the rows context are provided at the root, before the
        // first render.
        r.emplace(reactive::component(wf::waveform_editor, props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<reactive::DocumentHandle>(page);
            dom.provide_root_context<shared_ui::RowPlaybackHandle>(
                std::make_shared<tolvane::engine::state::EngineRowPlayback>(*h));
            dom.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{h.store.get()});
        });
        r->render();
        // The element's size is given by hand: 414 px is a 400 px view with 7 px on either side,
        // and 140 is the height in the props. It has to be in place before the mouseenter below.
        r->set_client_rect(".waveform-content", {0, 0, 414, 140});
        r->dispatch(".waveform-content", "mouseenter", reactive::MouseData{});
        r->render();
    }
    // A missing element or a missing class attribute reads as an empty string, in which no class
    // name is found.
    std::string root_class() {
        const auto* root = r->dom().query("#wf-scroll-t");
        return root && root->attribute("class") ? *root->attribute("class") : "";
    }
    void message(const std::string& json) {
        for (auto& evaluation : page->evaluations) {
            // Plays the page's side of a drag: the JSON goes to each evaluated script that waits
            // on a promise, and the render after the loop brings its effect into the DOM.
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        }
        r->render();
    }
};

TEST_F(LiveEditor, AnEnvelopeDragIsHeardAtOnceAndThePlayedPartFollowsPlayAndStop) {
    Track t = constant_track("t", 4.0, 0.5);
    // Both points at 0 dB leave the constant 0.5 as it is, so the level heard before the drag is
    // 0.5.
    t.audio()->envelope = {{0.0f, 0.0f}, {4.0f, 0.0f}};
    t.audio()->peaks = std::make_shared<const WaveformPeaks>(WaveformPeaks{std::vector<float>(188, 1.0f), 1024, 1.0f, 48000});
    Cue cue = make_cue("c1");
    cue.tracks = {t};
    h.set_cues({cue});
    mount();
    EXPECT_EQ(root_class().find("playing"), std::string::npos);

    ASSERT_TRUE(check_cue_playable(*h, 0, false));
    drive(start_cue_play(*h, 0, {}));
    r->render();
    EXPECT_NE(root_class().find("playing"), std::string::npos) << "the play reaches the editor";
    device.render(4800);
    const auto first = device.first_sound();
    ASSERT_TRUE(first);
    EXPECT_NEAR(device.heard.back(), 0.5f, 0.01f);

    // The line between the two points, dragged to the bottom of the scale: -30 dB.
    const reactive::TestDom::Node* line = nullptr;
    for (const auto* n : r->dom().query_all("line")) {
        const std::string* x1 = n->attribute("x1");
        const std::string* width = n->attribute("stroke-width");
        if (x1 && *x1 == "0" && width && *width == "10") line = n;
    }
    ASSERT_NE(line, nullptr);
    reactive::MouseData press;
    // Pressed halfway down the 140 px; the move to 200 ends below the drawing, and the level stops
    // at -30 dB.
    press.page_y = 70;
    r->dispatch(line->id, "mousedown", press);
    r->render();
    message(R"({"type":"mousemove","pageX":200,"pageY":200})");
    ASSERT_EQ((*h).peek().project.cues[0].tracks[0].audio()->envelope[0].db, -30.0f);
    device.render(2048);
    // -30 dB is a factor of 10^-1.5, about 0.0316, so 0.5 falls to about 0.0158.
    EXPECT_NEAR(device.heard.back(), 0.5f * std::pow(10.0f, -30.0f / 20), 0.002f) << "heard within the next blocks";
    message(R"({"type":"mouseup","button":0})");

    runtime::testing::advance(h.executor, h.clock, std::chrono::milliseconds(600));
    drive(stop_cue_play(*h, 0, core::Duration::from_millis(10), FadeCurve::Linear));
    r->render();
    EXPECT_EQ(root_class().find("playing"), std::string::npos) << "the stop takes the played part away";
}

}  // namespace
}  // namespace waveform_test
