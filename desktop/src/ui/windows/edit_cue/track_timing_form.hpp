#pragma once
// The timing controls of the "Track" panel: the trigger list and the delay, the
// sync-to-click grid of an audio track, and the marker row of the marker modes.
// The panel calls `use_timing_handlers` on every render (before anything it
// renders conditionally, as hooks go by call order) and places the three parts
// of `timing_form` in its content column.
//
// The form keeps no state: the handlers find the shown track again by id in the
// window's cue when they run and do nothing when it is gone. The delay input
// and the three lists are keyed by the track's id, so another selected track
// gets fresh controls. UI thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "components/dropdown/dropdown.hpp"
#include "core/duration.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"

namespace tolvane::ui::windows::edit_cue {

struct TimingHandlers {
    std::shared_ptr<std::string> shown_track_id;  // the track the form shows, set by timing_form
    shared_ui::components::DropdownSelectHandler trigger, sync_click, sync_marker, marker;
    reactive::Callback<core::Duration> delay;
    reactive::Callback<double> sync_beats, sync_offset;
    reactive::EventHandler end_toggle;
};

TimingHandlers& use_timing_handlers(engine::state::AppStore& store, const std::string& cue_id);

struct TimingForm {
    reactive::VNode trigger_and_delay;  // the "grid-2" of the trigger list and the delay
    reactive::VNode sync_grid;          // or a placeholder
    reactive::VNode marker_row;         // or a placeholder
};

// The form of `tracks[index]` (which must exist); the other tracks are read for
// the lists of what lies above it.
TimingForm timing_form(std::span<const engine::Track> tracks, std::size_t index, TimingHandlers& handlers);

}  // namespace tolvane::ui::windows::edit_cue
