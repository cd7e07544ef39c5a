#pragma once
// The Remote tab of the Settings window: the remote-control web server (on or off, port,
// password, DeZuVodo upload folder, discovery broadcast), the OSC control input (on or off, port),
// the table of OSC commands, and a footer that puts these settings back to their defaults.
//
// Ports are stored on every keystroke that yields 1 to 65535 (the main window restarts the server
// and reopens the OSC input once the port has settled). The password and the DeZuVodo folder act
// on the running server without a restart, so a half-typed text must never reach it: they are
// kept as typed and committed on Enter, when the focus leaves their row, or when the page goes
// away (Escape closing the window, a tab switch). Retyping a password therefore never passes
// through "no password"; committing an empty field still means none.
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
