#pragma once
// The scroll options as the page's DOM spells them (scrollIntoView's "block" and "inline", the
// "behavior" of both scroll calls), for the hosts that hand element operations to a page.
#include "reactive/mounted_element.hpp"

namespace reactive {

constexpr const char* scroll_align_name(ScrollAlign a) noexcept {
    switch (a) {
        case ScrollAlign::start: return "start";
        case ScrollAlign::center: return "center";
        case ScrollAlign::end: return "end";
        case ScrollAlign::nearest: return "nearest";
    }
    return "start";
}

constexpr const char* scroll_behavior_name(ScrollBehavior b) noexcept {
    return b == ScrollBehavior::smooth ? "smooth" : "instant";
}

}  // namespace reactive
