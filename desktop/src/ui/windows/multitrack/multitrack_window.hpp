#pragma once
// The Add Multitrack Cue window: its root (the secondary window frame with the busy guard: the
// close button is refused while a split runs, and closing stops a running split) and its body,
// which turns the files it was opened with into the tracks of a new cue or of `target_cue`:
// the cue's name and track volume, splitting multichannel WAV recordings into mono tracks, the
// outputs of all rows at once or row by row, and a footer with Cancel and the add button. UI
// thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::windows::multitrack {

struct MultitrackWindowProps {
    engine::state::AppStore* store = nullptr;
    std::vector<std::filesystem::path> files;
    std::optional<std::string> target_cue;  // none: a new cue
    bool from_dezuvodo = false;             // `files` is the oldest waiting DeZuVodo set
    friend bool operator==(const MultitrackWindowProps&, const MultitrackWindowProps&) = default;
};

reactive::Element multitrack_window(const MultitrackWindowProps& props);
reactive::Element multitrack_body(const MultitrackWindowProps& props);

}  // namespace tolvane::ui::windows::multitrack
