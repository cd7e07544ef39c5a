#pragma once
// The web remote's screens. Each reads the page's shared state from the RemoteApp that the root
// provides (web_remote/remote_app.hpp) and renders nothing without one.
//   remote_root       the whole page: the bars, the screen the mode picker chose, the password
//                     prompt, notices and the connection state
//   list_screen       the cue list with the selected cue's text and the transport
//   pads_screen       the pads of the active group tab, paged 4 x 4, with the pinned strip
//   monitor_screen    the playing cues, the selected cue's text, the timecode sources
//   output_volumes    one slider per output
//   dezuvodo_panel    files and folders sent to the desk
#include "reactive/element.hpp"

namespace web_remote::ui {

reactive::Element remote_root();
reactive::Element list_screen();
reactive::Element pads_screen();
reactive::Element monitor_screen();
reactive::Element output_volumes();
reactive::Element dezuvodo_panel();

}  // namespace web_remote::ui
