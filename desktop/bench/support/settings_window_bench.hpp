#pragma once
// The program of a page benchmark of the Settings window: its root, as its opener builds it, over a
// real store, run as page_bench::run runs a page; and the name field of the form the window shows.
// UI thread only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "ui/windows/settings/settings_window.hpp"

#include "page_bench.hpp"

namespace settings_window_bench {

// While the benchmarks run, the store the window shows.
inline tolvane::engine::state::AppStore* store = nullptr;

// page_bench::run over the Settings window of a store that starts as `show`.
inline int run(int argc, char** argv, const std::string& name, tolvane::engine::state::GlobalStore show,
               const std::string& prepare, const std::string& settled) {
    namespace settings = tolvane::ui::windows::settings;
    tolvane::engine::state::AppStore app_store(std::move(show), tolvane::engine::state::Services{});
    store = &app_store;
    return page_bench::run(
        argc, argv, name,
        [&] { return reactive::component(settings::settings_window, settings::SettingsWindowProps{&app_store, nullptr}); },
        prepare, settled);
}

// The page id of the shown form's name field; 0, with the case stopped, when the window shows none.
inline std::uint32_t name_field(benchmark::State& st) {
    const std::uint32_t id =
        page_bench::find_element(*page_bench::shell->dom(page_bench::window)->root(), "input", "text-center");
    if (id == 0) st.SkipWithError("no name field");
    return id;
}

}  // namespace settings_window_bench
