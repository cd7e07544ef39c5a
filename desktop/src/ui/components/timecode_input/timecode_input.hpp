#pragma once
// The timecode field: a position typed as a timecode, HH:MM:SS:FF (";" before the frames at 29.97
// drop-frame), at the frame rate its owner gives. The field always holds a full timecode and is
// edited in overwrite mode by a listener put on the element when it is mounted: a digit replaces
// the next digit, backspace turns the previous digit into "0", the separators stay where they are,
// and every other edit (paste, drop, cut, forward delete, letters) is refused. Every accepted edit
// is parsed at once and handed to the owner as a duration; the owner decides whether to store it.
// While the field has the focus the page's text is never rewritten under the caret; on focus-out
// it shows the owner's value in its canonical form.
//
// Used by the Edit Cue window's timecode popup and the go track editor. UI thread only. Each
// instance takes the element id "timecode-input-{n}" from a process-wide counter (never reused).
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "engine/timecode/timecode_fps.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::timecode_input {

using engine::timecode::TimecodeFps;

struct TimecodeInputProps {
    core::Duration value;
    TimecodeFps fps = TimecodeFps::Fps25;
    // Called once per input event with the parsed text, also when it equals `value`.
    reactive::Callback<core::Duration> on_change;
    friend bool operator==(const TimecodeInputProps&, const TimecodeInputProps&) = default;
};

reactive::Element timecode_input(const TimecodeInputProps& props);

// The text the field shows for a duration: its frame count at the exact rate, rounded half away
// from zero (3723.5 s is 01:02:03:13 at 25 fps, 01:02:03;15 at 29.97 drop-frame).
std::string timecode_input_text(core::Duration value, TimecodeFps fps);

// The duration a field text stands for. Groups split at ":" and ";" alike, each a signed decimal
// (anything else counts as 0); unless there are exactly four the result is zero. Hours, minutes
// and seconds are limited to 23, 59 and 59, frames to 0 .. the rate's highest frame. A drop-frame
// label that does not exist counts as the frame its number gives (00:01:00;00 is the frame shown
// as 00:00:59;28).
core::Duration parse_timecode_text(std::string_view text, TimecodeFps fps);

// The page scripts, for the element id and the texts given (inserted as JSON string literals).
// Page sync: writes `text` into the field unless it has the focus or already shows it.
std::string timecode_sync_script(std::string_view element_id, std::string_view text);
// Overwrite mode: the `beforeinput` listener, installed once per mounted element.
std::string timecode_overwrite_script(std::string_view element_id);
// Focus-out: the field shows `text`.
std::string timecode_focus_out_script(std::string_view element_id, std::string_view text);

}  // namespace tolvane::ui::components::timecode_input
