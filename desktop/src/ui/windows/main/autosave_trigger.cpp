/*
 * Delays the autosave until changes pause, by giving each change a wait of its own and letting the
 * waits settle through the shared counters which of them hands the show over.
 */
#include "ui/windows/main/autosave_trigger.hpp"

#include <algorithm>

#include "engine/state/snapshots.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"

namespace tolvane::ui::windows::main {

std::uint64_t autosave_trigger(engine::state::AppStore& store, AutosaveDebounce& cell) {
    // The empty reader is deliberate: the read itself subscribes the effect to the whole project.
    store.project().with([](const engine::project::Project&) {});
    return ++cell.change_count;
}

runtime::Task<void> autosave_debounce(engine::state::AppStore& store, AutosaveDebounceCell cell, std::uint64_t count) {
    const runtime::TimePoint started = runtime::UiExecutor::current().clock().now();
    if (!cell->first_pending_change) cell->first_pending_change = started;
    const runtime::TimePoint give_up_waiting = *cell->first_pending_change + autosave_max_wait;
    // With changes every 0.4 s from time 0, the change at 4.8 s wakes at 5 s, not at 5.8 s.
    co_await runtime::sleep_until(std::min(started + autosave_quiet_time, give_up_waiting));
    // A sibling wait already handed over everything counted so far.
    if (cell->scheduled_count == cell->change_count) co_return;
    const bool quiet = cell->change_count == count;
    // Looked up again after the sleep, since a sibling may have cleared the first pending change
    // meanwhile.
    const bool waited_long_enough =
        cell->first_pending_change && runtime::UiExecutor::current().clock().now() >= *cell->first_pending_change + autosave_max_wait;
    if (!quiet && !waited_long_enough) co_return;
    cell->scheduled_count = cell->change_count;
    cell->first_pending_change.reset();
    engine::state::schedule_autosave(store);
}

void use_autosave_trigger(engine::state::AppStore& store) {
    const auto& cell = reactive::use_hook([] { return std::make_shared<AutosaveDebounce>(); });
    reactive::use_effect([&store, cell] {
        const std::uint64_t count = autosave_trigger(store, *cell);
        reactive::spawn(autosave_debounce(store, cell, count));
    });
}

}  // namespace tolvane::ui::windows::main
