#include "ui/windows/main/selection_moves.hpp"

#include <algorithm>
#include <limits>

#include "engine/state/selection.hpp"
#include "runtime/time.hpp"

namespace tolvane::ui::windows::main {
namespace {

void move_by(engine::state::AppStore& store, std::int64_t offset) {
    // A list holds far fewer cues than this: the sum is only kept from overflowing.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    engine::state::move_selection(store, static_cast<std::int32_t>(std::clamp(offset, -limit, limit)));
}

}  // namespace

SelectionMoves::SelectionMoves(engine::state::AppStore& store, reactive::Scope& scope) : store_(store), scope_(scope) {}

void SelectionMoves::add(std::int32_t step, runtime::TimePoint now) {
    State& moves = *state_;
    if (moves.waiting) {
        moves.pending += step;
        return;
    }
    if (!moves.last || now - *moves.last >= selection_move_frame) {
        moves.last = now;
        move_by(store_, step);
        return;
    }
    moves.pending = step;
    moves.waiting = true;
    scope_.spawn([](engine::state::AppStore& store, std::shared_ptr<State> state) -> runtime::Task<void> {
        co_await runtime::sleep_until(*state->last + selection_move_frame);
        state->last = store.services().clock->now();
        state->waiting = false;
        const std::int64_t offset = std::exchange(state->pending, 0);
        // Moves that cancel out (as many up as down) leave the selection, and the page, alone.
        if (offset != 0) move_by(store, offset);
    }(store_, state_));
}

}  // namespace tolvane::ui::windows::main
