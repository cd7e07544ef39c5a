#pragma once
// The rich editor of the Edit cue text window: what the page's editor starts with, the script
// that wires it, and how its input messages become the cue's text.
//
// The page reports the editor's whole markup on every input event ({"type": "cueRichInput",
// "html": …}); each report is normalised and written into the cue at once, with no comparison
// and no delay, so the window has nothing to save when it closes. UI thread only.
#include <optional>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"

namespace tolvane::ui::windows::edit_cue_text {

// The editor's first markup for a cue text: markup normalised, plain text escaped in one "div"
// with its line feeds as "<br>"; empty for no cue.
std::string editor_seed_markup(const std::optional<std::string>& cue_text);
// The seed of the cue with this id in the store (empty when the cue is gone).
std::string editor_seed_markup(engine::state::AppStore& store, const std::string& cue_id);

// The page script that wires the editor element `editor_id` (waiting up to 120 animation frames
// for it), seeds it, reports its markup on every input and focuses it with all of it selected.
// An element already wired is left alone. Its evaluation stays open for the reports.
std::string cue_rich_mount_script(std::string_view editor_id, std::string_view seed);
// The page script that replaces a wired editor's markup, for a cue text changed elsewhere.
std::string cue_rich_reseed_script(std::string_view editor_id, std::string_view seed);

// The "html" of an editor report; none for a value of another shape or type.
std::optional<std::string> cue_rich_input_html(std::string_view json);

// Writes one editor report into the cue with this id and answers the text stored, or none when
// the cue is gone (the report is dropped). Editing the selected cue asks the main window's view
// to bring the cue's row into view after its text is fitted.
std::optional<std::string> store_cue_rich_input(engine::state::AppStore& store, const std::string& cue_id,
                                                std::string_view html);

}  // namespace tolvane::ui::windows::edit_cue_text
