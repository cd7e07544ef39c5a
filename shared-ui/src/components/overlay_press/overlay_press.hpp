#pragma once
// The rule every overlay of a popup, a dropdown list or a context menu keeps. While one is open, a
// transparent overlay covers the window behind its panel: a press that lands on it closes what it
// belongs to and reaches nothing else, unless it lands over a control that starts or stops cues
// (class `fires_cues_class`: the transport, a row's play button, a pad and its stop button, a
// pinned pad, in any window). That press reaches the control as well, before the overlay's own
// click closes the panel: an open menu must never cost a cue.
//
// The page keeps the rule with one listener on the window (capture phase, so the control acts
// before any handler of the overlay): it knows an open overlay by `press_overlay_class` together
// with "open", whoever drew it. An overlay puts the listener on its page as it opens
// (`keep_overlay_press_rule`); the page runs it once however often it is put there, and a
// rebuilt page gets it again at its first opening. Only the user's own presses pass: a click that a
// script makes again on the overlay was passed when it was made. UI thread only.
#include <string_view>

namespace shared_ui::components {

inline constexpr std::string_view fires_cues_class = "fires-cues";
inline constexpr std::string_view press_overlay_class = "press-overlay";

// The page script of the rule; it sends nothing.
extern const std::string_view overlay_press_script;

// Evaluates the rule's script in the current scope's page.
void keep_overlay_press_rule();

}  // namespace shared_ui::components
