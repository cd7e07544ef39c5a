#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element dezuvodo_panel() { return reactive::el("div").cls("dezuvodo-panel"); }

}  // namespace web_remote::ui
