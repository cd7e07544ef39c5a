#pragma once
// One device tab of the Settings window in a test window of its own: the frame (alert, dropdowns,
// keys), the rows' contexts and a tab bar over the page, as the Settings window lays out its tabs;
// and the layout the device tab tests read back from the page (the list, the form and its
// label-control pairs, the add button, the rows and their drag handles, the selection, the name).
#include <memory>
#include <string>
#include <utility>

#include "components/tabs/tabs.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/frame/window_frame.hpp"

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

}  // namespace device_tab_window
