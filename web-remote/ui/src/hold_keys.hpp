#pragma once
// The remote's on-screen Shift and Control keys. The sheets show them only under "remote" on coarse
// pointers: a touch screen has no keyboard, so holding Shift selects a range and holding Control
// arms the seek on the rows, through the same key messages a keyboard would send.
#include "reactive/element.hpp"

namespace web_remote::ui {

reactive::VNode hold_keys();

}  // namespace web_remote::ui
