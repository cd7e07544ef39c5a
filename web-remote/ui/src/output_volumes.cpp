#include "reactive/component.hpp"
#include "web_remote_ui/screens.hpp"

namespace web_remote::ui {

reactive::Element output_volumes() { return reactive::el("div").cls("output-volumes"); }

}  // namespace web_remote::ui
