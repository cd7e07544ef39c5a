#pragma once
// The batch form of the Outputs page: shown instead of the form of one output while two or more
// selected outputs exist. One Driver, one Device and one channel placement for all of them,
// Sequential (one after another in list order, each taking its width) or Same (all on one
// channel); "Mixed" where the outputs disagree, and a note on which channels the batch takes.
//
// Every choice writes the outputs at once; the channel order is the form's own and starts at
// Sequential each time the form appears. The handlers act on the outputs the form showed, found
// again by id when the choice arrives: an output deleted or moved meanwhile is never mistaken for
// the one now at its old place. UI thread only.
#include <cstdint>
#include <vector>

#include "reactive/element.hpp"

namespace tolvane::engine::state {
class AppStore;
}

namespace tolvane::ui::components::outputs {

struct OutputsBatchProps {
    engine::state::AppStore* store = nullptr;
    std::vector<std::uint64_t> positions;  // the selected outputs in the project's list, in selection order
    friend bool operator==(const OutputsBatchProps&, const OutputsBatchProps&) = default;
};

reactive::Element outputs_batch(const OutputsBatchProps& props);

}  // namespace tolvane::ui::components::outputs
