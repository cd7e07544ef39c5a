#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element pads_screen() { return reactive::el("div").cls("pads-screen"); }

}  // namespace web_remote::ui
