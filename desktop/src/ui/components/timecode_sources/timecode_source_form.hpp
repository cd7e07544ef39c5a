#pragma once
// The form of one timecode source beside the list: its name, kind and frame rate; for an output
// the show output that carries it as audio, Art-Net sending and its interface, MIDI timecode, the
// control mode and a test run of its clock; for an input the driver it reads, with its device,
// channel and freewheel time; for both the running position of its clock.
//
// Its handlers are made for the source's id and find the source again when an event arrives (see
// timecode_source_edits). UI thread only.
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/timecode/network_interfaces.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::components::timecode_sources {

struct TimecodeSourceFormProps {
    engine::state::AppStore* store = nullptr;
    std::string source_id;
    reactive::Signal<bool> cue_running;  // a cue runs the source's clock: the Test buttons are off
    reactive::Signal<std::vector<engine::timecode::InterfaceAddress>> interfaces;
    friend bool operator==(const TimecodeSourceFormProps& a, const TimecodeSourceFormProps& b) {
        return a.store == b.store && a.source_id == b.source_id;
    }
};

reactive::Element timecode_source_form(const TimecodeSourceFormProps& props);

}  // namespace tolvane::ui::components::timecode_sources
