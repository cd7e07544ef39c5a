/*
 * Mounts one settings page inside a small host component and gives tests a way to drive it by row
 * name. A lookup goes from the name to the label cell in the grid, then to the control cell after
 * it, and from there to its buttons or input. Actions dispatch events to those nodes and then
 * render, so the next lookup sees the result. Checks read the DOM, the store and the list of saved
 * settings; folder requests are recorded until a test answers them.
 */
#pragma once
// A settings page (Remote or General) on the device pages' harness, with what the Settings window
// puts around it besides (the tooltip store, a folder picker that the test answers) inside a host
// that can take the page away while the window stays, as a tab switch does.
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "support/device_page.hpp"
#include "ui/components/general_settings/general_settings_page.hpp"
#include "ui/components/remote_settings/folder_picker.hpp"
#include "ui/components/remote_settings/remote_settings_page.hpp"

namespace settings_pages_test {

using namespace device_page_test;
namespace rs = tolvane::ui::components::remote_settings;
using tolvane::engine::settings::Settings;

// Chooses which page the host builds; mount() takes it.
enum class Page { remote, general };

// The store is held by pointer, so equality compares its address and not the settings in it.
struct HostProps {
    AppStore* store;
    Page page;
    reactive::Signal<bool> shown;
    friend bool operator==(const HostProps&, const HostProps&) = default;
};

inline reactive::Element host(const HostProps& p) {
    if (!p.shown.read()) return reactive::el("div").cls("other-tab").build();
    if (p.page == Page::remote)
        return reactive::Element(reactive::component(rs::remote_settings, rs::RemoteSettingsProps{p.store}));
    return reactive::Element(reactive::component(tolvane::ui::components::general_settings,
                                                 tolvane::ui::components::GeneralSettingsProps{p.store}));
}

struct SettingsPage : DevicePage {
    reactive::Signal<bool> shown{true};
    sc::TooltipStore tooltips{sc::TooltipState{}};
    // One request for a folder: where the picker was asked to start, and the callback that
    // delivers the answer. Calling done with nullopt is a cancel.
    struct PickerCall {
        std::optional<std::filesystem::path> start;
        rs::FolderAnswer done;
    };
    std::vector<PickerCall> picker_calls;

    void mount(Page which) {
        // The tooltip store and the picker are supplied as root contexts through the mount
        // callback. The picker captures this fixture, and its calls pile up in picker_calls in the
        // order they were made.
        mount_page(reactive::component(host, HostProps{&store(), which, shown}), [this](reactive::VirtualDom& d) {
            d.provide_root_context(tooltips);
            d.provide_root_context(rs::FolderPickerContext{
                [this](std::optional<std::filesystem::path> start, rs::FolderAnswer done) {
                    picker_calls.push_back({std::move(start), std::move(done)});
                }});
        });
    }
    const Settings& settings() { return store().peek().settings; }
    // A running total since the fixture was made, so tests compare it before and after an action.
    std::size_t saves() const { return h.saved_settings.size(); }
    // The password held for the remote server, kept apart from settings().remote_password; tests
    // check both.
    std::string live_password() { return store().peek().remote.password->get(); }

    // The grid's direct element children in order, with text nodes left out. Without a grid the
    // list is empty, so row_names() gives an empty string and control_of() throws.
    std::vector<const Node*> grid() {
        std::vector<const Node*> out;
        if (const Node* g = r->dom().query(".settings-grid"))
            for (const Node* c : g->children)
                if (c->kind == Node::Kind::element) out.push_back(c);
        return out;
    }
    // The class must be exactly "label"; a cell without such a child gives an empty string.
    static std::string label_of(const Node& cell) {
        for (const Node* c : cell.children)
            if (c->kind == Node::Kind::element && attr(*c, "class") == "label") return text_of(*c);
        return {};
    }
    // The setting rows' names in order, "|" for a separator.
    std::string row_names() {
        std::vector<std::string> out;
        // Cells of other classes, such as the controls, are skipped.
        for (const Node* c : grid()) {
            if (attr(*c, "class").starts_with("cue-row-separator")) out.push_back("|");
            else if (attr(*c, "class") == "horizontal center-2") out.push_back(label_of(*c));
        }
        return fmt::format("{}", fmt::join(out, ", "));
    }
    const Node& control_of(std::string_view name) {
        const auto all = grid();
        // A row is two neighbouring cells, label then control: with the label at index 3 the
        // control is at 4. The i + 1 bound keeps that step inside the list and also handles an
        // empty grid. The first of two equal names wins.
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (attr(*all[i], "class") == "horizontal center-2" && label_of(*all[i]) == name) return *all[i + 1];
        throw std::out_of_range(fmt::format("no row {}", name));
    }
    std::vector<const Node*> buttons_of(std::string_view name) {
        const Node& c = control_of(name);
        // A control cell may itself be the button, with none nested inside it.
        if (c.tag == "button") return {&c};
        return inside(*r, c, "button");
    }
    // Each button of the row as its label, "*" after a toggled one.
    std::string buttons(std::string_view name) {
        std::vector<std::string> out;
        for (const Node* b : buttons_of(name))
            out.push_back(text_of(*b) + (attr(*b, "class").find("toggled") != std::string::npos ? "*" : ""));
        return fmt::format("{}", fmt::join(out, " "));
    }
    // Buttons count from 0 in the order found; an index past the last one throws from at().
    void click(std::string_view name, std::size_t button = 0) {
        r->dispatch(buttons_of(name).at(button)->id, "click");
        render();
    }
    const Node& field(std::string_view name) { return *inside(*r, control_of(name), "input").at(0); }
    // For rows whose control cell is the input itself, as well as those that wrap it.
    const Node& field_or_self(std::string_view name) {
        const Node& c = control_of(name);
        return c.tag == "input" ? c : field(name);
    }
    // Typing alone leaves the Remote page's ports, password and folder uncommitted; enter() or
    // leave() commits them.
    void type(std::string_view name, std::string text) { type_in(field_or_self(name), std::move(text)); }
    void enter(std::string_view name) {
        reactive::KeyboardData key;
        key.key = "Enter";
        r->dispatch(field_or_self(name).id, "keydown", key);
        render();
    }
    // The focus leaves the row's field (the event bubbles to the row).
    void leave(std::string_view name) {
        r->dispatch(field_or_self(name).id, "focusout");
        render();
    }
    using DevicePage::open;
    // Declaring this overload would hide the base class's open(), so the using line above brings
    // that one back. The qualified call passes it the row's control.
    sc::OpenDropdown open(std::string_view name) { return DevicePage::open(control_of(name)); }
    void choose(std::string_view name, std::string value) {
        // Calls the dropdown's handler directly, so the value need not be among the options. That
        // is how tests send "Sometimes" or "64a".
        open(name).on_select(sc::DropdownOption{value, value});
        render();
    }
    // The dropdown's shown label.
    std::string dropdown_label(std::string_view name) { return text_of(*inside(*r, control_of(name), "button").at(0)); }
};

}  // namespace settings_pages_test
