#pragma once
// The numbers of the show's cues as the main window last published them. An input that any
// machine on the network may flood (OSC) drops a command for a cue number that does not exist
// here, before it takes a place in the main window's queue, so a flood of such commands never
// crowds out a real one; the main window still looks the number up when it carries a command
// out, so a cue renumbered in between is handled there.
//
// The same for the cues a stop acts on: those playing as the main window last published them,
// and those whose play is being set up now (StartingCue). A stop of a cue that is not among them,
// or a stop of all cues while none is, changes nothing, and the input drops it before it takes
// a place; the main window decides again when it carries out the ones let through.
//
// Until the first publication every number counts as present, and every cue as playing.
// Published on the UI thread, read on any (a short lock).
#include <cstdint>
#include <vector>

namespace tolvane::engine {

void publish_show_cue_numbers(std::vector<std::uint32_t> numbers);
// Back to "every number counts as present".
void forget_show_cue_numbers();
bool show_has_cue_number(std::uint32_t number);

// The numbers of the cues playing now.
void publish_playing_cue_numbers(std::vector<std::uint32_t> numbers);
// Back to "every cue counts as playing".
void forget_playing_cue_numbers();
// Whether a stop of cue `number`, or of any cue, may act on something.
bool cue_number_may_be_playing(std::uint32_t number);
bool any_cue_may_be_playing();

// Held while a play of the cue numbered `number` is being set up (outputs opening, files
// opening): a stop meanwhile still acts, it ends the play before it sounds. Once it is let go the
// cue counts as playing until the next publication, which says whether it is.
class StartingCue {
public:
    explicit StartingCue(std::uint32_t number);
    ~StartingCue();
    StartingCue(const StartingCue&) = delete;
    StartingCue& operator=(const StartingCue&) = delete;

private:
    std::uint32_t number_;
};

}  // namespace tolvane::engine
