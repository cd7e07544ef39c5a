// The output form's audio-link Name and Latency rows and its Device Volume row in a real WebKitGTK
// page under a private X display: each row's cells take the form grid's two columns, side by side
// on one line (the Latency row's message on a line of its own under the list, set apart in the
// warning colour), and the rows are photographed in both themes:
// /tmp/output-link-rows-{light,dark}.png (and into $TOLVANE_OUTPUTS_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "components/dropdown/dropdown.hpp"
#include "engine/link/output_state.hpp"
#include "engine/link/peer_registry.hpp"
#include "platform/testing/in_memory_endpoint_volume.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "ui/components/outputs/device_volume_control.hpp"
#include "ui/components/outputs/link_latency.hpp"
#include "ui/components/outputs/link_name.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace output_link_rows_window_test {

namespace {

using namespace window_common;
namespace link = tolvane::engine::link;
namespace sc = shared_ui::components;
namespace outputs = tolvane::ui::components::outputs;
using webview_shell::testing::pointer_to;

constexpr const char* window_title = "Tolvane output link rows";
constexpr const char* peer_id = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

struct PageProps {
    std::shared_ptr<platform::EndpointVolume> endpoints;
    bool operator==(const PageProps&) const = default;
};
// The rows where the output form puts them: in its two-column grid, in a form-wide column.
reactive::Element page(const PageProps& props) {
    (void)sc::provide_dropdown_signal();
    reactive::provide_context(outputs::DeviceVolumeEndpoints{props.endpoints});
    return reactive::el("div")
        .static_attr("style", "display: contents;")
        .child(reactive::component(sc::global_dropdown, sc::GlobalDropdownProps{}))
        .child(component_window::in_main_window(
            reactive::el("div")
                .cls("grid-2-stretch center-2 form-grid")
                .static_attr("style", "width: 560px;")
                .child(reactive::component(outputs::link_name, outputs::LinkNameProps{nullptr, peer_id}))
                .child(reactive::component(outputs::link_latency, outputs::LinkLatencyProps{nullptr, peer_id}))
                .child(reactive::component(outputs::device_volume_control,
                                           outputs::DeviceVolumeProps{"WASAPI", "wasapi:desk"}))
                // A running device's format rows, marked up as the output form writes them.
                .child(reactive::el("div").cls("label").text("Sample Rate"))
                .child(reactive::el("div").cls("label row-height").text("48000 Hz"))
                .child(reactive::el("div").cls("label").text("Bit Depth"))
                .child(reactive::el("div").cls("label row-height").text("24 bit"))
                .build()))
        .build();
}

// The peer: heard from now on, with a session that reported its latency and turned the last
// request down as busy.
struct Peer {
    Peer() {
        auto& registry = link::link_peer_registry();
        {
            std::lock_guard lock(registry.mutex);
            auto& peer = registry.peers[peer_id];
            peer.name = "Saltera Main";
            peer.sample_rate = 48000;
            peer.last_seen = link::Clock::now() + 1h;
        }
        auto state = link::link_output_stats(link::link_device_name(peer_id));
        link::claim_link_output_state(*state, 3, link::RequestClock::now());
        std::lock_guard lock(state->mutex);
        state->report_present = true;
        state->report.request_value = 96;
        state->report.value3 = 1;
        state->report.value4 = 100000;
        state->report.flags = 2;
        link::finish_request(*state, link::outcome_not_applied, 5, 0);
    }
};

// Each grid line: the texts of its two cells (a field's value), and the lines whose cells leave the
// two columns or their shared line.
constexpr const char* rows_script = R"js(
const grid = document.querySelector('.form-grid');
if (!grid) return null;
const g = grid.getBoundingClientRect();
const cells = [...grid.children].flatMap(w => getComputedStyle(w).display === 'contents' ? [...w.children] : [w]);
const lines = [], broken = [];
const text = (e) => e.tagName === 'INPUT' ? e.value : e.textContent.trim();
for (let i = 0; i + 1 < cells.length; i += 2) {
  const l = cells[i].getBoundingClientRect(), c = cells[i + 1].getBoundingClientRect();
  lines.push([text(cells[i]), text(cells[i + 1])]);
  if (Math.abs(l.left - g.left) > 1 || c.left < l.right - 1 || Math.abs(c.right - g.right) > 1 ||
      Math.abs((l.top + l.bottom) / 2 - (c.top + c.bottom) / 2) > c.height / 2) broken.push(i / 2);
  if (i > 0 && cells[i].getBoundingClientRect().top < cells[i - 1].getBoundingClientRect().bottom - 1) broken.push('overlap ' + i / 2);
  // A value text stands on its label's line.
  if (cells[i + 1].classList.contains('row-height')) {
    const line = (e) => { const r = document.createRange(); r.selectNodeContents(e); return r.getBoundingClientRect().top; };
    if (Math.abs(line(cells[i]) - line(cells[i + 1])) > 1) broken.push('level ' + i / 2);
  }
}
const message = cells.find(e => e.classList.contains('warning'));
const slider = grid.querySelector('input[type=range]');
return {lines, broken, warning_colour: message ? getComputedStyle(message).color : null,
        label_colour: getComputedStyle(cells[0]).color, slider: slider ? slider.value : null,
        volume_opacity: getComputedStyle(slider.closest('.horizontal')).opacity};
)js";

