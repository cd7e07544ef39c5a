#include "ui/components/outputs/link_latency.hpp"

namespace tolvane::ui::components::outputs {

reactive::Element link_latency(const LinkLatencyProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::outputs
