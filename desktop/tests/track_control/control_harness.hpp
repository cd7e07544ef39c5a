#pragma once
// The control track editor alone on a real application store: one cue holding
// the edited track, the project's control and MIDI devices as each test sets
// them, OSC preset files in a private configuration folder, and the window's
// dropdown signal with a page that measures the lists. `rows()` gives the form
// as one line per row: "Label: control".
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/menus/scripted_page.hpp"
#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/playback/control/vocabulary.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/track_control/control_track.hpp"

namespace control_test {

using namespace state_test;
namespace sc = shared_ui::components;
namespace tc = tolvane::ui::components::track_control;
using Node = reactive::TestDom::Node;

inline ControlDevice osc_device(std::string id, std::string name, ConsoleModel model = ConsoleModel::None,
                                std::string preset_file = {}) {
    return {std::move(id), std::move(name), DeviceOSC{{}, {}, model, std::move(preset_file)}};
}
template <class Kind>
ControlDevice device(std::string id, std::string name) {
    return {std::move(id), std::move(name), Kind{}};
}
inline MidiDevice midi_device(std::string id, std::string name) {
    MidiDevice d;
    d.id = std::move(id);
    d.name = std::move(name);
    return d;
}

// The configuration folder of this test program, with the OSC preset files the
// tests write.
// The folder goes when the program ends.
inline std::filesystem::path presets_folder() {
    struct Root {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("tolvane-control-{}", ::getpid());
        Root() {
            std::filesystem::create_directories(dir);
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        }
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Root root;
    auto folder = root.dir / "welund" / "player" / "config" / "osc presets";
    std::filesystem::create_directories(folder);
    return folder;
}
inline void write_preset(const std::string& file_name, const std::string& text) {
    std::ofstream(presets_folder() / file_name) << text;
}

using form_dom::text_of;

inline reactive::Element form_root(const tolvane::ui::components::track_editor::TrackEditorProps& p) {
    return reactive::el("div").child(reactive::component(tc::control_track, p)).build();
}

struct Form {
    Harness h;
    sc::DropdownSignal dropdown;
    std::shared_ptr<menus_test::ScriptedPage> page;
    std::unique_ptr<reactive::TestRenderer> r;

    explicit Form(Track track, std::vector<ControlDevice> controls = {}, std::vector<MidiDevice> midis = {}) {
        presets_folder();
        track.id = "t1";
        Cue cue = make_cue("cue1");
        cue.tracks.push_back(std::move(track));
        h.set_cues({std::move(cue)});
        (*h).project().update([&](project::Project& p) {
            p.control_devices = std::move(controls);
            p.mididevices = std::move(midis);
        });
        tolvane::ui::components::track_editor::TrackEditorProps props{"cue1", lens()};
        r = form_dom::mount_editor(reactive::component(form_root, props), *h.store, dropdown, page);
        settle();
    }

    reactive::Lens<Track> lens() const { return h.store->cue(0).field(&Cue::tracks, cue_tracks_step).at(0); }
    const Track& track() const { return h.store->peek().project.cues.at(0).tracks.at(0); }
    const ControlTrack& control() const { return *track().control(); }
    // The stored command in the log's structural form: "Osc(Fader { channel: 72,
    // level: \"0\" })".
    std::string command() const { return tolvane::engine::playback::control::structural_text(control().command); }

    // Renders until nothing is left to do: a preset load finishes in a later
    // turn.
    void settle() {
        for (int i = 0; i < 4; ++i) r->render();
    }
    void edit(const std::function<void(ControlTrack&)>& f) {
        lens().update([&](Track& t) { f(*t.control()); });
        settle();
    }
    void set_command(ControlCommand c) {
        edit([&](ControlTrack& t) { t.command = std::move(c); });
    }
    void devices(const std::function<void(project::Project&)>& f) {
        (*h).project().update(f);
        settle();
    }

    // One line per row of the grid: "Label: control". Controls read "[dropdown
    // text]", "#number",
    // "\"text\"" (with "(placeholder)" after an empty one), "<button label>" ("*"
    // when toggled); a warning row reads "! text".
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const Node* grid = r->dom().query(".grid-track");
        if (!grid) return out;
        const auto& cells = grid->children;
        for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
            const Node& second = *cells[i + 1];
            const std::string classes = second.attribute("class") ? *second.attribute("class") : "";
            if (classes.find("warning") != std::string::npos) {
                out.push_back("! " + text_of(second));
                continue;
            }
            out.push_back(text_of(*cells[i]) + ": " + control_text(second));
        }
        return out;
    }
    std::string control_text(const Node& cell) const {
        if (const Node* d = within(cell, ".dropdown-container")) return "[" + text_of(*d) + "]";
        if (const Node* s = within(cell, "input.stepper")) return "#" + value_of(*s);
        if (const Node* b = within(cell, "button")) {
            const std::string* cls = b->attribute("class");
            return "<" + text_of(*b) + (cls && cls->find("toggled") != std::string::npos ? "*" : "") + ">";
        }
        if (const Node* t = within(cell, "input")) {
            std::string v = "\"" + value_of(*t) + "\"";
            const std::string* placeholder = t->attribute("placeholder");
            if (value_of(*t).empty() && placeholder && !placeholder->empty()) v += " (" + *placeholder + ")";
            return v;
        }
        return "?";
    }
    static std::string value_of(const Node& input) {
        for (const char* name : {"value", "initial_value"})
            if (const std::string* v = input.attribute(name)) return *v;
        return "";
    }
    const Node* within(const Node& container, std::string_view selector) const {
        for (const Node* n : r->dom().query_all(selector))
            for (const Node* up = n; up; up = up->parent)
                if (up == &container) return n;
        return nullptr;
    }
    // The row's control cell, by its label.
    const Node& cell(const std::string& label) const { return form_dom::grid_cell(*r, label); }

