#pragma once
// The main window's cue list as the benches mount it: the contexts the main window's root
// provides (the desk's rows context, its row playback, a tooltip store), then the shared list over
// the project's cues with the given rows type (the desk's CueRows, or a type derived from it that
// counts renders).
#include <memory>

#include "components/cue_list/cue_list.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"

namespace bench_desk {

struct MainListProps {
    tolvane::engine::state::AppStore* store;
    bool operator==(const MainListProps&) const = default;
};

template <class Rows>
reactive::Element main_list(const MainListProps& props) {
    namespace state = tolvane::engine::state;
    state::AppStore& store = *props.store;
    reactive::use_hook([&] {
        reactive::provide_context(tolvane::ui::components::rows::DeskRowsContext{&store});
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store, false)});
        reactive::provide_context(shared_ui::components::TooltipStore());
        return 0;
    });
    shared_ui::components::CueListProps<Rows> list{
        .items = store.cues(),
        .seekable = true,
        .has_menu = true,
        .list_kind = shared_ui::components::ListKind::Main,
    };
    return reactive::component(shared_ui::components::cue_list<Rows>, std::move(list));
}

}  // namespace bench_desk
