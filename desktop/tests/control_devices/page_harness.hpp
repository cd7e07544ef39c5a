#pragma once
// The Control Devices page on a TestRenderer over a real application store, with what the Settings
// window puts around it (the window's alert, dropdown signal, row playback and row context) and a
// page whose evaluations the test feeds (the key bridge's messages, the dropdown's window size).
// The presets folder lives under a private XDG_CONFIG_HOME.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../edit_cue_track_panel/form_dom.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/control_devices/control_device_edits.hpp"
#include "ui/components/control_devices/control_devices_list.hpp"
#include "ui/components/rows/row_types.hpp"

namespace control_devices_test {

using namespace state_test;
namespace sc = shared_ui::components;
namespace fs = std::filesystem;
using Node = reactive::TestDom::Node;
using form_dom::inside;
using form_dom::text_of;

inline std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}

inline ControlDevice device(std::string id, ControlDeviceKind kind = DeviceNone{}) {
    return ControlDevice{id, "Dev " + id, std::move(kind)};
}

struct Page : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    sc::DropdownSignal dropdown;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> r;
    fs::path config_root = fs::temp_directory_path() / fmt::format("control-devices-{}", ::getpid());
    fs::path presets = config_root / "welund/player/config/osc presets";

    Page() {
        fs::remove_all(config_root);
        ::setenv("XDG_CONFIG_HOME", config_root.c_str(), 1);
    }
    ~Page() override { fs::remove_all(config_root); }

    void preset_file(const std::string& name) {
        fs::create_directories(presets);
        std::ofstream(presets / name) << "Go = /go\n";
    }

    AppStore& store() { return *h.store; }
    const std::vector<ControlDevice>& devices() { return store().peek().project.control_devices; }
    void set_devices(std::vector<ControlDevice> list) {
        store().project().update([&](project::Project& p) { p.control_devices = std::move(list); });
        render();
    }
    void ops_move(std::size_t from, std::size_t to) {
        tolvane::engine::project_ops::move_control_device(store(), from, to);
        render();
    }
    std::string ids() {
        std::vector<std::string> out;
        for (const auto& d : devices()) out.push_back(d.id);
        return fmt::format("{}", fmt::join(out, " "));
    }

    void mount() {
        r.emplace(
            reactive::component(tolvane::ui::components::control_devices::control_devices_list,
                                tolvane::ui::components::control_devices::ControlDevicesListProps{&store()}),
            [this](reactive::VirtualDom& d) {
                d.provide_root_context(dropdown);
                d.provide_root_context(alerts.lens());
                d.provide_root_context(shared_ui::RowPlaybackHandle{std::make_shared<EngineRowPlayback>(store())});
                d.provide_root_context(tolvane::ui::components::rows::DeskRowsContext{&store()});
                d.provide_root_context(reactive::DocumentHandle(page));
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
    void click_row(std::string_view id) {
        r->dispatch(fmt::format("[id=\"{}\"]", id), "click", reactive::MouseData{});
        render();
    }
    // The delete button of the row of device `id` (its last button).
    void click_delete(std::string_view id) {
        r->dispatch(inside(*r, *r->dom().query(fmt::format("[id=\"{}\"]", id)), "button").back()->id, "click");
        render();
    }
    std::string rows() {
        std::vector<std::string> out;
        for (const Node* n : r->dom().query_all(".cue-row")) out.push_back(attr(*n, "id"));
        return fmt::format("{}", fmt::join(out, " "));
    }
    // The name in the form, "-" when no form is shown.
    std::string form() {
        const Node* name = r->dom().query("input.text-center");
        return name ? attr(*name, "value") : std::string("-");
    }
    void type_in(const Node& input, std::string text) {
        r->dispatch(input.id, "input", reactive::FormData{std::move(text), {}, {}});
        render();
    }

    std::vector<const Node*> cells() {
        std::vector<const Node*> out;
        const Node* g = r->dom().query(".form-grid");
        if (!g) return out;
        for (const Node* c : g->children)
            if (c->kind == Node::Kind::element) out.push_back(c);
        return out;
    }
    std::string form_rows() {
        std::vector<std::string> out;
        for (const Node* c : cells())
            if (attr(*c, "class") == "label") out.push_back(text_of(*c));
        return fmt::format("{}", fmt::join(out, ", "));
    }
    const Node& cell(std::string_view caption) {
        const auto all = cells();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (attr(*all[i], "class") == "label" && text_of(*all[i]) == caption) return *all[i + 1];
        throw std::out_of_range(fmt::format("no row {}", caption));
    }
    const Node& input(std::string_view caption) {
        const Node& c = cell(caption);
        if (c.tag == "input") return c;
        return *inside(*r, c, "input").at(0);
    }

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
    std::string scrolled() const { return fmt::format("{}", fmt::join(form_dom::scrolled_row_literals(*page), " ")); }
};

}  // namespace control_devices_test
