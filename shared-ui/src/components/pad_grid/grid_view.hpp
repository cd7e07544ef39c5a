#pragma once
// The pad grid's state and the steps that do not depend on the record type: one signal per field
// (a step writes only what it changed, so pads re-render only on real changes), the seek drag's
// press, extent, messages and completion, and the fill mode's measurement. `pad_grid` holds one
// GridSignals per instance and calls these from its handlers and tasks. UI thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/pad_grid/pad_rules.hpp"
#include "events/window_event.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"

namespace shared_ui::components {

// A released seek whose completion has not ended yet: the row's position and the fraction.
struct PendingSeek {
    std::size_t position = 0;
    double fraction = 0;
    friend bool operator==(const PendingSeek&, const PendingSeek&) = default;
};

struct GridSignals {
    reactive::Signal<bool> ctrl_held{false};
    reactive::Signal<std::optional<std::size_t>> seek_index{std::nullopt};
    reactive::Signal<std::optional<std::int64_t>> seek_pointer{std::nullopt};
    reactive::Signal<std::string> seek_row_id{std::string()};
    reactive::Signal<double> seek_fraction{0.0};
    reactive::Signal<double> seek_left{0.0};
    reactive::Signal<double> seek_width{0.0};
    reactive::Signal<std::optional<PendingSeek>> pending_seek{std::nullopt};
    reactive::Signal<std::size_t> measured_columns{std::size_t{0}};
    reactive::Signal<std::uint32_t> resize_tick{0u};

    PadSeekState seek() const;
    void store(const PadSeekState& state) const;
};

// A press on pad `position` (its row's id `row_id`, empty when the position names no row)
// begins a drag.
void grid_seek_started(const GridSignals& grid, std::size_t position, std::string_view row_id, const SeekStart& press);
// A pad's measured extent; kept only while that pad is being dragged.
void grid_seek_area(const GridSignals& grid, std::size_t position, double left, double width);
// A matching release: the row to seek, by id, and the position released at.
struct PadSeekRelease {
    std::string row_id;
    double fraction = 0;
    friend bool operator==(const PadSeekRelease&, const PadSeekRelease&) = default;
};
// One message of the window input bridge; the release to seek when it ended a drag.
std::optional<PadSeekRelease> grid_window_message(const GridSignals& grid, const events::WindowEvent& message);
// Holds the released position on its pad until the owner's seek has happened.
runtime::Task<void> finish_seek(GridSignals grid, PendingSeek released, runtime::Task<void> seek);
// Runs the measurement script of grid `number` and keeps its column count when it moved.
runtime::Task<void> measure_grid(GridSignals grid, std::uint64_t number);
// The grid element was resized.
void grid_resized(const GridSignals& grid);
// A pager button: the shared button with an icon and a hover hint.
reactive::VNode pager_button(const char* icon, const char* hint, bool disabled, reactive::EventHandler onclick);

}  // namespace shared_ui::components
