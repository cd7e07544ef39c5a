/*
 * Gives the tests a fixture that fills the store with outputs, mounts the outputs list with the
 * contexts it uses, and reads the page back as short strings. Tests put outputs in with
 * set_outputs, then call mount, then act on the page and compare. The strings come either from the
 * store or from the rendered page, so a test can check both sides of a change.
 */
#pragma once
// The Outputs page on the device pages' harness, with an in-memory endpoint volume layer and an
// EQ opener that records its targets.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/in_memory_endpoint_volume.hpp"
#include "support/device_page.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/outputs/device_volume_control.hpp"
#include "ui/components/outputs/outputs_list.hpp"

namespace outputs_page_test {

using namespace device_page_test;
namespace outputs = tolvane::ui::components::outputs;
namespace eq = tolvane::ui::components::eq_editor;

// The id is copied and not moved because the name needs it too: "a" gives "Out a".
inline Output output(std::string id, std::string type = "WASAPI", std::string device = "wasapi:eight") {
    Output o;
    o.id = id;
    o.name = "Out " + id;
    o.type = std::move(type);
    o.device = std::move(device);
    return o;
}

struct OutputsPage : DevicePage {
    std::shared_ptr<platform::InMemoryEndpointVolume> endpoints =
        std::make_shared<platform::InMemoryEndpointVolume>();
    std::vector<eq::EqTarget> eq_opened;

    OutputsPage() {
        // The devices are in the store before any test mounts the page, so the default device of
        // output() is found with its eight channels.
        store().field(&GlobalStore::output_devices, StoreField::output_devices)
            .write({{HostKind::Wasapi, {{"wasapi:eight", "Eight", 8}, {"wasapi:one", "One", 1}}}});
    }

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
        mount_page(reactive::component(outputs::outputs_list, outputs::OutputsListProps{&store()}),
                   [this](reactive::VirtualDom& d) {
                       // The page gets the same endpoint object that the fixture holds.
                       d.provide_root_context(outputs::DeviceVolumeEndpoints{endpoints});
                       d.provide_root_context(
                           eq::EqWindowOpener{[this](eq::EqTarget t) { eq_opened.push_back(t); }});
                   });
    }

    const Node* grid() { return r->dom().query(".form-grid"); }
    // The form's row labels, in order.
    std::string form_rows() {
        // Cells whose class has row-height or fill are left out because they hold values: the link
        // status, for one, is "label row-height" and would otherwise be listed as a row label.
        std::vector<std::string> out;
        for (const Node* c : cells())
            if (attr(*c, "class").starts_with("label") && attr(*c, "class").find("row-height") == std::string::npos &&
                attr(*c, "class").find("fill") == std::string::npos)
                out.push_back(form_dom::text_of(*c));
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The ids the page asked the page script to scroll into view, in order.
    std::string scrolled() const {
        // Each id is a quoted JSON literal in the script, so parsing removes the quotes and any
        // escapes.
        std::vector<std::string> out;
        for (const auto& literal : form_dom::scrolled_row_literals(*page))
            out.push_back(nlohmann::json::parse(literal).get<std::string>());
        return fmt::format("{}", fmt::join(out, " "));
    }
};

}  // namespace outputs_page_test
