#pragma once
// The head of every desk window's page: the Inter font and the shared style sheets, all served
// from the program's embedded assets. Both themes and all three interface sizes are in the sheets;
// the body class alone picks one, so a theme switch loads nothing new.
#include <array>
#include <string>
#include <string_view>

namespace shared_ui {

// The style sheets below shared-ui/assets, in the order the head links them: tokens and themes
// first, so that the controls' sheets after them rely on the variables; a later sheet wins a tie.
inline constexpr std::array<std::string_view, 23> style_sheets{
    "main.css",          "light.css",         "dark.css",      "button.css",         "tooltip.css", "cuetext.css",
    "grid.css",          "stepper.css",       "dropdown.css",  "slider.css",         "meter.css",   "cuelist.css",
    "focus_overlay.css", "edit_cue_text.css", "alert.css",     "waveform.css",       "tabs.css",    "popup_button.css",
    "context_menu.css",  "notifications.css", "eq_editor.css", "window_overlay.css", "edit_cue.css",
};

// A <style> with the font's @font-face (font-display block: text stays hidden while the font
// loads instead of flashing in a fallback face), then one <link rel="stylesheet"> per sheet, then a
// <style> giving each icon of the table its mask where a button draws it masked (`icon-mask`).
std::string app_head_html();

}  // namespace shared_ui
