#pragma once
// The audio track's form alone on a TestRenderer over the real application store: cue "c1" with
// the audio track "a" (and whatever the test adds), the window's alert, an EQ opener and a bounce
// job that record what they are asked, the live-volume and analysis services recorded, and a page
// that answers the dropdowns' measurements.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/menus/scripted_page.hpp"
#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/track_audio/audio_track.hpp"

namespace audio_form_test {

using namespace state_test;
namespace ta = tolvane::ui::components::track_audio;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;
using core::Duration;
using tolvane::ui::components::eq_editor::EqTarget;

// An analysed 8 s file at 48 kHz, -20 LUFS, no true peak.
inline Track audio_track(std::string id = "a", bool analysed = true) {
    Track t = new_audio_track("out1");
    t.id = t.name = std::move(id);
    t.audio()->path = "/show/a.wav";
    if (analysed) {
        SourceInfo info;
        info.loudness = -20.0;
        info.samplerate = 48000;
        info.frames = 48000 * 8;
        info.extension = "wav";
        info.codec = "pcm_s16le";
        t.audio()->sourceinfo = info;
    }
    return t;
}

struct AudioForm {
    Harness h;
    reactive::Store<AlertStore> alert;
    sc::DropdownSignal dropdown;
    std::shared_ptr<menus_test::ScriptedPage> page;
    std::vector<EqTarget> eq_opened;
    std::vector<std::pair<std::string, double>> live;
    std::vector<TrackAnalysisStart> analyses;
    // What the form's bounce runs; the default answers "Done" with a file beside the source.
    ta::BounceJob job;
    std::vector<tolvane::engine::bounce::BounceRequest> jobs;
    std::unique_ptr<reactive::TestRenderer> r;

    explicit AudioForm(std::vector<Track> tracks = {audio_track()}, std::size_t shown = 0) {
        Cue cue = make_cue("c1");
        cue.tracks = std::move(tracks);
        h.set_cues({std::move(cue)});
        (*h).project().update([](project::Project& p) {
            p.outputs = {Output{}, Output{}};
            p.outputs[0].id = "out1";
            p.outputs[0].name = "Main";
            p.outputs[1].id = "out2";
            p.outputs[1].name = "Monitor";
        });
        auto& services = (*h).services();
        services.set_live_track_volume = [this](const std::string& id, double v) { live.emplace_back(id, v); };
        services.start_analysis = [this](const TrackAnalysisStart& s) { analyses.push_back(s); };
        mount(shown);
    }

    reactive::Lens<Track> lens(std::size_t i) {
        return (*h).cue(0).field(&Cue::tracks, tolvane::engine::state::cue_tracks_step).at(i);
    }
    void mount(std::size_t i) {
        tolvane::ui::components::track_editor::TrackEditorProps props{"c1", lens(i)};
        r = form_dom::mount_editor(
            reactive::component(ta::audio_track, std::move(props)), *h.store, dropdown, page,
            [this](reactive::VirtualDom& d) {
                d.provide_root_context(alert.lens());
                d.provide_root_context(tolvane::ui::components::eq_editor::EqWindowOpener{
                    [this](EqTarget t) { eq_opened.push_back(std::move(t)); }});
                d.provide_root_context(ta::AudioBounceJob{[this](const tolvane::engine::bounce::BounceRequest& q) {
                    jobs.push_back(q);
                    return job(q);
                }});
            });
        r->executor().set_blocking_pool(&h.pool);
        r->render();
    }

    const Track& track(std::size_t i = 0) { return (*h).peek().project.cues.at(0).tracks.at(i); }
    const AudioTrack& audio(std::size_t i = 0) { return *track(i).audio(); }
    void edit(const std::function<void(AudioTrack&)>& f, std::size_t i = 0) {
        lens(i).update([&](Track& t) { f(*t.audio()); });
        r->render();
    }

    static std::string text_of(const Node& n) { return form_dom::text_of(n); }
    const Node* button(const std::string& hint) const { return form_dom::button(*r, hint); }
    void click(const std::string& hint) { form_dom::click(*r, hint); }
    // The row labels and each row's control kinds, in page order.
    std::vector<const Node*> all(std::string_view selector) const { return r->dom().query_all(selector); }
    std::string value_of(std::string_view selector, std::size_t n) const {
        const std::string* v = all(selector).at(n)->attribute("value");
        return v ? *v : "(none)";
    }
    void type(std::string_view selector, std::size_t n, const std::string& text, const char* event = "input") {
        reactive::FormData form;
        form.value = text;
        r->dispatch(all(selector).at(n)->id, event, form);
        r->render();
    }
    // Stepper n (0 Loudness, 1 Volume) committed with `text`.
    void step(std::size_t n, const std::string& text) { type("input.stepper", n, text, "change"); }
    // Time field n (0 Start, 1 End, 2 Fade In, 3 Fade Out) typed.
    void time(std::size_t n, const std::string& text) { type("[placeholder=00:00:00.000]", n, text); }

    // Opens dropdown n (0 Output, 1 Fade In Curve, 2 Fade Out Curve) as the page would and chooses
    // `value` in it.
    void choose(std::size_t n, const std::string& value) {
        form_dom::open_dropdown(*r, *page, dropdown, *all(".dropdown-container").at(n))
            .on_select(sc::DropdownOption{value, value});
        r->render();
    }

    // Runs the form's tasks (and the pool's jobs) until `done` holds. The pool's jobs are real
    // work on real threads, so the wait gives up only after `max_steps` steps of the test clock
    // and a minute of real time, whichever comes later: a busy machine is slow, not wrong.
    void settle_until(const std::function<bool()>& done, int max_steps = 2000) {
        const auto real_limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int i = 0; !done() && (i < max_steps || std::chrono::steady_clock::now() < real_limit); ++i) {
            r->advance(std::chrono::milliseconds(10));
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        r->render();
        ASSERT_TRUE(done()) << "the form's task did not get there";
    }
};

}  // namespace audio_form_test
