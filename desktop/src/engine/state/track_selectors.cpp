/*
 * Builds the message of the std::logic_error thrown when a selector's kind check fails on reading
 * or writing.
 */
#include "engine/state/track_selectors.hpp"

#include <fmt/core.h>

namespace tolvane::engine::state {

std::string selector_check_text(std::string_view kind, bool write) {
    return fmt::format("Selector that was created to match {} {} after variant changed", kind,
                       write ? "written" : "read");
}

}  // namespace tolvane::engine::state
