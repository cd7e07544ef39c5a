#pragma once
// The list screen's transport: GO plays the page's selected cue, stop stops it, stop all, reset
// played, the multiplay and select-next toggles shown from the snapshot's settings, and the hold
// keys. Everything goes to the desk as a remote action through RemoteApp::act; nothing changes here
// until the next snapshot shows the effect.
#include "reactive/element.hpp"
#include "web_remote/remote_app.hpp"

namespace web_remote::ui {

struct TransportProps {
    RemoteApp* app = nullptr;
    friend bool operator==(const TransportProps&, const TransportProps&) = default;
};

reactive::Element transport(const TransportProps& props);

}  // namespace web_remote::ui
