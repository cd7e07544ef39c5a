#pragma once
// The autosave of the open show while the desk runs. Every change of the project restarts a
// one-second wait; when a wait runs out with no newer change the store compares the show with its
// saved text and hands a changed text to the autosave writer (schedule_autosave). A stream of
// changes that never pauses for a second (a remote moving an output's volume live) is still
// handed over 5 s after its first unhanded change, so it cannot postpone the autosave for ever.
//
// The main window's root registers the effect once (use_autosave_trigger); the effect and its
// wait tasks share one counter cell. UI thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/state/global_store.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

inline constexpr runtime::Duration autosave_quiet_time = std::chrono::seconds(1);
inline constexpr runtime::Duration autosave_max_wait = std::chrono::seconds(5);

struct AutosaveDebounce {
    std::uint64_t change_count = 0;     // only grows
    std::uint64_t scheduled_count = 0;  // change_count when schedule_autosave last ran
    // The first change not yet handed over; its wait bounds every later one.
    std::optional<runtime::TimePoint> first_pending_change;
};
using AutosaveDebounceCell = std::shared_ptr<AutosaveDebounce>;

// The effect's body: reads the whole project (so every change of it re-runs the effect), counts
// the change and returns the number the wait must find unchanged.
std::uint64_t autosave_trigger(engine::state::AppStore& store, AutosaveDebounce& cell);
// Sleeps until one second after its change, or until the burst's maximum wait, whichever comes
// first; then calls schedule_autosave when no newer change came or the maximum wait is over,
// unless a sibling wait already did for everything counted.
runtime::Task<void> autosave_debounce(engine::state::AppStore& store, AutosaveDebounceCell cell, std::uint64_t count);

// The root's hook: creates the cell once and registers the effect, which spawns each wait as a
// task of the current scope.
void use_autosave_trigger(engine::state::AppStore& store);

}  // namespace tolvane::ui::windows::main
