#pragma once
// The MIDI Devices tab on a TestRenderer over a real application store, inside a host that can
// take the tab away while the window stays (as switching tabs does), with what the Settings
// window puts around it (the window's alert, dropdown signal, row playback and row context),
// registries the test fills, and a page whose evaluations the test feeds (the key bridge).
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/midi_devices/midi_devices_list.hpp"
#include "ui/components/midi_devices/midi_poll.hpp"
#include "ui/components/rows/row_types.hpp"

namespace midi_page_test {

using namespace state_test;
namespace sc = shared_ui::components;
namespace midi = tolvane::ui::components::midi_devices;
using Node = reactive::TestDom::Node;
using form_dom::inside;
using form_dom::text_of;

inline std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}

inline MidiDevice device(std::string id, MidiDeviceKind kind = MidiDeviceKind::Port) {
    MidiDevice d;
    d.id = id;
    d.name = "MIDI " + id;
    d.kind = kind;
    d.port = 5008;
    return d;
}

struct HostProps {
    AppStore* store;
    reactive::Signal<bool> shown;
    friend bool operator==(const HostProps&, const HostProps&) = default;
};

inline reactive::Element host(const HostProps& p) {
    if (!p.shown.read()) return reactive::el("div").cls("other-tab").build();
    return reactive::el("div").child(reactive::component(midi::midi_devices_list, midi::MidiDevicesListProps{p.store})).build();
}

struct MidiPage : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    sc::DropdownSignal dropdown;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::Signal<bool> shown{true};
    // What the engine's registries hold, and how often the tab looked a status up.
    midi::MidiPortLists ports;
    std::map<std::string, midi::MidiStatus, std::less<>> statuses;
    int status_lookups = 0;
    std::optional<reactive::TestRenderer> r;

    AppStore& store() { return *h.store; }
    const std::vector<MidiDevice>& devices() { return store().peek().project.mididevices; }
    void set_devices(std::vector<MidiDevice> list) {
        store().project().update([&](project::Project& p) { p.mididevices = std::move(list); });
        render();
    }
    std::string ids() {
        std::vector<std::string> out;
        for (const auto& d : devices()) out.push_back(d.id);
        return fmt::format("{}", fmt::join(out, " "));
    }

    void mount() {
        midi::MidiRegistries registries{[this] { return ports; },
                                        [this](std::string_view id) -> std::optional<midi::MidiStatus> {
                                            ++status_lookups;
                                            const auto found = statuses.find(id);
                                            if (found == statuses.end()) return std::nullopt;
                                            return found->second;
                                        }};
        r.emplace(reactive::component(host, HostProps{&store(), shown}), [this, registries](reactive::VirtualDom& d) {
            d.provide_root_context(dropdown);
            d.provide_root_context(alerts.lens());
            d.provide_root_context(shared_ui::RowPlaybackHandle{std::make_shared<EngineRowPlayback>(store())});
            d.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{&store()});
            d.provide_root_context(registries);
            d.provide_root_context(reactive::DocumentHandle(page));
        });
        render();
    }
    void render() {
        if (r) r->render();
    }
    // One poll period later.
    void tick() { r->advance(std::chrono::milliseconds(300)); }

    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        render();
    }
    void press(std::string_view code, bool ctrl = false, bool typing = false) {
        key(fmt::format(R"({{"type":"keydown","code":"{}","ctrl":{},"typing":{}}})", code, ctrl, typing));
    }
    void click_row(std::string_view id) {
        r->dispatch(fmt::format("[id=\"{}\"]", id), "click", reactive::MouseData{});
        render();
    }
    void add_device() {
        r->dispatch(r->dom().query("button")->id, "click");
        render();
    }
    // The delete button of the row of `id`.
    void remove_row(std::string_view id) {
        r->dispatch(inside(*r, *r->dom().query(fmt::format("[id=\"{}\"]", id)), "button").back()->id, "click");
        render();
    }
    std::string rows() {
        std::vector<std::string> out;
        for (const Node* n : r->dom().query_all(".cue-row")) out.push_back(attr(*n, "id"));
        return fmt::format("{}", fmt::join(out, " "));
    }
    // The name in the form, or "-" without a form.
    std::string form() {
        const Node* name = r->dom().query("input.text-center");
        return name ? attr(*name, "value") : std::string("-");
    }

    std::vector<const Node*> cells() {
        std::vector<const Node*> out;
        const Node* g = r->dom().query(".form-grid");
        if (!g) return out;
        for (const Node* c : g->children)
            if (c->kind == Node::Kind::element) out.push_back(c);
        return out;
    }
    // The form's row labels, in order: each row is a label and its control, the separator one
    // cell across both columns.
    std::string form_rows() {
        std::vector<std::string> out;
        const auto all = cells();
        for (std::size_t i = 0; i < all.size(); i += 2) {
            if (attr(*all[i], "class").starts_with("cue-row-separator")) --i;
            else if (attr(*all[i], "class") == "label") out.push_back(text_of(*all[i]));
        }
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The first `tag` element of the control after `caption`, the control itself included.
    const Node& control(std::string_view caption, std::string_view tag) {
        const Node& c = cell(caption);
        if (c.tag == tag) return c;
        return *inside(*r, c, tag).at(0);
    }
    const Node& cell(std::string_view caption) {
        const auto all = cells();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (attr(*all[i], "class") == "label" && text_of(*all[i]) == caption) return *all[i + 1];
        throw std::out_of_range(fmt::format("no row {}", caption));
    }
    std::string row(std::string_view caption) { return text_of(cell(caption)); }

    sc::OpenDropdown open(std::string_view caption) {
        return form_dom::open_dropdown(*r, *page, dropdown, cell(caption));
    }
    static std::string choices(const sc::OpenDropdown& open) { return form_dom::dropdown_choices(open); }

    const AlertStore& alert() { return alerts.peek(); }
    void answer_alert(AlertChoice choice) {
        alert_respond(alerts.lens(), choice);
        render();
        render();
    }
    // The ids the tab asked the page to scroll into view, in order ("" for none).
    std::string scrolled() const { return fmt::format("{}", fmt::join(form_dom::scrolled_row_literals(*page), " ")); }
};

}  // namespace midi_page_test
