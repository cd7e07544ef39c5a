#pragma once
// The Outputs page's add-several popup or batch form rendered on a real application store, with
// what the page and the window put around it: the page's current row and selected ids, the
// window's dropdown signal and a page whose measurements and scripts the test sees. The device
// table holds a few WASAPI and ASIO devices of known channel counts and two audio-link peers.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"

namespace outputs_test {

using namespace state_test;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;

// An output named `name` (its id "id-" and the name), on `type`/`device` at `offset`.
inline Output output(std::string name, std::string type = {}, std::string device = {},
                     OutputLayout mix = OutputLayout::Stereo, std::int32_t offset = 0) {
    Output o;
    o.id = "id-" + name;
    o.name = std::move(name);
    o.type = std::move(type);
    o.device = std::move(device);
    o.mix = mix;
    o.offset = offset;
    return o;
}
constexpr OutputLayout mono = OutputLayout::Mono;
constexpr OutputLayout stereo = OutputLayout::Stereo;

// "name type device mix@offset" of each output, in list order.
inline std::string describe(const std::vector<Output>& outputs) {
    std::vector<std::string> out;
    for (const Output& o : outputs)
        out.push_back(fmt::format("{} {} {} {}@{}", o.name, o.type.empty() ? "-" : o.type,
                                  o.device.empty() ? "-" : o.device, o.mix == mono ? "M" : "S", o.offset));
    return fmt::format("{}", fmt::join(out, ", "));
}

struct FormsHarness {
    Harness h;
    sc::DropdownSignal dropdown;
    std::shared_ptr<menus_test::ScriptedPage> page;
    reactive::Signal<std::uint64_t> current_row{0};
    reactive::Signal<std::vector<std::string>> selected_ids;
    std::unique_ptr<reactive::TestRenderer> r;
    std::string grid_selector;

    explicit FormsHarness(std::string grid) : grid_selector(std::move(grid)) {
        h.store->field(&GlobalStore::output_devices, StoreField::output_devices)
            .write({{HostKind::Wasapi,
                     {{"wasapi:eight", "Eight", 8}, {"wasapi:one", "One", 1}, {"wasapi:sixteen", "Sixteen", 16}}},
                    {HostKind::Asio, {{"asio:eight", "ASIO Eight", 8}, {"asio:four", "ASIO Four", 4}}}});
        h.store->field(&GlobalStore::link_peers, StoreField::link_peers)
            .write({{"peer-a", "Peer A", 2}, {"peer-b", "Peer B", 8}});
    }

    template <class Props>
    void mount(reactive::Element (*component)(const Props&), Props props) {
        r = std::make_unique<reactive::TestRenderer>(reactive::component(component, std::move(props)),
                                                     [&](reactive::VirtualDom& d) {
                                                         d.provide_root_context(dropdown);
                                                         page = menus_test::ScriptedPage::install(d);
                                                     });
        r->render();
    }

    AppStore& store() { return *h.store; }
    const std::vector<Output>& outputs() { return store().peek().project.outputs; }
    std::string shown_outputs() { return describe(outputs()); }
    void set_outputs(std::vector<Output> list) {
        store().project().update([&](project::Project& p) { p.outputs = std::move(list); });
        render();
    }
    void set_devices(HostKind host, std::vector<DeviceEntry> devices) {
        store().field(&GlobalStore::output_devices, StoreField::output_devices).update([&](DeviceTable& t) {
            t[host] = std::move(devices);
        });
        render();
    }
    void render() {
        if (r) r->render();
    }

    const Node* grid() const { return r->dom().query(grid_selector); }
    // The row labels of the form, in order.
    std::string rows() const {
        std::vector<std::string> out;
        if (const Node* g = grid())
            for (std::size_t i = 0; i + 1 < g->children.size(); i += 2)
                out.push_back(form_dom::text_of(*g->children[i]));
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The control cell of the row labelled `label`; throws when the form has no such row.
    const Node& cell(std::string_view label) const {
        if (const Node* g = grid())
            for (std::size_t i = 0; i + 1 < g->children.size(); i += 2)
                if (form_dom::text_of(*g->children[i]) == label) return *g->children[i + 1];
        throw std::out_of_range(fmt::format("no row {}", label));
    }
    // The text the row shows (a dropdown's button, a label, a button's caption).
    std::string row(std::string_view label) const { return form_dom::text_of(cell(label)); }

    // "value=label, ..." of the row's dropdown, opened as the page opens it.
    std::string options(std::string_view label) {
        std::vector<std::string> out;
        for (const auto& o : open(label).options) out.push_back(o.value == o.label ? o.value : o.value + "=" + o.label);
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The elements of the row's cell matching a tag or ".class": the cell itself first, when it does.
    std::vector<const Node*> in_cell(std::string_view label, std::string_view selector) const {
        const Node& c = cell(label);
        std::vector<const Node*> out;
        if (matches(c, selector)) out.push_back(&c);
        for (const Node* n : form_dom::inside(*r, c, selector)) out.push_back(n);
        return out;
    }
    sc::OpenDropdown open(std::string_view label) {
        const auto containers = in_cell(label, ".dropdown-container");
        if (containers.empty()) throw std::out_of_range(fmt::format("no dropdown in {}", label));
        return form_dom::open_dropdown(*r, *page, dropdown, *containers.front());
    }
    // Reports `value` as chosen in the row's dropdown (any text, listed or not).
    void choose(std::string_view label, const std::string& value) {
        open(label).on_select(sc::DropdownOption{value, value});
        render();
    }
    const Node& button_in(std::string_view label) const {
        const auto buttons = in_cell(label, "button");
        if (buttons.empty()) throw std::out_of_range(fmt::format("no button in {}", label));
        return *buttons.front();
    }
    void click(std::string_view label) {
        r->dispatch(button_in(label).id, "click");
        render();
    }
    static bool matches(const Node& n, std::string_view selector) {
        if (n.kind != Node::Kind::element) return false;
        if (selector.front() != '.') return n.tag == selector;
        const std::string* cls = n.attribute("class");
        if (!cls) return false;
        const std::string padded = " " + *cls + " ";
        return padded.find(" " + std::string(selector.substr(1)) + " ") != std::string::npos;
    }
    // The scripts the page was asked to run that scroll a row into view.
    std::vector<std::string> scrolls() const {
        std::vector<std::string> out;
        for (const auto& run : page->runs)
            if (run->script.find("scrollIntoView") != std::string::npos) out.push_back(run->script);
        return out;
    }
};

}  // namespace outputs_test
