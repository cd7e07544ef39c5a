#include "ui/components/outputs/link_name.hpp"

namespace tolvane::ui::components::outputs {

reactive::Element link_name(const LinkNameProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::outputs
