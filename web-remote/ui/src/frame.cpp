/*
 * Mounts screens as components, builds the theme's body class and spawns remote actions as tasks
 * of the caller's scope.
 */
#include "frame.hpp"

#include <fmt/format.h>

#include <utility>

#include "reactive/component.hpp"
#include "reactive/mounted_element.hpp"

namespace web_remote::ui {

reactive::Element screen(const ScreenProps& props) {
    if (props.render == nullptr) return reactive::placeholder();
    return props.render();
}

reactive::VNode mount_screen(reactive::Element (*render)(), std::string key) {
    return reactive::component(screen, ScreenProps{render}, std::move(key));
}

std::string body_class(bool dark) { return dark ? "dark " : "light "; }

// JSON quoting makes the class a valid script literal; assigning className replaces every class
// the body had, so the string must be complete.
std::string body_class_script(bool dark) {
    return fmt::format("document.body.className = {};", reactive::script_json_string(body_class(dark)));
}

namespace {

runtime::Task<void> act_on(RemoteApp& app, remote_protocol::RemoteAction action) {
    (void)co_await app.act(std::move(action));
}

}  // namespace

void send_action(reactive::Scope& scope, RemoteApp& app, remote_protocol::RemoteAction action) {
    // Without a host the action is dropped and no task starts.
    if (app.host == nullptr) return;
    scope.spawn(act_on(app, std::move(action)));
}

}  // namespace web_remote::ui
