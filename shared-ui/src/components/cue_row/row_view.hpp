#pragma once
// Pure helpers of the list rows: the playback view that rows and pads show, the status a row's
// memo produces, the polygon of a row's waveform, and the shown-row positions of the hidden
// flags. No state, any thread (playback_view reads through the window's RowPlayback, which
// subscribes the calling memo).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "components/error_icon/error_icon.hpp"
#include "core/duration.hpp"
#include "core/duration_text.hpp"
#include "row_playback/row_playback.hpp"

namespace shared_ui::components {

// What a row or pad shows of its record's playback.
struct RowPlaybackView {
    bool active = false;
    FillAnchor fill;  // (0, 0) while not active
    core::Duration elapsed;
    core::Duration remaining;
    core::Duration length;
    std::string length_text;  // "hh:mm:ss" of the length; a track row signs it or leaves it empty
    bool done = false;        // a track row's track has reached its end while its cue plays
    friend bool operator==(const RowPlaybackView&, const RowPlaybackView&) = default;
};

// What a row shows besides its record: the playback view, the status icons in strip order, and
// whether the record is being previewed. A row without a record has the empty status.
struct RowStatus {
    RowPlaybackView view;
    std::vector<RowIndicator> indicators;
    bool previewing = false;
    friend bool operator==(const RowStatus&, const RowStatus&) = default;
};

// The view of a record with id `id`: its live times while `is_active`, else zero times and the
// length `idle_length()` gives (the record's own computed length, asked for only then).
template <class IdleLength>
RowPlaybackView playback_view(const std::string& id, const RowPlayback& playback, IdleLength&& idle_length) {
    RowPlaybackView view;
    view.active = playback.is_active(id);
    if (view.active) {
        view.fill = playback.fill_anchor(id);
        view.elapsed = playback.elapsed(id);
        view.remaining = playback.remaining(id);
        view.length = playback.live_length(id);
    } else {
        view.length = idle_length();
    }
    view.length_text = core::format_hms(view.length);
    return view;
}

// The SVG polygon of a row waveform over x = 0..count and y = 0..2 (viewBox "0 0 {count} 2"):
// the top edge at 1 - 0.7 x peak left to right, the point (count, 1), the bottom edge at
// 1 + 0.7 x peak right to left; every pair followed by one blank.
struct WavePoints {
    std::size_t count = 0;
    std::string points;
    friend bool operator==(const WavePoints&, const WavePoints&) = default;
};
WavePoints wave_polygon_points(std::span<const float> peaks);


}  // namespace shared_ui::components
