#pragma once
// The main window's keyboard bridge: a listener script in the page, named by a key of its own,
// that reports key presses (and the cue-text panel's scroll report) as JSON messages, and the
// task that hands each message to the main window's key handling in arrival order. The script
// is evaluated again after the page has been reloaded and removed when the root goes; another
// bridge on the same page (named by its own key) is left alone.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "reactive/mounted_element.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// A version-4 UUID from these 16 random bytes, lower-case hexadecimal in the 8-4-4-4-12 form with
// every hyphen an underscore (36 characters, usable in a JavaScript property name).
std::string bridge_key_from_bytes(std::array<std::uint8_t, 16> bytes);
// The same from the system's random source.
std::string random_bridge_key();

// Installs the listeners for `key` and keeps the script's channel open. Messages:
// {"type":"keydown","code","ctrl","shift","alt","meta","typing"}, {"type":"keyup","code"} (also
// for the modifier keys when the window gains focus), {"type":"cueTextDidScroll","pos"}. Space
// and Enter are not sent while typing; the page's default action of Space, ArrowUp, ArrowDown and
// Enter is suppressed when not typing; auto-repeat is dropped except for plain arrows up and down.
std::string key_bridge_script(std::string_view key);
// Takes the listeners of `key` off the page.
std::string remove_key_listeners_script(std::string_view key);

// Hands every message of the bridge's evaluation to `handler`, one at a time; ends when the
// page's channel closes (the page went away) or fails.
runtime::Task<void> receive_bridge_messages(std::shared_ptr<reactive::Evaluator> bridge,
                                            std::function<void(const std::string&)> handler);

}  // namespace tolvane::ui::windows::main
