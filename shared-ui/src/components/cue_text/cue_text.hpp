#pragma once
// The text of one cue as large, centred rich text that fills its box: the cue text panel under
// the main window's cue list and the cue text viewer window. A page script picks the largest font
// size at which the whole text fits, shows the text only once it is laid out at that size, and
// brings a row of the cue list ("cue-list-scroll") into view.
//
// UI thread only. The page keeps per-view state on window under "_cueTextState_", "_cueTextRO_"
// and "_cueTextMO_" followed by the wrap id; removing the view disposes of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "reactive/element.hpp"

namespace shared_ui::components {

struct CueTextProps {
    std::string text;             // plain text or cue markup; shown up to shown_cue_text_bytes
    std::string scroll_behavior;  // the behavior of the list's scrollTo calls ("smooth", "instant")
    std::uint64_t scroll_row = 0;
    // After the fit: centre the row and announce it with "cueTextDidScroll"; otherwise only lift
    // the row above the panel when the panel now covers it, at once and again after each fit.
    bool scroll_after_fit = false;
    friend bool operator==(const CueTextProps&, const CueTextProps&) = default;
};

reactive::Element cue_text(const CueTextProps& props);

// The page scripts, given the wrap and body ids and the scroll behaviour.
std::string cue_text_fit_script(std::string_view wrap_id, std::string_view body_id, std::string_view behavior);
std::string cue_text_dispose_script(std::string_view wrap_id);

}  // namespace shared_ui::components