// The Latency row's message in another colour than the labels.
runtime::Task<void> refusal_set_apart(webview_shell::DesktopHandle context, std::string theme) {
    const json shown = co_await ask_json(context, rows_script);
    EXPECT_NE(shown["warning_colour"], shown["label_colour"]) << "the refusal is not set apart in " << theme;
}

runtime::Task<void> drive(webview_shell::Shell& shell) {
    auto context = shell.context(1);
    (void)co_await ask_json(context, "document.body.className = 'light'; return null");
    const std::string window = co_await component_window::x_window(window_title);
    if (window.empty()) {
        ADD_FAILURE() << "no window on the display";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    const json rows = co_await ask_until(context, rows_script, [](const json& v) {
        return v.is_object() && v["lines"].size() == 6 && v["slider"] == "0.6";
    });
    if (!rows.is_object()) {
        ADD_FAILURE() << "the rows never showed";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    EXPECT_EQ(rows["lines"], json::parse(R"([["Name","Saltera Main"],["Latency","2 ms"],)"
                                         R"(["","Not changed: Saltera Main is busy: try again"],["Device Volume",""],)"
                                         R"(["Sample Rate","48000 Hz"],["Bit Depth","24 bit"]])"))
        << rows.dump();
    EXPECT_EQ(rows["broken"], json::array()) << rows.dump();
    EXPECT_EQ(rows["volume_opacity"], "1") << "a known level is not dimmed";

    (void)co_await run_program(pointer_to(window, 790, 590));
    ThemePhotos photos{.stem = "output-link-rows-",
                       .keep_variable = "TOLVANE_OUTPUTS_SCREENSHOTS",
                       .check = [context](std::string theme) { return refusal_set_apart(context, theme); }};
    co_await photograph_themes(context, window, std::move(photos));
    webview_shell::testing::shut_down(shell);
}

TEST(OutputLinkRowsWindow, RowsKeepToTheFormGridInBothThemes) {
    watchdog::start(170);

    const Peer peer;
    auto endpoints = std::make_shared<platform::InMemoryEndpointVolume>();
    endpoints->levels["desk"] = 0.6;
    runtime::UiExecutor executor;
    runtime::BlockingPool pool(2);
    executor.set_blocking_pool(&pool);
    component_window::run(executor, reactive::component(page, PageProps{endpoints}),
                          {window_title, "output-link-rows", std::pair{800, 600}},
                          [&](webview_shell::Shell& shell) { return drive(shell); });
}

}  // namespace

}  // namespace output_link_rows_window_test
