#pragma once
// One track editor of the Edit Cue window's "Track" panel (the click or the go form) rendered on a
// real application store, with what the window puts above it: the desk's store, the dropdown signal
// and a page whose measurements the test answers. The edited track is found by its cue's id at
// every render, as the panel does, so moving the cue in the list keeps the same track. Shared by
// the click and go editor tests.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/menus/scripted_page.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/state/cue_list.hpp"
#include "../edit_cue_track_panel/form_dom.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/track_editor/track_editor_props.hpp"

namespace editor_test {

using namespace state_test;
namespace sc = shared_ui::components;
namespace te = tolvane::ui::components::track_editor;
using Node = reactive::TestDom::Node;
using Editor = reactive::Element (*)(const te::TrackEditorProps&);

using form_dom::audio;
using form_dom::named;
inline Cue cue(std::string id, std::vector<Track> tracks, std::uint32_t number = 0) {
    Cue c = make_cue(std::move(id));
    c.tracks = std::move(tracks);
    c.number = number;
    return c;
}

struct RootProps {
    AppStore* store = nullptr;
    std::string cue_id;
    std::size_t track = 0;
    Editor editor = nullptr;
    friend bool operator==(const RootProps&, const RootProps&) = default;
};

inline reactive::Element editor_root(const RootProps& p) {
    // Any change of the list renders again, as the panel above the editor does.
    const auto at = p.store->cues().with([&](const std::vector<Cue>&) { return cue_index_by_id(*p.store, p.cue_id); });
    if (!at) return reactive::placeholder();
    auto track = p.store->cue(*at).field(&Cue::tracks, cue_tracks_step).at(p.track);
    return reactive::el("div").cls("editor").child(
        reactive::component(p.editor, te::TrackEditorProps{p.cue_id, std::move(track)}));
}

struct EditorHarness {
    Harness h;
    sc::DropdownSignal dropdown;
    std::shared_ptr<menus_test::ScriptedPage> page;
    std::unique_ptr<reactive::TestRenderer> r;
    std::vector<std::string> live_volumes;  // "track id=gain", in call order
    std::string cue_id;
    std::size_t track_index;

    // The show is `cues`; the editor edits track `track` of the cue `edited`.
    EditorHarness(Editor editor, std::vector<Cue> cues, std::string edited, std::size_t track)
        : cue_id(std::move(edited)), track_index(track) {
        h.set_cues(std::move(cues));
        h.store->services().set_live_track_volume = [this](const std::string& id, double gain) {
            live_volumes.push_back(fmt::format("{}={}", id, gain));
        };
        r = form_dom::mount_editor(reactive::component(editor_root, RootProps{h.store.get(), cue_id, track, editor}),
                                   *h.store, dropdown, page);
        r->render();
    }

    AppStore& store() { return *h.store; }
    const Track& track() {
        for (const Cue& c : store().peek().project.cues)
            if (c.id == cue_id) return c.tracks.at(track_index);
        throw std::logic_error("the edited cue is gone");
    }
    void edit(const std::function<void(Track&)>& f) {
        const auto at = cue_index_by_id(store(), cue_id);
        store().cue(*at).field(&Cue::tracks, cue_tracks_step).at(track_index).update(f);
        r->render();
    }
    void edit_project(const std::function<void(project::Project&)>& f) {
        store().project().update(f);
        r->render();
    }

    // The row labels of the form, in order.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        if (const Node* grid = r->dom().query(".grid-track"))
            for (const Node* c : grid->children)
                if (const std::string* cls = c->attribute("class"); cls && *cls == "label") out.push_back(text_of(*c));
        return out;
    }
    // The control cell of the row labelled `label`; throws when the form has no such row.
    const Node& cell(std::string_view label) const { return form_dom::grid_cell(*r, label); }
    // The row's text: its dropdown buttons' and labels' texts, its inputs' values, each disabled
    // input marked "(off)", joined by " | ".
    std::string row(std::string_view label) const {
        std::vector<std::string> parts;
        collect(cell(label), parts);
        return fmt::format("{}", fmt::join(parts, " | "));
    }

    // Opens the `n`th dropdown of the row as the page would (measured, sized) and closes it again.
    sc::OpenDropdown open(std::string_view label, std::size_t n = 0) {
        const auto containers = inside(cell(label), ".dropdown-container");
        if (n >= containers.size()) throw std::out_of_range(fmt::format("no dropdown {} in {}", n, label));
        return form_dom::open_dropdown(*r, *page, dropdown, *containers[n]);
    }
    // "value=label, ..." of the row's `n`th dropdown.
    std::string options(std::string_view label, std::size_t n = 0) {
        return form_dom::dropdown_choices(open(label, n));
    }
    // Reports `value` as chosen in the row's `n`th dropdown (any text, listed or not).
    void choose(std::string_view label, const std::string& value, std::size_t n = 0) {
        open(label, n).on_select(sc::DropdownOption{value, value});
        r->render();
    }
    // Sends `text` to the row's `n`th input as the page does for its kind: a committed number for a
    // stepper, a moved range for a slider, typed text for a time field.
    void type(std::string_view label, const std::string& text, std::size_t n = 0) {
        const auto inputs = inside(cell(label), "input");
        if (n >= inputs.size()) throw std::out_of_range(fmt::format("no input {} in {}", n, label));
        const std::string* cls = inputs[n]->attribute("class");
        reactive::FormData form;
        form.value = text;
        const bool stepper = cls && cls->find("stepper") != std::string::npos;
        r->dispatch(inputs[n]->id, stepper ? "change" : "input", form);
        r->render();
    }
    void click_button(std::string_view label, std::string_view hint) {
        r->dispatch(button(label, hint).id, "click");
        r->render();
    }
    bool button_disabled(std::string_view label, std::string_view hint) const {
        return button(label, hint).attribute("disabled");
    }
    // The row's button whose tooltip is `hint`; throws when the row has none.
    const Node& button(std::string_view label, std::string_view hint) const {
        if (const Node* b = form_dom::titled(inside(cell(label), "button"), hint)) return *b;
        throw std::out_of_range(fmt::format("no button {} in {}", hint, label));
    }

    std::vector<const Node*> inside(const Node& container, std::string_view selector) const {
        return form_dom::inside(*r, container, selector);
    }
    static std::string text_of(const Node& n) { return form_dom::text_of(n); }

private:
    static void collect(const Node& n, std::vector<std::string>& out) {
        if (n.kind != Node::Kind::element) return;
        const std::string* cls = n.attribute("class");
        if (n.tag == "input") {
            const std::string* value = n.attribute("value");
            out.push_back((value ? *value : std::string()) + (n.attribute("disabled") ? "(off)" : ""));
            return;
        }
        if ((cls && cls->find("dropdown-container") != std::string::npos) ||
            (n.tag == "div" && cls && cls->rfind("label", 0) == 0)) {
            out.push_back(text_of(n));
            return;
        }
        for (const Node* c : n.children) collect(*c, out);
    }
};

}  // namespace editor_test
