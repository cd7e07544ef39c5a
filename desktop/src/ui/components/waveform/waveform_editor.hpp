#pragma once
// The waveform editor: one audio track of the Edit Cue window drawn as its waveform, on which the
// operator drags the start, end and fade handles, markers, envelope points and segments, adds and
// deletes points with Alt and Alt+Shift, reads times and seeks with Ctrl, zooms with Ctrl+wheel,
// scrolls, and right-clicks for the marker, trim and automation-clipboard menu. Every move is
// written to the track at once, one field per write; envelope edits also reach the playing track.
//
// The window provides the desk's store (`rows::DeskRowsContext`) and its `RowPlaybackHandle`
// above the editor. UI thread only.
#include <cstdint>

#include "engine/cue.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"

namespace tolvane::ui::components::waveform {

struct WaveformEditorProps {
    reactive::Lens<engine::Track> track;                    // the track in its cue's list
    engine::state::KindSelector<engine::AudioTrack> audio;  // the same track's audio fields
    reactive::Lens<engine::Cue> cue;                        // the cue that holds it
    reactive::Callback<double> on_seek;                     // a fraction of the trimmed region
    reactive::Signal<double> zoom;                          // owned by the window, 1 to 32
    reactive::Signal<double> scroll;                        // px of the zoomed content
    float height = 140;
    reactive::Element children;  // drawn over the waveform (the window's time labels)
    friend bool operator==(const WaveformEditorProps&, const WaveformEditorProps&) = default;
};

reactive::Element waveform_editor(const WaveformEditorProps& props);

// How many times any editor built its waveform path text, for benchmarks and tests that check a
// drag never rebuilds it.
std::uint64_t waveform_path_build_count() noexcept;

}  // namespace tolvane::ui::components::waveform
