#pragma once
// The Remote tab of the Settings window: the remote-control web server (on or off, port,
// password, DeZuVodo upload folder, discovery broadcast), the OSC control input (on or off, port),
// the table of OSC commands, and a footer that puts these settings back to their defaults.
//
// Every field acts on a running service once committed: a port restarts the server or reopens
// the OSC input on it, the password and the DeZuVodo folder reach the running server at once. So a
// half-typed text must never reach it: each field's text is kept as typed and committed on Enter,
// when the focus leaves its row, or when the page goes away (Escape closing the window, a tab
// switch). Typing "9000" never opens 9, 90 or 900; retyping a password never passes through "no
// password"; committing an empty password still means none. A committed port is stored when it
// is 1 to 65535.
//
// Needs the window's tooltip store and alert store; a FolderPickerContext, when provided, replaces
// the native folder dialog. UI thread only.
#include <optional>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::remote_settings {

struct RemoteSettingsProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const RemoteSettingsProps&, const RemoteSettingsProps&) = default;
};

reactive::Element remote_settings(const RemoteSettingsProps& props);

// A port field's text: stored when it is a port (trimmed, an optional "+", 1 to 65535), else
// nothing changes and nothing is saved.
void set_server_port(engine::state::AppStore& store, std::string_view text);
void set_osc_port(engine::state::AppStore& store, std::string_view text);

}  // namespace tolvane::ui::components::remote_settings
