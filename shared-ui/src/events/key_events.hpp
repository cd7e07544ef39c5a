#pragma once
// The window input bridge: window-wide keys, mouse moves and releases outside the element where a
// drag began, touch and pen pointers, and the cue-text panel's scroll report, for components that
// element handlers cannot serve (the main window's GO, every list's keyboard and drags). The same
// page script runs the window's playback-progress animation: every ".cue-row.playing",
// ".waveform.playing" and ".pad.playing" element with "data-started-at" (application clock, ms
// since 1970) and "data-duration" (ms) gets its "--fill" style property written (a list row's
// waveform clip its width instead), one loop per page however many installations there are, woken
// at each element's next step and by the edits that change an animated element (page-wide
// _fillWatch and _seekWake); and the marquee check, which marks a selected row's
// name cell ("data-overflow") while its name is wider than the cell, so only such a name scrolls.
//
// A component installs the bridge with use_key_events(handler). Each installation has its own
// random listener key, so its page properties ("_{key}_keydown", ...) never meet another's, and
// each receives its own copy of every message. Page-wide properties shared by the installations:
// _seekRafUsers, _seekRaf, _seekTimer, _blurOnMousedown and clockOffset (ms added to the page
// clock; the web remote sets it to the application clock minus the browser's).
//
// UI thread only: the receive task is a task of the installing scope and the handler runs for one
// message at a time.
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

// Hands every message of the evaluation to the handler, in order, dropping keydown messages the
// filter refuses; ends quietly when the evaluation's channel fails (the page went away).
runtime::Task<void> listen_window_events(std::shared_ptr<reactive::Evaluator> evaluation,
                                         std::shared_ptr<WindowEventHandler> handler,
                                         std::optional<KeydownFilter> filter);

struct KeyEvents {
    std::string key;
    reactive::TaskId task = 0;  // the current receive task of the installing scope
};

// Hook. The first render installs the bridge with `handler` (later renders' handlers are not
// used). A later render that finds the window's page rebuilt (a new page generation) installs the
// same script again with the same key and handler. When the scope ends, the receive task is
// cancelled and the removal script evaluated once, before the drop actions the scope registered
// ahead of this hook (register a clean-up that must follow the removal before calling it).
KeyEvents use_key_events(WindowEventHandler handler);

// Cancels the receive task, then evaluates the removal script of `key` in `document`.
void remove_key_listeners(reactive::Document& document, std::string_view key, reactive::Scope& scope,
                          reactive::TaskId task);

}  // namespace shared_ui::events
