#pragma once
// Selection moves from consoles and controllers (OSC /next and /previous, MMC next and previous),
// summed to at most one a frame. The first move of a burst is carried out at once; those that
// arrive within a frame of the last one carried out wait, summed, and are carried out together a
// frame after it. A sender at any rate so moves the selection at most once a frame: the page
// draws no faster, and each move carried out is a render, a diff and a scroll of the list of its
// own, which a flood of thousands a second queued faster than the page could take them. Owned
// by the main window's event loop; UI thread only.
#include <cstdint>
#include <memory>

#include "engine/state/global_store.hpp"
#include "reactive/scope.hpp"
#include "runtime/clock.hpp"

namespace tolvane::ui::windows::main {

// About one frame at 60 Hz.
inline constexpr runtime::Duration selection_move_frame = std::chrono::microseconds(16'667);

class SelectionMoves {
public:
    // The summed moves run as tasks of `scope`; both outlive this object's use.
    SelectionMoves(engine::state::AppStore& store, reactive::Scope& scope);

    // One step down (+1) or up (-1) the list, received at `now` (the loop's clock reading).
    void add(std::int32_t step, runtime::TimePoint now);

private:
    struct State {
        std::int64_t pending = 0;
        bool waiting = false;  // a task carries out `pending` a frame after `last`
        std::optional<runtime::TimePoint> last;
    };
    engine::state::AppStore& store_;
    reactive::Scope& scope_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tolvane::ui::windows::main
