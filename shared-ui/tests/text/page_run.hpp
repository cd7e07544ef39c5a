#pragma once
// Runs page scripts in headless Chromium on a virtual clock and reads back what they left.
// The scenario is the body of an async function; the page offers: now (the virtual Date.now()),
// advance(ms) (runs due setTimeout callbacks in time order), frame() (runs the animation-frame
// callbacks queued so far), settle() (lets observer callbacks run), focus(el) / blur()
// (document.activeElement), type(el, text) (sets the value and fires "input"), run(script) (a
// component's script, as the shell runs it: the body of an async function) and note(text) (a
// line of the result).
#include <optional>
#include <string>

namespace text_tests {

// The noted lines, joined by "\n"; none when no browser is available.
std::optional<std::string> run_on_virtual_clock(const std::string& body_html, const std::string& scenario);

}  // namespace text_tests
