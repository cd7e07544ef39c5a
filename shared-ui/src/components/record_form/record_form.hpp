#pragma once
// A page of records (outputs, MIDI and control devices, timecode sources): the list under its row
// of commands on the left, and beside it the form of the current record: the record's name in a
// centred field above a scrolling two-column grid of the form's cells, a label and its control a
// row. UI thread only.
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

// The page: `commands` above `list` in the left column, `form` (a placeholder when there is no
// current record) in the right one.
reactive::Element record_list_page(reactive::VNode commands, reactive::VNode list, reactive::VNode form);

}  // namespace shared_ui::components
