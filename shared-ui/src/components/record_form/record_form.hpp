#pragma once
// The form beside a list of records (an output, a MIDI or control device, a timecode source): the
// record's name in a centred field above a scrolling two-column grid of the form's cells, a label
// and its control a row. UI thread only.
#include <string>
#include <vector>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"

namespace shared_ui::components {

struct RecordFormParts {
    std::string name;
    reactive::Callback<std::string> on_name;
    std::vector<reactive::VNode> cells;
    // On the grid rather than on each field, since the grid holds the fields as its own cells.
    reactive::EventHandler on_focusout{};
};

reactive::Element record_form(RecordFormParts parts);

}  // namespace shared_ui::components
