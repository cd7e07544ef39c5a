#pragma once
// What an EQ window edits, and the seam through which the components that offer an EQ button
// (the audio track editor, the outputs panel, the output faders) open one: they name a target and
// call the opener their window provides, without knowing the EQ window. UI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tolvane::ui::components::eq_editor {

// An output, by its id, or one track of a cue, by the cue's id and the track's. Ids are compared
// as exact texts.
struct EqTarget {
    enum class Kind : std::uint8_t { output = 0, track = 1 };
    Kind kind = Kind::output;
    std::string output_id;  // kind output
    std::string cue_id;     // kind track
    std::string track_id;   // kind track

    static EqTarget output(std::string id) { return {Kind::output, std::move(id), {}, {}}; }
    static EqTarget track(std::string cue, std::string track) {
        return {Kind::track, {}, std::move(cue), std::move(track)};
    }
    friend bool operator==(const EqTarget&, const EqTarget&) = default;
};

// Opens the EQ window for a target, as a task of the window that offers the button. A window
// provides it as a context; without one an EQ button does nothing.
struct EqWindowOpener {
    std::function<void(EqTarget target)> open;
};

}  // namespace tolvane::ui::components::eq_editor
