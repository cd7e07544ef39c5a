#pragma once
// The footer under a settings page: one "Reset to Defaults" button. A click asks "Reset Settings"
// in the window's alert (replacing whatever alert was up); only the "Reset" answer runs the page's
// reset. Cancel, Escape, a replaced alert or a closed window run nothing.
#include <functional>
#include <string_view>

#include "reactive/element.hpp"

namespace tolvane::ui::components {

struct ResetFooterProps {
    std::string_view hint;      // static text: the button's tooltip
    std::string_view message;   // static text: the question
    std::function<void()> on_reset;
    // The reset is fixed per page: the two texts decide whether the footer renders again.
    friend bool operator==(const ResetFooterProps& a, const ResetFooterProps& b) {
        return a.hint == b.hint && a.message == b.message;
    }
};

// The window must provide its alert store.
reactive::Element reset_footer(const ResetFooterProps& props);

}  // namespace tolvane::ui::components
