#pragma once
// One device tab of the Settings window in a test window of its own: the frame (alert, dropdowns,
// keys), the rows' contexts and a tab bar over the page, as the Settings window lays out its tabs;
// the layout the device tab tests read back from the page (the list, the form and its
// label-control pairs, the add button, the rows and their drag handles, the selection, the name);
// and the steps those tests share: the window opened over the desk, the list beside the form, a
// device picked, a real drag then Delete and Enter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "components/tabs/tabs.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "page_waits.hpp"
#include "row_drag.hpp"
#include "window_harness.hpp"

namespace device_tab_window {

struct TabWindowProps {
    tolvane::engine::state::AppStore* store = nullptr;
    std::string title;  // the tab's
    reactive::Element (*page)(tolvane::engine::state::AppStore& store) = nullptr;
    bool operator==(const TabWindowProps&) const = default;
};

inline reactive::Element tab_window(const TabWindowProps& props) {
    namespace state = tolvane::engine::state;
    state::AppStore& store = *props.store;
    reactive::use_hook([&] {
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store)});
        reactive::provide_context(tolvane::ui::components::rows::DeskRowsContext{&store});
        return 0;
    });
    const auto& body = reactive::use_hook([&] {
        shared_ui::components::TabBarProps tabs;
        tabs.titles = {props.title};
        tabs.pages.push_back(reactive::el("div").cls("content-no-scroll").child(props.page(store)).build());
        return reactive::Element(reactive::component(shared_ui::components::tab_bar, std::move(tabs)));
    });
    tolvane::ui::windows::frame::WindowFrameProps framed;
    framed.store = &store;
    framed.body = body;
    return reactive::component(tolvane::ui::windows::frame::window_frame, framed);
}

constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const list = document.querySelector('.cue-list');
const form = document.querySelector('.form-grid');
const add = document.querySelector('.horizontal.start > button');
if (!list || !form || !add) return null;
const cells = [...form.children];
const lines = [];
for (let i = 0; i + 1 < cells.length; i += 2) {
  // A separator spans both columns alone.
  if (cells[i].className.startsWith('cue-row-separator')) { i -= 1; continue; }
  const l = cells[i].getBoundingClientRect(), c = cells[i + 1].getBoundingClientRect();
  lines.push({label: cells[i].textContent, beside: c.left >= l.right - 1 &&
              Math.abs((l.top + l.bottom) / 2 - (c.top + c.bottom) / 2) < c.height / 2 + 1});
}
return {list: rect(list), form: rect(form), add: rect(add),
        rows: [...document.querySelectorAll('.cue-row')].map(rect),
        handles: [...document.querySelectorAll('.cue-row .touch-drag')].map(rect),
        selected: document.querySelector('.cue-row.selected')?.id, lines,
        name: document.querySelector('input.text-center')?.value};
)js";

// The ids of the show's devices, in their order.
using DeviceIds = std::vector<std::string> (*)(tolvane::engine::state::AppStore& store);

// What a device tab test keeps: its window's page and the layout first read from it.
struct Opened {
    webview_shell::DesktopHandle window;
    nlohmann::json layout;
};

// The tab `tab` showing `page` in a window titled "Tolvane - `title`" beside the hidden desk's main
// window, and its layout once `rows` rows are laid out. Without the window or the rows the failure
// is recorded, the shell is asked to shut down and `window` is null.
inline runtime::Task<Opened> open(webview_shell::Shell& shell, tolvane::engine::state::AppStore& store,
                                  std::string title, std::string tab,
                                  reactive::Element (*page)(tolvane::engine::state::AppStore& store),
                                  std::size_t rows) {
    namespace frame = tolvane::ui::windows::frame;
    using nlohmann::json;
    const auto desk = co_await window_harness::desk(shell);
    frame::WindowRequest request;
    request.title = std::move(title);
    request.size = {1024, 640};
    request.min_size = {800, 500};
    request.root = reactive::component(tab_window, TabWindowProps{&store, std::move(tab), page});
    auto opened = co_await desk.windows->open(std::move(request), frame::ReferenceWindow::main);
    EXPECT_TRUE(opened.has_value());
    Opened out;
    if (!opened) {
        window_harness::stop(shell);
        co_return out;
    }
    out.window = shell.context(opened->id);
    out.layout = co_await page_waits::ask_until(out.window, layout_script, [&](const json& v) {
        return v.is_object() && v["rows"].size() == rows && v["rows"][0][3].get<double>() > 0;
    });
    EXPECT_TRUE(out.layout.is_object()) << out.layout.dump();
    if (!out.layout.is_object() || out.layout["rows"].size() != rows) window_harness::stop(shell, out.window);
    co_return out;
}

// The add button over the list, the form beside it, the rows stacked at one pitch.
inline void expect_list_beside_form(const nlohmann::json& g) {
    EXPECT_LT(g["add"][1].get<double>(), g["list"][1].get<double>()) << "the add button over the list";
    EXPECT_GT(g["form"][0].get<double>(), g["list"][0].get<double>() + g["list"][2].get<double>() - 1)
        << "the form beside the list";
    const double pitch = g["rows"][1][1].get<double>() - g["rows"][0][1].get<double>();
    EXPECT_GT(pitch, 20);
    for (std::size_t i = 1; i < g["rows"].size(); ++i)
        EXPECT_NEAR(g["rows"][i][1].get<double>() - g["rows"][i - 1][1].get<double>(), pitch, 0.5) << "row " << i;
}

// The row of device `id` clicked, once the form shows its `name`.
inline runtime::Task<void> pick(webview_shell::DesktopHandle window, std::string id, std::string name) {
    (void)co_await page_waits::ask_json(window, "document.getElementById('" + id + "').click(); return null");
    (void)co_await page_waits::ask_until(window, "return document.querySelector('input.text-center')?.value",
                                         [&](const nlohmann::json& v) { return v == name; });
}

// A real drag of the first row's handle down onto the third row leaves the devices as
// `after_drag`; then Delete on the selected row and Enter in the question leave `after_delete`.
inline runtime::Task<void> drag_then_delete(webview_shell::DesktopHandle window, std::string x_window,
                                            nlohmann::json layout, tolvane::engine::state::AppStore& store,
                                            DeviceIds ids, std::vector<std::string> after_drag,
                                            std::vector<std::string> after_delete) {
    using namespace std::chrono_literals;
    using webview_shell::testing::run_program;
    co_await row_drag::drag_handle(window, x_window, layout, 0, 2);
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return ids(store).at(2) == after_drag.at(2); }, 5s))
        << fmt::format("{}", fmt::join(ids(store), " "));
    EXPECT_EQ(ids(store), after_drag);

    (void)co_await page_waits::ask_json(window, "document.activeElement?.blur(); return null");
    (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key Delete");
    const nlohmann::json asked =
        co_await page_waits::ask_until(window, "return document.querySelector('.alert-button-danger')?.textContent",
                                       [](const nlohmann::json& v) { return v == "Delete"; });
    EXPECT_EQ(asked, "Delete") << "the question shows";
    (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key Return");
    EXPECT_TRUE(co_await webview_shell::testing::wait_until(
        [&] { return ids(store).size() == after_delete.size(); }, 5s));
    EXPECT_EQ(ids(store), after_delete);
}

}  // namespace device_tab_window
