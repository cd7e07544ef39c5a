#pragma once
// The numbers of the show's cues as the main window last published them. An input that any
// machine on the network may flood (OSC) drops a command for a cue number that does not exist
// here, before it takes a place in the main window's queue, so a flood of such commands never
// crowds out a real one; the main window still looks the number up when it carries a command
// out, so a cue renumbered in between is handled there.
//
// Until the first publication every number counts as present. Published on the UI thread, read
// on any (a short lock).
#include <cstdint>
#include <vector>

namespace tolvane::engine {

void publish_show_cue_numbers(std::vector<std::uint32_t> numbers);
// Back to "every number counts as present".
void forget_show_cue_numbers();
bool show_has_cue_number(std::uint32_t number);

}  // namespace tolvane::engine
