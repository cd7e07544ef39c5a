/*
 * Mounts the editor, feeds it DOM events and bridge messages, and collects what it sends out.
 * Editor fills the store with its two tracks, and mount then hands the component lenses into that
 * store together with the page, playback and desk contexts. Tests act through press, move_to,
 * release and choose, which render after acting. Results are read from the DOM, from the store
 * through audio(), or from the seeks and live lists that the callbacks fill.
 */
#pragma once
// The waveform editor alone on a TestRenderer over the real application store: one cue "c1" with
// the analysed audio track "a" (a 10 s file: start 2 s, end 8 s, 1 s fades, envelope points at
// 3 s / 0 dB and 5 s / -6 dB, marker 7 at 6 s and the sync marker 7) and the track "b". The
// content element measures 414 x 140 at (10, 20), so the drawing area is 400 px wide from page x
// 17, and at zoom 1 one second is 40 px. Window bridge messages are played through a fed page.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/playback/track_state.hpp"
#include "engine/state/row_playback.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "row_playback/row_playback.hpp"
#include "state/state_harness.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/waveform/waveform_editor.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"

namespace waveform_test {

using namespace state_test;
namespace wf = tolvane::ui::components::waveform;
using Node = reactive::TestDom::Node;
using core::Duration;

// The 414 px element leaves 7 px on each side of the 400 px drawing area, hence 10 + 7. At zoom 1
// and scroll 0 a time t lies at page x 17 + 40 t, so the marker at 6 s is at 257.
inline constexpr double view_left = 17;
inline constexpr double view_top = 20;

// 480000 frames at 48000 Hz make 10 s, and 1000 peaks of 480 frames each cover exactly those
// frames. Change these numbers together, or waveform and file length no longer agree.
inline Track analysed_track(std::string id) {
    Track t = new_audio_track("out");
    t.id = t.name = std::move(id);
    AudioTrack& a = *t.audio();
    SourceInfo info;
    info.samplerate = 48000;
    info.frames = 480000;
    a.sourceinfo = info;
    auto peaks = std::make_shared<WaveformPeaks>();
    peaks->peaks.assign(1000, 0.5f);
    peaks->frames_per_peak = 480;
    peaks->sample_rate = 48000;
    a.peaks = std::move(peaks);
    return t;
}

// Plays 6 s of the file. The fades, envelope points and marker all lie between start and end, each
// at its own time, so their handles do not fall on one another.
inline Track fixture_track() {
    Track t = analysed_track("a");
    AudioTrack& a = *t.audio();
    a.start = Duration::from_secs(2);
    a.end = Duration::from_secs(8);
    a.fadein = Duration::from_secs(1);
    a.fadeout = Duration::from_secs(1);
    a.envelope = {{3.0f, 0.0f}, {5.0f, -6.0f}};
    a.markers = {{7, Duration::from_secs(6)}};
    a.syncmarker = 7;
    return t;
}

struct Editor {
    Harness h;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::Signal<double> zoom{1.0};
    reactive::Signal<double> scroll{0.0};
    std::vector<double> seeks;
    std::vector<std::pair<std::string, std::vector<EnvelopePoint>>> live;
    // Empty until mount, since the component needs the cues in the store. Declared last, so it is
    // destroyed before the signals and the store that it reads.
    std::optional<reactive::TestRenderer> r;

    // The envelope callback and on_seek both keep a pointer to this object, so an Editor must stay
    // where it was built. The given track takes index 0 and "b" index 1.
    explicit Editor(Track track = fixture_track()) {
        Cue cue = make_cue("c1");
        cue.tracks = {std::move(track), analysed_track("b")};
        h.set_cues({cue});
        (*h).services().set_live_track_envelope = [this](const std::string& id, const std::vector<EnvelopePoint>& p) {
            live.emplace_back(id, p);
        };
        mount(0);
    }

