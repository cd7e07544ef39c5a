#include "engine/output.hpp"

#include <utility>

#include "core/record_id.hpp"

namespace tolvane::engine {

Output new_output(std::string name) {
    Output output;
    output.id = core::new_record_id();
    output.name = std::move(name);
    return output;
}

}  // namespace tolvane::engine
