#pragma once
// What the form harnesses share (the Edit Cue window's track panel and track editors, the Settings
// window's pages): tracks named for a test, a track editor mounted below the window's contexts, the
// elements below a container, an element's text, a button found by its tooltip, a form row's cell, a
// dropdown opened as the page opens it (measured, sized) and closed again, its choices as text, and
// the rows a page asked to scroll into view.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/menus/scripted_page.hpp"
#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/track_edit.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/rows/row_types.hpp"

namespace form_dom {

using namespace state_test;
using Node = reactive::TestDom::Node;

inline Track named(Track t, std::string id, std::string name) {
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}
// An audio track to the output "out" with a marker at each of `markers` seconds.
inline Track audio(std::string id, std::string name, std::vector<std::int32_t> markers = {}) {
    Track t = named(new_audio_track("out"), std::move(id), std::move(name));
    for (auto m : markers) t.audio()->markers.push_back({m, core::Duration::from_secs(static_cast<std::uint64_t>(m))});
    return t;
}

// A renderer of `root` below what the Edit Cue window gives a track's editor: the desk's rows over
// `store`, the dropdown signal and a page whose scripts the test answers, kept in `page`;
// `more_contexts` adds what else the form asks for. Not rendered yet, so the test can set the
// renderer up first.
inline std::unique_ptr<reactive::TestRenderer> mount_editor(
    reactive::VNode root, AppStore& store, shared_ui::components::DropdownSignal& dropdown,
    std::shared_ptr<menus_test::ScriptedPage>& page,
    const std::function<void(reactive::VirtualDom&)>& more_contexts = {}) {
    return std::make_unique<reactive::TestRenderer>(std::move(root), [&](reactive::VirtualDom& d) {
        d.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{&store});
        d.provide_root_context(dropdown);
        page = menus_test::ScriptedPage::install(d);
        if (more_contexts) more_contexts(d);
    });
}

// The elements matching `selector` below `container`, in page order.
inline std::vector<const Node*> inside(reactive::TestRenderer& r, const Node& container, std::string_view selector) {
    std::vector<const Node*> out;
    for (const Node* n : r.dom().query_all(selector)) {
        for (const Node* up = n->parent; up; up = up->parent)
            if (up == &container) {
                out.push_back(n);
                break;
            }
    }
    return out;
}

inline std::string text_of(const Node& n) {
    if (n.kind == Node::Kind::text) return n.text;
    std::string out;
    for (const Node* c : n.children) out += text_of(*c);
    return out;
}

// The first of `buttons` whose tooltip is `hint`; null when there is none.
inline const Node* titled(const std::vector<const Node*>& buttons, std::string_view hint) {
    for (const Node* b : buttons)
        if (const std::string* title = b->attribute("title"); title && *title == hint) return b;
    return nullptr;
}
// The page's button whose tooltip is `hint`; null when none is shown.
inline const Node* button(reactive::TestRenderer& r, std::string_view hint) {
    return titled(r.dom().query_all("button"), hint);
}
// Clicks the page's button whose tooltip is `hint` and renders; fails the test when none is shown.
inline void click(reactive::TestRenderer& r, const std::string& hint) {
    const Node* b = button(r, hint);
    ASSERT_NE(b, nullptr) << hint;
    r.dispatch(b->id, "click");
    r.render();
}

// The control cell of the form row labelled `label`: the cell after its "label" cell in the
// page's ".grid-track". Throws when the form has no such row.
inline const Node& grid_cell(reactive::TestRenderer& r, std::string_view label) {
    if (const Node* grid = r.dom().query(".grid-track")) {
        const auto& cells = grid->children;
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            const std::string* cls = cells[i]->attribute("class");
            if (cls && *cls == "label" && text_of(*cells[i]) == label) return *cells[i + 1];
        }
    }
    throw std::out_of_range(fmt::format("no row {}", label));
}

// Once the page has answered a dropdown's measuring scripts: the list it opened, closed again;
// throws when it did not open.
inline shared_ui::components::OpenDropdown close_open_list(reactive::TestRenderer& r,
                                                           shared_ui::components::DropdownSignal& dropdown) {
    r.render();
    auto open = dropdown.peek();
    if (!open) throw std::logic_error("the list did not open");
    dropdown.write(std::nullopt);
    r.render();
    return *open;
}

// Opens the dropdown `container` as the page would (measured, sized), answers its open list and
// closes it again; throws when the list did not open.
inline shared_ui::components::OpenDropdown open_dropdown(reactive::TestRenderer& r, menus_test::ScriptedPage& page,
                                                         shared_ui::components::DropdownSignal& dropdown,
                                                         const Node& container) {
    r.page().rects[container.id] = {100, 100, 120, 30};
    const std::size_t runs = page.runs.size();
    r.dispatch(inside(r, container, "button").at(0)->id, "click");
    r.render();
    for (std::size_t i = runs; i < page.runs.size(); ++i)
        if (page.runs[i]->script.find("innerWidth") != std::string::npos) page.answer(i, "[1000, 800]");
    return close_open_list(r, dropdown);
}

// The same on a page that feeds the window's scripts; the dropdown is the one inside `container`
// (or `container` itself).
inline shared_ui::components::OpenDropdown open_dropdown(reactive::TestRenderer& r, shared_ui::testing::FedPage& page,
                                                         shared_ui::components::DropdownSignal& dropdown,
                                                         const Node& container) {
    const auto found = inside(r, container, ".dropdown-container");
    const Node& box = found.empty() ? container : *found.front();
    r.page().rects[box.id] = {100, 100, 120, 30};
    const std::size_t runs = page.evaluations.size();
    r.dispatch(inside(r, box, "button").at(0)->id, "click");
    r.render();
    for (std::size_t i = runs; i < page.evaluations.size(); ++i)
        if (page.evaluations[i].script.find("innerWidth") != std::string::npos)
            (void)page.evaluations[i].to_app.send("[1000, 800]");
    return close_open_list(r, dropdown);
}

// "value=label, ..." of a dropdown's choices ("value" alone where the two are the same).
inline std::string dropdown_choices(const shared_ui::components::OpenDropdown& open) {
    std::vector<std::string> out;
    for (const auto& o : open.options) out.push_back(o.value == o.label ? o.value : o.value + "=" + o.label);
    return fmt::format("{}", fmt::join(out, ", "));
}

// The row ids a page asked to scroll into view, in order, each as the JSON string literal the
// script carries.
inline std::vector<std::string> scrolled_row_literals(const shared_ui::testing::FedPage& page) {
    static constexpr std::string_view opening = "const row = document.getElementById(";
    std::vector<std::string> out;
    for (const auto& e : page.evaluations) {
        const auto at = e.script.find(opening);
        if (at == std::string::npos) continue;
        const auto from = at + opening.size();
        out.push_back(e.script.substr(from, e.script.find("); if", from) - from));
    }
    return out;
}

}  // namespace form_dom
