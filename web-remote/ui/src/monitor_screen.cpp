#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element monitor_screen() { return reactive::el("div").cls("monitor-screen"); }

}  // namespace web_remote::ui
