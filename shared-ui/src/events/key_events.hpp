#pragma once
// The window input bridge: window-wide keys, mouse moves and releases outside the element where a
// drag began, touch and pen pointers, and the cue-text panel's scroll report, for components that
// element handlers cannot serve (the main window's GO, every list's keyboard and drags). The same
// page script runs the window's playback-progress animation: every ".cue-row.playing",
// ".waveform.playing" and ".pad.playing" element with "data-started-at" (application clock, ms
// since 1970), "data-duration" (ms) and, on a waveform, "data-fill-width" (the played part's width
// in pixels) gets its "--fill" style property written (a list row's or pad's waveform clip its
// width instead, a chunk at a time, and an edge the page adds beside the clip the rest), one loop
// per page however many installations there are, woken at each element's next step and by the
// edits that change an animated element (page-wide
// _fillWatch and _seekWake); and the marquee check, which marks a selected row's
// name cell ("data-overflow") while its name is wider than the cell, so only such a name scrolls,
// and steps that slide by whole device pixels, so the page wakes only when the name moves.
//
// A component installs the bridge with use_key_events(handler). The installations of one window
// share it: the page runs one listener script, under a random listener key that names its page
// properties ("_{key}_keydown", ...), and every message it sends reaches each installation's
// handler once, in the order they joined. The scripts also serve several keys on one page, without
// meeting: page-wide properties are _seekRafUsers, _seekRaf, _seekTimer, _blurOnMousedown and
// clockOffset (ms added to the page clock; the web remote sets it to the application clock minus
// the browser's).
//
// UI thread only: the bridge's receive task runs on the installing scopes' executor, each handler
// with its own scope current, one message at a time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "events/window_event.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/scope.hpp"
#include "runtime/task.hpp"

namespace shared_ui::events {

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// A context value that a host may provide above the installing scope: keydown messages it answers
// false to never reach the handler. Looked up once, when the bridge is installed. No desktop
// window provides one.
struct KeydownFilter {
    std::function<bool(const WindowEvent&)> accepts;
};

// A version-4 UUID from the system's random source with "_" for every "-" (36 characters, usable
// in a JavaScript property name).
std::string new_listener_key();

// The page script of one installation: adds the listeners (bubbling phase, on window) under page
// properties named by the key, joins the progress animation, and keeps its evaluation open for
// the messages until the removal script runs.
std::string listener_script(std::string_view key);
// Takes the installation of `key` off the page; stops the progress animation, the marquee check
// and the blur-on-mousedown listener with the last installation. Running it twice changes nothing.
std::string removal_script(std::string_view key);

// Whether an installation hears the Escape typed in a text field of a popup's panel, which closes
// the popup (popup_panel.hpp): the main window stops all at that Escape, while in every other
// window it only closes the popup. Its keydown message carries "popupField": true.
enum class PopupEscape { Withheld, Heard };

struct KeyEvents {
    std::string key;  // the page's bridge, shared by the window's installations
};

// Hook. The first render joins the window's bridge with `handler` (later renders' handlers are not
// used), installing the bridge on the page when it is the window's first installation. A later
// render that finds the window's page rebuilt (a new page generation) installs the same script
// again with the same key, once for all the window's installations. When the scope ends, its
// handler hears nothing more; when it was the last installation of its window, the removal
// script is evaluated once, before the drop actions the scope registered ahead of this hook
// (register a clean-up that must follow the removal before calling it).
KeyEvents use_key_events(WindowEventHandler handler, PopupEscape popup_escape = PopupEscape::Withheld);

}  // namespace shared_ui::events
