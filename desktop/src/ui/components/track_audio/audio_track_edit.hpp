#pragma once
// The handlers of the audio track's form. They are made once per form and act on what the last
// render saw (`AudioEdit`, refreshed by each render): every one reads the track as it is when it
// runs, through the form's handle, and writes one field (or one group of fields) back. A handler
// that outlives its track (deleted, or turned into another kind before the next render) changes
// nothing. UI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/dropdown/dropdown.hpp"
#include "core/duration.hpp"
#include "engine/fade_curve.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/callback.hpp"
#include "reactive/event.hpp"
#include "reactive/scope.hpp"
#include "reactive/store.hpp"
#include "ui/components/eq_editor/eq_target.hpp"
#include "ui/components/track_audio/audio_bounce.hpp"

namespace tolvane::ui::components::track_audio {

struct AudioEdit {
    engine::state::AppStore* store = nullptr;
    std::optional<reactive::Lens<engine::Track>> track;
    std::string cue_id;
    std::string track_id;
    std::optional<engine::state::AlertLens> alert;  // the window's; none: nothing asks or tells
    reactive::Scope* window_scope = nullptr;         // outlives the form: a flow survives a new selection
    std::function<void(eq_editor::EqTarget)> open_eq;
    BounceJob bounce;

    // The shown track narrowed to its audio fields, while it is still that audio track.
    std::optional<engine::state::KindSelector<engine::AudioTrack>> audio() const;
    // The new volume stored, then handed to a playing instance of the track.
    void set_volume(double gain) const;
    // A playing instance of the track follows `gain` at once.
    void send_live_volume(double gain) const;
};

struct AudioHandlers {
    reactive::EventHandler trim, reset_envelope, reset_automation, rename, track_eq, reanalyze, bounce, open_file,
        normalize;
    reactive::Callback<std::string> path;
    shared_ui::components::DropdownSelectHandler output;
    reactive::Callback<double> loudness, fader, level;
    reactive::Callback<core::Duration> start, end, fadein, fadeout;
    reactive::Callback<engine::FadeCurve> fadeincurve, fadeoutcurve;
};

AudioHandlers make_audio_handlers(std::shared_ptr<const AudioEdit> edit);

// "Open file": the dialog (starting at the track's file or folder), then the track-change message
// to the main window, which stores the path and analyses the file. A chosen name that is not
// valid UTF-8 is not taken: the track keeps its file and the alert says why.
runtime::Task<void> open_audio_file(engine::state::AppStore& store, std::optional<engine::state::AlertLens> alert,
                                    std::string cue_id, std::string track_id, std::string current_path);

}  // namespace tolvane::ui::components::track_audio
