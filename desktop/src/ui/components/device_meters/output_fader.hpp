#pragma once
// The volume fader of one output of the show: its name and level in dB over a square-law slider
// (position p is a gain of p², so the middle of the travel is -12 dB and the right end unity), a
// warning icon while the output's device cannot be opened, and the "Output EQ" button.
//
// The fader reads its output through a store lens, so a parent render that only brings new meter
// values skips it. Its handlers hold the output's id, not its position: each event finds the
// output again, and an event for an output that has gone since the render does nothing. Moving the
// slider writes the output's stored volume and then the gain of every track sounding through it.
// UI thread only.
#include <string>
#include <string_view>

#include "engine/output.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::device_meters {

struct OutputFaderProps {
    engine::state::AppStore* store = nullptr;
    reactive::Lens<engine::Output> output;
    friend bool operator==(const OutputFaderProps&, const OutputFaderProps&) = default;
};

reactive::Element output_fader(const OutputFaderProps& props);

// "-12 dB": the gain in whole dB (the web remote's sliders say theirs with the same text).
using shared_ui::utility::fader_db_text;

// The slider moved to `position` (0..1) on the output `output_id`: its stored volume becomes
// position², then the tracks sounding through it (as their output or their backup) take that gain.
// Nothing happens when no output has that id any more. Returns whether an output was found.
bool apply_fader_position(engine::state::AppStore& store, std::string_view output_id, double position);

}  // namespace tolvane::ui::components::device_meters