    // Opens the row's dropdown as the page would (measured, sized) and takes the
    // open list.
    sc::OpenDropdown open(const std::string& label) {
        const Node* container = within(cell(label), ".dropdown-container");
        if (!container) throw std::logic_error("no dropdown in " + label);
        return form_dom::open_dropdown(*r, *page, dropdown, *container);
    }
    // "value=label, ..." of the row's dropdown.
    std::string options(const std::string& label) { return form_dom::dropdown_choices(open(label)); }
    // Reports `value` as chosen in the row's dropdown (any text, as a value the
    // list lacks).
    void choose(const std::string& label, const std::string& value) {
        open(label).on_select(sc::DropdownOption{value, value});
        settle();
    }
    // Types `text` into the row's stepper and commits it.
    void type_number(const std::string& label, const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(within(cell(label), "input.stepper")->id, "change", form);
        settle();
    }
    // Types `text` into the row's text field (the whole text, as an input event
    // reports it).
    void type(const std::string& label, const std::string& text) {
        reactive::FormData form;
        form.value = text;
        r->dispatch(within(cell(label), "input")->id, "input", form);
        settle();
    }
    void click(const std::string& label) {
        r->dispatch(within(cell(label), "button")->id, "click");
        settle();
    }
};

inline Track control_track(std::string device = {}, ControlCommand command = {}) {
    Track t = new_control_track();
    t.control()->device = std::move(device);
    t.control()->command = std::move(command);
    return t;
}

inline ControlCommand osc(ControlAction a) { return ControlCommand{std::move(a)}; }
inline ControlCommand sq(SqCommand c) { return ControlCommand{std::move(c)}; }
inline ControlCommand grandma(GrandMaCommand c) { return ControlCommand{std::move(c)}; }
inline ControlCommand midi(MidiCommand m) { return ControlCommand{std::move(m)}; }

}  // namespace control_test
