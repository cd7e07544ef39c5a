#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element remote_root() { return reactive::el("div").cls("remote-root"); }

}  // namespace web_remote::ui
