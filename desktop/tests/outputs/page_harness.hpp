#pragma once
// The Outputs page on a TestRenderer over a real application store, with what the Settings
// window puts around it: the window's alert, dropdown signal, row playback and row context, an
// in-memory endpoint volume layer, an EQ opener that records its targets, and a page whose
// evaluations the test feeds (the key bridge's messages, the dropdown's window size).
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
#include "platform/testing/in_memory_endpoint_volume.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/outputs/device_volume_control.hpp"
#include "ui/components/outputs/outputs_list.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/eq/eq_target.hpp"

namespace outputs_page_test {

using namespace state_test;
namespace sc = shared_ui::components;
namespace outputs = tolvane::ui::components::outputs;
namespace eq = tolvane::ui::windows::eq;
using Node = reactive::TestDom::Node;
using form_dom::inside;
using form_dom::text_of;

inline std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}

inline Output output(std::string id, std::string type = "WASAPI", std::string device = "wasapi:eight") {
    Output o;
    o.id = id;
    o.name = "Out " + id;
    o.type = std::move(type);
    o.device = std::move(device);
    return o;
}

struct Page : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    sc::DropdownSignal dropdown;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::shared_ptr<platform::InMemoryEndpointVolume> endpoints =
        std::make_shared<platform::InMemoryEndpointVolume>();
    std::vector<eq::EqTarget> eq_opened;
    std::optional<reactive::TestRenderer> r;

    Page() {
        store().field(&GlobalStore::output_devices, StoreField::output_devices)
            .write({{HostKind::Wasapi, {{"wasapi:eight", "Eight", 8}, {"wasapi:one", "One", 1}}}});
    }

    AppStore& store() { return *h.store; }
    const std::vector<Output>& outputs() { return store().peek().project.outputs; }
    void set_outputs(std::vector<Output> list) {
        store().project().update([&](project::Project& p) { p.outputs = std::move(list); });
        render();
    }
    // "id" of each output, in list order.
    std::string ids() {
        std::vector<std::string> out;
        for (const auto& o : outputs()) out.push_back(o.id);
        return fmt::format("{}", fmt::join(out, " "));
    }

    void mount() {
        r.emplace(reactive::component(outputs::outputs_list, outputs::OutputsListProps{&store()}),
                  [this](reactive::VirtualDom& d) {
                      d.provide_root_context(dropdown);
                      d.provide_root_context(alerts.lens());
                      d.provide_root_context(
                          shared_ui::RowPlaybackHandle{std::make_shared<EngineRowPlayback>(store())});
                      d.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{&store()});
                      d.provide_root_context(outputs::DeviceVolumeEndpoints{endpoints});
                      d.provide_root_context(eq::EqWindowOpener{[this](eq::EqTarget t) { eq_opened.push_back(t); }});
                      d.provide_root_context(reactive::DocumentHandle(page));
                  });
        render();
    }
    void render() {
        if (r) r->render();
    }

    // Plays one message of the window input bridge into every installation (the page's, the list's).
    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        render();
    }
    void press(std::string_view code, bool ctrl = false, bool typing = false) {
        key(fmt::format(R"({{"type":"keydown","code":"{}","ctrl":{},"typing":{}}})", code, ctrl, typing));
    }
    // A click on the row of output `id`, with Shift held when `shift`.
    void click_row(std::string_view id, bool shift = false) {
        reactive::MouseData mouse;
        mouse.shift_key = shift;
        r->dispatch(fmt::format("[id=\"{}\"]", id), "click", mouse);
        render();
    }

    // The rows' ids in page order.
    std::string rows() {
        std::vector<std::string> out;
        for (const Node* n : r->dom().query_all(".cue-row")) out.push_back(attr(*n, "id"));
        return fmt::format("{}", fmt::join(out, " "));
    }

    const Node* grid() { return r->dom().query(".form-grid"); }
    // The grid's cells in order; rows of their own components sit in "display: contents" wrappers.
    std::vector<const Node*> cells() {
        std::vector<const Node*> out;
        const Node* g = grid();
        if (!g) return out;
        for (const Node* c : g->children) {
            if (c->kind != Node::Kind::element) continue;
            if (attr(*c, "style").find("display: contents") != std::string::npos) {
                for (const Node* inner : c->children)
                    if (inner->kind == Node::Kind::element) out.push_back(inner);
            } else {
                out.push_back(c);
            }
        }
        return out;
    }
    // The form's row labels, in order.
    std::string form_rows() {
        std::vector<std::string> out;
        for (const Node* c : cells())
            if (attr(*c, "class").starts_with("label") && attr(*c, "class").find("row-height") == std::string::npos &&
                attr(*c, "class").find("fill") == std::string::npos)
                out.push_back(text_of(*c));
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The control cell after the label `caption`.
    const Node& cell(std::string_view caption) {
        const auto all = cells();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (attr(*all[i], "class").starts_with("label") && text_of(*all[i]) == caption) return *all[i + 1];
        throw std::out_of_range(fmt::format("no row {}", caption));
    }
    std::string row(std::string_view caption) { return text_of(cell(caption)); }

    // The dropdown inside `container` opened as the page opens it; closed again at once.
    sc::OpenDropdown open(const Node& container) { return form_dom::open_dropdown(*r, *page, dropdown, container); }
    sc::OpenDropdown open(std::string_view caption) { return open(cell(caption)); }
    // "value=label, ..." of a dropdown's choices.
    static std::string choices(const sc::OpenDropdown& open) { return form_dom::dropdown_choices(open); }
    void choose(std::string_view caption, std::string value) {
        open(caption).on_select(sc::DropdownOption{value, value});
        render();
    }

    const AlertStore& alert() { return alerts.peek(); }
    void answer_alert(AlertChoice choice) {
        alert_respond(alerts.lens(), choice);
        render();
        render();
    }
    // The ids the page asked the page script to scroll into view, in order.
    std::string scrolled() const {
        std::vector<std::string> out;
        for (const auto& literal : form_dom::scrolled_row_literals(*page))
            out.push_back(nlohmann::json::parse(literal).get<std::string>());
        return fmt::format("{}", fmt::join(out, " "));
    }
};

}  // namespace outputs_page_test
