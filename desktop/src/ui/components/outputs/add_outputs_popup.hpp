#pragma once
// The Outputs page's "Add several outputs" popup: a popup button whose small form creates a block
// of numbered outputs in one step (a name prefix, a count, Mono or Stereo, optionally a driver, a
// device of it and the first device channel), lays them out one after another on that device,
// makes the first one the page's current row, selects them all when there are several, scrolls
// the first into view and closes.
//
// The form's values live as long as the component (the page), so they survive closing, reopening
// and Create. The page owns the current row and the selected ids; the popup only writes them.
// UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "reactive/element.hpp"
#include "reactive/signal.hpp"

namespace tolvane::engine::state {
class AppStore;
}

namespace tolvane::ui::components::outputs {

struct AddOutputsPopupProps {
    engine::state::AppStore* store = nullptr;
    reactive::Signal<std::uint64_t> current_row;
    reactive::Signal<std::vector<std::string>> selected_ids;
    friend bool operator==(const AddOutputsPopupProps&, const AddOutputsPopupProps&) = default;
};

reactive::Element add_outputs_popup(const AddOutputsPopupProps& props);

// The Count field's number as a count of outputs: rounded (halves away from zero), then kept
// within 1..128; not a number gives 1.
std::int32_t output_count_from_input(double value) noexcept;

}  // namespace tolvane::ui::components::outputs
