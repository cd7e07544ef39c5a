#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element list_screen() { return reactive::el("div").cls("list-screen"); }

}  // namespace web_remote::ui
