#pragma once
// The formatting row above the rich cue-text editor: Bold, Italic and Underline, then the five
// theme colour swatches. Each button formats the editor's current selection with the page's own
// editing commands; the toolbar never touches the cue, whose text follows the editor's input
// messages. A press keeps the focus (and so the caret and selection) in the editor.
//
// Colours are written as "var(--…)" of the theme's cue colour properties, never as colour values,
// so a cue text takes the colours of the theme it is shown in. UI thread only.
#include <array>
#include <string>
#include <string_view>

#include "reactive/element.hpp"

namespace tolvane::ui::components::cue_rich_toolbar {

struct ColourSwatch {
    std::string_view title;
    std::string_view wrapper_class;
    std::string_view property;  // the custom property the swatch applies
};

inline constexpr std::array<ColourSwatch, 5> colour_swatches{{
    {"Red", "cue-rich-swatch cue-rich-swatch-red", "--cue-rich-color-red"},
    {"Blue", "cue-rich-swatch cue-rich-swatch-blue", "--cue-rich-color-blue"},
    {"Yellow", "cue-rich-swatch cue-rich-swatch-yellow", "--cue-rich-color-yellow"},
    {"Green", "cue-rich-swatch cue-rich-swatch-green", "--cue-rich-color-green"},
    {"Default text color", "cue-rich-swatch cue-rich-swatch-default", "--text-color-light"},
}};

// The page commands of the three style buttons.
inline constexpr std::string_view bold_script =
    "document.execCommand('styleWithCSS', false, true); document.execCommand('bold', false, null);";
inline constexpr std::string_view italic_script =
    "document.execCommand('styleWithCSS', false, true); document.execCommand('italic', false, null);";
inline constexpr std::string_view underline_script =
    "document.execCommand('styleWithCSS', false, true); document.execCommand('underline', false, null);";

// The script that colours the selection with `property`: the page colours it with a marker
// colour, then every marker in the editor's style attributes becomes "var(<property>)" and the
// editor is told of its new markup by an input event. The editor also keeps the colour, so a
// marker that the page writes later (typing after a bare caret was coloured) becomes it too
// before any markup is reported.
std::string cue_rich_color_script(std::string_view property);

// Runs a page command in the current component's window, without waiting for it.
void run_rich_text_command(std::string_view script);
// Colours the current selection with the custom property `property` ("--cue-rich-color-red", …).
void exec_rich_text_color(std::string_view property);

// The toolbar has nothing to be told: its props are empty.
struct CueRichToolbarProps {
    friend bool operator==(const CueRichToolbarProps&, const CueRichToolbarProps&) = default;
};
reactive::Element cue_rich_formatting_toolbar(const CueRichToolbarProps&);

}  // namespace tolvane::ui::components::cue_rich_toolbar
