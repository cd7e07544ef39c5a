/*
 * Fills the slots in one left-to-right pass, so an inserted value is not scanned again: a value
 * that itself holds "{1}" comes out unchanged.
 */
#include "utility/script_template.hpp"

namespace shared_ui::utility {

std::string fill_script(std::string_view script, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(script.size() + 64);
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{' && i + 2 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9' &&
            script[i + 2] == '}') {
            const auto slot = static_cast<std::size_t>(script[i + 1] - '0');
            if (slot < values.size()) {
                out += values.begin()[slot];
                // With the loop's own step, this passes all three bytes of "{n}".
                i += 2;
                continue;
            }
        }
        out += script[i];
    }
    return out;
}

}  // namespace shared_ui::utility