    reactive::Lens<Track> track_lens(std::size_t index) {
        return (*h).cue(0).field(&Cue::tracks, tolvane::engine::state::cue_tracks_step).at(index);
    }
    // The audio selector is dereferenced without a test, so the track at this index must be an
    // audio track.
    wf::WaveformEditorProps props(std::size_t index) {
        auto track = track_lens(index);
        return wf::WaveformEditorProps{
            .track = track,
            .audio = *tolvane::engine::state::audio_track_selector(track),
            .cue = (*h).cue(0),
            .on_seek = [this](double f) { seeks.push_back(f); },
            .zoom = zoom,
            .scroll = scroll,
            .height = 140,
            .children = {},
        };
    }
    // Called again with another index, it replaces the renderer; zoom, scroll and the collected
    // seeks and live envelopes carry over.
    void mount(std::size_t index) {
        r.emplace(reactive::component(wf::waveform_editor, props(index)), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<reactive::DocumentHandle>(page);
            dom.provide_root_context<shared_ui::RowPlaybackHandle>(
                std::make_shared<tolvane::engine::state::EngineRowPlayback>(*h));
            dom.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{h.store.get()});
        });
        r->render();
        // The rectangle is set before the mouseenter, so that a handler which measures the element
        // finds this size.
        r->set_client_rect(".waveform-content", {10, 20, 414, 140});
        r->dispatch(".waveform-content", "mouseenter", reactive::MouseData{});
        r->render();
    }

    // Reads the first track whatever index is mounted.
    const AudioTrack& audio() { return *(*h).peek().project.cues[0].tracks[0].audio(); }
    // A missing element and a missing attribute both give "(none)", which keeps them apart from an
    // attribute that is present but empty.
    std::string attr(std::string_view selector, std::string_view name) {
        const Node* n = r->dom().query(selector);
        const std::string* v = n ? n->attribute(name) : nullptr;
        return v ? *v : std::string("(none)");
    }
    std::string root_class() { return attr("#wf-scroll-a", "class"); }

    // Whether an element of `tag` has all the given attribute values.
    bool has(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attrs) {
        for (const Node* n : r->dom().query_all(tag)) {
            // Stays true for an empty list, so without attributes any element of the tag matches.
            bool all = true;
            for (const auto& [k, v] : attrs) {
                const std::string* got = n->attribute(k);
                all = all && got && *got == v;
            }
            if (all) return true;
        }
        return false;
    }
    // The first element of `tag` whose attributes hold all the given values.
    std::uint32_t find(std::string_view tag, std::vector<std::pair<std::string, std::string>> attrs) {
        for (const Node* n : r->dom().query_all(tag)) {
            bool all = true;
            for (const auto& [k, v] : attrs) {
                const std::string* got = n->attribute(k);
                all = all && got && *got == v;
            }
            if (all) return n->id;
        }
        // Marks the test as failed but lets it run on, with 0 in place of a node id.
        ADD_FAILURE() << "no " << tag << " with the attributes asked for";
        return 0;
    }
    // Handles and envelope points are both circles and differ by their fill. Coordinates are
    // compared as text and must be written just as the DOM has them.
    std::uint32_t handle(std::string cx, std::string cy) {
        return find("circle", {{"cx", cx}, {"cy", cy}, {"fill", "var(--background-color-light)"}});
    }
    std::uint32_t point(std::string cx, std::string cy) {
        return find("circle", {{"cx", cx}, {"cy", cy}, {"fill", "var(--selected-color)"}});
    }

    static reactive::MouseData mouse(double client_x, double client_y, reactive::Modifiers mods = {},
                                     std::int64_t button = 0) {
        reactive::MouseData m;
        // Client and page coordinates are set alike, as on a page that is not scrolled.
        m.client_x = m.page_x = client_x;
        m.client_y = m.page_y = client_y;
        m.alt_key = mods.alt;
        m.ctrl_key = mods.ctrl;
        m.meta_key = mods.meta;
        m.shift_key = mods.shift;
        m.button = button;
        return m;
    }
    // Only the button going down; a drag goes on with move_to and ends with release.
    void press(std::uint32_t id, reactive::MouseData m) {
        r->dispatch(id, "mousedown", std::move(m));
        r->render();
    }
    // A window bridge message to the editor's installation.
    void message(const std::string& json) {
        for (auto& evaluation : page->evaluations) {
            // Only scripts that wait on a promise get the message. If there is none, it goes
            // nowhere and no failure is reported.
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        }
        r->render();
    }
    void move_to(double page_x, double page_y) {
        // std::to_string writes six decimals, so 257 is sent as 257.000000, which is still a valid
        // JSON number.
        message("{\"type\":\"mousemove\",\"pageX\":" + std::to_string(page_x) + ",\"pageY\":" + std::to_string(page_y) +
                "}");
    }
    void release() { message(R"({"type":"mouseup","button":0})"); }

    // The labels of the open menu's entries.
    std::vector<std::string> menu() {
        std::vector<std::string> out;
        for (const Node* item : r->dom().query_all(".context-menu-item")) {
            for (const Node* child : item->children) {
                // The label is the text of the first node inside an item's child; children without
                // content are passed over.
                if (!child->children.empty()) out.push_back(child->children.front()->text);
            }
        }
        return out;
    }
    void choose(std::string_view label) {
        for (const Node* item : r->dom().query_all(".context-menu-item")) {
            // Looks only into the first child of the item, and gives null where there is no label
            // to compare.
            const Node* text = item->children.empty() || item->children.front()->children.empty()
                                   ? nullptr
                                   : item->children.front()->children.front();
            if (text && text->text == label) {
                r->dispatch(item->id, "click", reactive::MouseData{});
                r->render();
                // Leaves the loop at once, because the click and the render may have changed the
                // items it runs over.
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << label;
    }
};

}  // namespace waveform_test
