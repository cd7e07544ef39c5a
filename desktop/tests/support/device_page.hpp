#pragma once
// One device page of the Settings window (Control Devices, MIDI Devices, Timecode) on a
// TestRenderer over a real application store, with what the Settings window puts around it (the
// window's alert, dropdown signal, row playback and row context) and a page whose evaluations
// the test feeds (the key bridge's messages, the dropdown's window size). A page's own harness
// derives from it and mounts its page component.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>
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
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/rows/row_types.hpp"

namespace device_page_test {

using namespace state_test;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;
using form_dom::inside;
using form_dom::text_of;

inline std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}

struct DevicePage : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    sc::DropdownSignal dropdown;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> r;

    AppStore& store() { return *h.store; }

    // The records' ids in order, space-separated.
    template <class Record>
    static std::string ids_of(const std::vector<Record>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.id);
        return fmt::format("{}", fmt::join(out, " "));
    }

    // Mounts `root` with the window's contexts, and whatever more the page needs.
    void mount_page(reactive::VNode root, std::function<void(reactive::VirtualDom&)> more = {}) {
        r.emplace(std::move(root), [this, more](reactive::VirtualDom& d) {
            d.provide_root_context(dropdown);
            d.provide_root_context(alerts.lens());
            d.provide_root_context(shared_ui::RowPlaybackHandle{std::make_shared<EngineRowPlayback>(store())});
            d.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{&store()});
            d.provide_root_context(reactive::DocumentHandle(page));
            // Before the first render starts the page's tasks: jobs such as a listing run there.
            d.executor().set_blocking_pool(&h.pool);
            if (more) more(d);
        });
        render();
    }
    void render() {
        if (r) r->render();
    }

    void key(const std::string& json) {
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        render();
    }
    void press(std::string_view code, bool ctrl = false, bool typing = false) {
        key(fmt::format(R"({{"type":"keydown","code":"{}","ctrl":{},"typing":{}}})", code, ctrl, typing));
    }
    // A click on the row of `id`, with Shift held when `shift`.
    void click_row(std::string_view id, bool shift = false) {
        reactive::MouseData mouse;
        mouse.shift_key = shift;
        r->dispatch(fmt::format("[id=\"{}\"]", id), "click", mouse);
        render();
    }
    // The add button above the list (the page's first button).
    void add_device() {
        r->dispatch(r->dom().query("button")->id, "click");
        render();
    }
    // The delete button of the row of `id` (its last button).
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
    void type_in(const Node& input, std::string text) {
        r->dispatch(input.id, "input", reactive::FormData{std::move(text), {}, {}});
        render();
    }

    // The form grid's cells in order; rows of their own components sit in "display: contents"
    // wrappers, whose cells count as the grid's.
    std::vector<const Node*> cells() {
        std::vector<const Node*> out;
        const Node* g = r->dom().query(".form-grid");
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
    // The form's row labels, in order: each row is a label and its control, a separator one cell
    // across both columns.
    std::string form_rows() {
        std::vector<std::string> out;
        const auto all = cells();
        for (std::size_t i = 0; i < all.size(); i += 2) {
            if (attr(*all[i], "class").starts_with("cue-row-separator")) --i;
            else if (attr(*all[i], "class") == "label") out.push_back(text_of(*all[i]));
        }
        return fmt::format("{}", fmt::join(out, ", "));
    }
    const Node& cell(std::string_view caption) {
        const auto all = cells();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (attr(*all[i], "class").starts_with("label") && text_of(*all[i]) == caption) return *all[i + 1];
        throw std::out_of_range(fmt::format("no row {}", caption));
    }
    // The first `tag` element of the control after `caption`, the control itself included.
    const Node& control(std::string_view caption, std::string_view tag) {
        const Node& c = cell(caption);
        if (c.tag == tag) return c;
        return *inside(*r, c, tag).at(0);
    }
    const Node& input(std::string_view caption) { return control(caption, "input"); }
    std::string row(std::string_view caption) { return text_of(cell(caption)); }

    sc::OpenDropdown open(const Node& container) { return form_dom::open_dropdown(*r, *page, dropdown, container); }
    sc::OpenDropdown open(std::string_view caption) { return open(cell(caption)); }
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
    // The ids the page asked to scroll into view, in order ("" for none).
    std::string scrolled() const { return fmt::format("{}", fmt::join(form_dom::scrolled_row_literals(*page), " ")); }
};

}  // namespace device_page_test
