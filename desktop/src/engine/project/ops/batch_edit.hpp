#pragma once
// Batch edit: one form of field values and one-shot actions written into many cues and their
// tracks at once. Every field of the form is either optional (none leaves the field alone) or an
// action flag (false does not run the action), so the empty form changes nothing.
//
// Apply walks the project's cues in list order and edits those whose id is picked (ids of cues
// that are gone are skipped). A cue's own fields change in one write; its tracks follow, each in
// one write. Volume, EQ and automation reach a playing instance of the track at once. Tracks whose
// trim or loudness needs an analysis the project does not hold yet, and all tracks under
// "Reanalyze", are handed to the main window as track changes that keep the track's settings and
// analyse even an unchanged file. UI thread only.
#include <optional>
#include <string>
#include <unordered_set>

#include "core/duration.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::project_ops {

struct BatchEditForm {
    // Tracks.
    std::optional<Trigger> trigger{};  // one of the first three modes
    std::optional<core::Duration> delay{};
    std::optional<std::string> output{};        // output id, audio tracks
    std::optional<std::string> click_output{};  // output id, click tracks
    std::optional<double> volume{};             // dB, -60 (silence) to 0
    std::optional<core::Duration> fade_in{};
    std::optional<core::Duration> fade_out{};
    // Actions on audio tracks.
    bool trim_silence = false;
    bool reset_envelope = false;  // start, end and both fades back to zero
    bool reset_automation = false;
    bool reset_eq = false;
    bool rename_from_file = false;
    bool reanalyze = false;
    bool normalize_loudness = false;
    // Cues.
    std::optional<std::string> group{};  // empty: no group
    std::optional<core::Duration> track_crossfade{};
    std::optional<bool> loop_cue{};
    std::optional<core::Duration> loop_crossfade{};
    std::optional<bool> loop_crossfade_outward{};
    std::optional<bool> protect_from_stop_all{};
    std::optional<bool> pinned{};
    std::optional<bool> shuffle_on_play{};
    std::optional<bool> shuffle_after_play{};
    std::optional<bool> auto_start{};
    std::optional<core::Duration> auto_start_from{};   // since midnight
    std::optional<core::Duration> auto_start_until{};  // since midnight
    std::optional<bool> auto_start_stop_at_until{};
    std::optional<bool> auto_start_every_day{};

    friend bool operator==(const BatchEditForm&, const BatchEditForm&) = default;
};

using PickedCueIds = std::unordered_set<std::string>;

void apply_batch_edit(state::AppStore& store, const BatchEditForm& form, const PickedCueIds& picked);

}  // namespace tolvane::engine::project_ops
