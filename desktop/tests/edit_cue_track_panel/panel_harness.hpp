#pragma once
// The left header row (track buttons and zoom group), the "Track" panel and the
// waveform area of the Edit Cue window on a real application store, with the
// window's contexts as its root gives them: the row playback that leaves track
// previews out of `is_active`, the dropdown signal and a page whose script
// replies the test gives.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/menus/scripted_page.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/state/row_playback.hpp"
#include "form_dom.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace panel_test {

using namespace state_test;
namespace ec = tolvane::ui::windows::edit_cue;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;

// Renders of the four parts since the counter was last cleared.
inline int& part_renders() {
    static int count = 0;
    return count;
}
template <reactive::Element (*Part)(const ec::EditCueProps&)>
reactive::Element counted(const ec::EditCueProps& p) {
    ++part_renders();
    return Part(p);
}

inline reactive::Element window(const ec::EditCueProps& p) {
    return reactive::el("div")
        .child(reactive::el("div")
                   .cls("header")
                   .child(reactive::component(counted<ec::track_buttons>, p))
                   .child(reactive::component(counted<ec::zoom_marker_group>, p)))
        .child(reactive::el("div").cls("panel").child(reactive::component(counted<ec::track_panel>, p)))
        .child(reactive::el("div").cls("waveform").child(reactive::component(counted<ec::waveform_area>, p)))
        .build();
}

using form_dom::named;
inline Track audio(std::string id, std::string name, std::vector<std::int32_t> markers = {}, bool analysed = false) {
    Track t = form_dom::audio(std::move(id), std::move(name), std::move(markers));
    if (analysed) t.audio()->peaks = std::make_shared<const WaveformPeaks>();
    return t;
}
inline Track click(std::string id, std::string name) {
    return named(new_click_track("out"), std::move(id), std::move(name));
}
inline Track control(std::string id, std::string name) {
    return named(new_control_track(), std::move(id), std::move(name));
}
inline Track go(std::string id, std::string name) {
    return named(new_go_track("cue1"), std::move(id), std::move(name));
}

struct Panel {
    Harness h;
    ec::EditCueState state;
    reactive::Store<AlertStore> alert;
    ec::EditCueProps props{h.store.get(), "cue1", state, alert.lens()};
    sc::DropdownSignal dropdown;
    std::shared_ptr<menus_test::ScriptedPage> page;
    std::unique_ptr<reactive::TestRenderer> r;

    // A show of cue "a", the edited cue "cue1" with `tracks`, and cue "z".
    explicit Panel(std::vector<Track> tracks, std::uint64_t selected = 0,
                   const std::function<void(reactive::VirtualDom&)>& more_contexts = {}) {
        Cue cue = make_cue("cue1");
        cue.tracks = std::move(tracks);
        h.set_cues({make_cue("a"), std::move(cue), make_cue("z")});
        (*h).project().update([](project::Project& p) { p.settings.defaultoutput = "out-main"; });
        state.selected_track.write(selected);
        r = std::make_unique<reactive::TestRenderer>(reactive::component(window, props), [&](reactive::VirtualDom& d) {
            d.provide_root_context(shared_ui::RowPlaybackHandle(std::make_shared<EngineRowPlayback>(*h.store, true)));
            d.provide_root_context(dropdown);
            page = menus_test::ScriptedPage::install(d);
            if (more_contexts) more_contexts(d);
        });
        r->render();
    }

    AppStore& store() { return *h.store; }
    const Cue& cue() {
        for (const Cue& c : store().peek().project.cues)
            if (c.id == "cue1") return c;
        throw std::logic_error("cue1 is gone");
    }
    const Track& track(std::size_t i) { return cue().tracks.at(i); }
    void select(std::uint64_t i) {
        state.selected_track.write(i);
        r->render();
    }
    void edit_track(std::size_t i, const std::function<void(Track&)>& f) {
        const auto& cues = store().peek().project.cues;
        const auto at = static_cast<std::size_t>(
            std::find_if(cues.begin(), cues.end(), [](const Cue& c) { return c.id == "cue1"; }) - cues.begin());
        store().cue(at).field(&Cue::tracks, 25).at(i).update(f);
        r->render();
    }

    const Node* button(const std::string& hint) const { return form_dom::button(*r, hint); }
    // "plus", "map-pin-plus disabled", "End toggled": the icon's file stem or the
    // label, and the looks that differ; "(none)" when no such button is shown.
    std::string looks(const std::string& hint) const {
        const Node* b = button(hint);
        if (!b) return "(none)";
        std::string out;
        if (const std::string* src = b->children.at(0)->attribute("src")) {
            out = src->substr(src->rfind('/') + 1);
            out = out.substr(0, out.rfind('-'));
        } else {
            out = text_of(*b);
        }
        if (b->attribute("class")->find(" toggled ") != std::string::npos) out += " toggled";
        if (b->attribute("disabled")) out += " disabled";
        return out;
    }
    void click(const std::string& hint) { form_dom::click(*r, hint); }

    // The shown dropdowns' button texts, in page order.
    std::vector<std::string> dropdown_texts() const {
        std::vector<std::string> out;
        for (const Node* d : r->dom().query_all(".dropdown-container")) out.push_back(text_of(*d));
        return out;
    }
    // Opens dropdown `n` as the page would (measured, sized) and answers the open
    // list.
    sc::OpenDropdown open(std::size_t n) {
        auto containers = r->dom().query_all(".dropdown-container");
        if (n >= containers.size()) throw std::out_of_range(fmt::format("no dropdown {}", n));
        return form_dom::open_dropdown(*r, *page, dropdown, *containers[n]);
    }
    // "value=label, ..." of dropdown `n`'s options.
    std::string options(std::size_t n) {
        std::vector<std::string> out;
        for (const auto& o : open(n).options) out.push_back(o.value + "=" + o.label);
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // Reports `value` as chosen in dropdown `n` (any text, as a list value that
    // does not parse).
    void choose(std::size_t n, const std::string& value) {
        open(n).on_select(sc::DropdownOption{value, value});
        r->render();
    }
    // Types `text` into stepper `n` and commits it.
    void type_number(std::size_t n, const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(r->dom().query_all("input.stepper").at(n)->id, "change", form);
        r->render();
    }
    void type_delay(const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(r->dom().query("[placeholder=00:00:00.000]")->id, "input", form);
        r->render();
    }
    void type_name(const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(inside(*r->dom().query(".inset-label"), "input").at(0)->id, "input", form);
        r->render();
    }

    // Writes the live state of a track of cue1 into the playback table.
    void live(const std::string& track_id, const std::function<void(playback::LiveTrack&)>& f) {
        store().field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& l) {
            f(l.live_cues["cue1"].tracks[track_id]);
            l.track_cues[track_id] = "cue1";
        });
        r->render();
    }

    // The elements matching `selector` below `container`, in page order.
    std::vector<const Node*> inside(const Node& container, std::string_view selector) const {
        return form_dom::inside(*r, container, selector);
    }
    static std::string text_of(const Node& n) { return form_dom::text_of(n); }
    // The text of the first element matching `selector`; "(none)" when there is
    // none.
    std::string text(std::string_view selector) const {
        const Node* n = r->dom().query(selector);
        return n ? text_of(*n) : "(none)";
    }
};

}  // namespace panel_test
