#pragma once
// The single-line text field of the desk's windows and the web remote. It is controlled: the
// owner keeps the text and gets every edit, Enter and Escape (in a popup button's panel, the
// panel then closes, popup_panel.hpp); the field writes the owner's text
// into the page without overwriting what the user is typing (a focused field keeps the typed
// text until focus leaves, or, with `hold_while_typing`, until the user has paused 1.5 s).
// Masked fields hide the characters with "-webkit-text-security" where the page supports it and
// are password fields otherwise.
//
// UI thread only. The element's id is "text-input-" and a number from a process-wide counter.
#include <string>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

struct TextInputProps {
    std::string value{};
    reactive::Callback<std::string> on_input{};  // the field's whole text after every edit
    std::string class_name{};
    std::string style{};
    std::string placeholder{};
    bool autofocus = false;  // focus and select all once mounted (when the page is visible)
    reactive::Callback<> on_enter{};
    reactive::Callback<> on_escape{};
    bool masked = false;
    bool show_end = false;  // keep the end of a long text in view while unfocused
    bool decimal = false;   // ask for the decimal keypad
    bool hold_while_typing = false;
    friend bool operator==(const TextInputProps&, const TextInputProps&) = default;
};

reactive::Element text_input(const TextInputProps& props);

}  // namespace shared_ui::components
