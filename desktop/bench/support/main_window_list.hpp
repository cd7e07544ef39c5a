#pragma once
// The main window's root as far as its cue list needs it in the benches: the contexts the rows
// read (row playback, the desk's rows context, a tooltip store) and the containers that pass the
// window's height on to `main_cue_list`, with handlers that do nothing (the benches click nothing
// in the list).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "ui/components/rows/row_types.hpp"
#include "../../tests/support/idle_cue_list_callbacks.hpp"
#include "ui/windows/main/main_cue_list.hpp"

namespace bench_desk {

struct MainWindowListProps {
    tolvane::engine::state::AppStore* store;
    std::shared_ptr<const tolvane::ui::windows::main::CueListCallbacks> callbacks;
    bool operator==(const MainWindowListProps&) const = default;
};

inline reactive::Element main_window_list(const MainWindowListProps& props) {
    namespace state = tolvane::engine::state;
    namespace main_window = tolvane::ui::windows::main;
    state::AppStore& s = *props.store;
    reactive::use_hook([&] {
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(s, false)});
        reactive::provide_context(tolvane::ui::components::rows::DeskRowsContext{&s});
        reactive::provide_context(shared_ui::components::TooltipStore());
        return 0;
    });
    return reactive::el("div")
        .cls("main-window")
        .child(reactive::el("div")
                   .cls("container")
                   .child(reactive::component(main_window::main_cue_list,
                                              main_window::MainCueListProps{&s, props.callbacks})))
        .build();
}

}  // namespace bench_desk
