#pragma once
// What the web remote's page frame and its screens share: mounting a screen entry point as a
// component of its own, the body class of the theme, and sending a remote action from a handler. UI
// thread only.
#include <string>

#include "reactive/element.hpp"
#include "reactive/scope.hpp"
#include "remote_protocol/remote_messages.hpp"
#include "web_remote/remote_app.hpp"

namespace web_remote::ui {

// A screen entry point (list_screen, pads_screen, ...) as a component's props: each screen gets a
// scope of its own, so its hooks never meet another screen's.
struct ScreenProps {
    reactive::Element (*render)() = nullptr;
    friend bool operator==(const ScreenProps&, const ScreenProps&) = default;
};
reactive::Element screen(const ScreenProps& props);
// The screen as a keyed child: another key makes a new scope when the shown screen changes.
reactive::VNode mount_screen(reactive::Element (*render)(), std::string key);

// The body class of the page: the theme word and the (always empty) size word, "dark " or "light ".
std::string body_class(bool dark);
std::string body_class_script(bool dark);

// Sends `action` through app.act() as a task of `scope`; the answer shows itself (RemoteApp).
void send_action(reactive::Scope& scope, RemoteApp& app, remote_protocol::RemoteAction action);

}  // namespace web_remote::ui
