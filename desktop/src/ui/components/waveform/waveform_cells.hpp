#pragma once
// The waveform editor's per-instance state: the measured drawing area, the press and drag cells,
// the modifier, hover and menu cells, and what the handlers reach besides them (the window's zoom
// and scroll, the edited track's handles, the cue, the seek callback, the store, the row
// playback). Handles: copies share the cells. UI thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/context_menu/context_menu.hpp"
#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/track_selectors.hpp"
#include "reactive/callback.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "row_playback/row_playback.hpp"

namespace tolvane::ui::components::waveform {

// What a press grabbed.
struct DragHandle {
    enum class Kind : std::uint8_t { start, end, fade_in, fade_out, automation_point, segment, scrollbar, marker };
    Kind kind = Kind::start;
    std::size_t index = 0;  // the point's or the marker's, for those two kinds
    friend bool operator==(const DragHandle&, const DragHandle&) = default;
};

// "Start", ..., "AutomationPoint(3)", "Segment", "Scrollbar", "Marker(1)": what the cancel log shows.
std::string drag_handle_text(const DragHandle& handle);

struct DragLabel {
    double x = 0;  // content px
    float y = 0;
    std::string text;
    friend bool operator==(const DragLabel&, const DragLabel&) = default;
};

struct HoverReadout {
    float x = 0;  // content px
    std::vector<std::string> lines;
    friend bool operator==(const HoverReadout&, const HoverReadout&) = default;
};

// The edited track, as the props of the latest render name it.
struct TrackHandles {
    reactive::Lens<engine::Track> track;
    engine::state::KindSelector<engine::AudioTrack> audio;
    friend bool operator==(const TrackHandles&, const TrackHandles&) = default;
};

struct WaveformCells {
    explicit WaveformCells(TrackHandles handles, double zoom) : track_handles(std::move(handles)), last_zoom(zoom) {}

    reactive::Signal<std::uint64_t> view_width{0};
    reactive::Signal<float> view_height{0};
    reactive::Signal<double> view_left{0};
    reactive::Signal<double> view_top{0};
    reactive::Signal<std::shared_ptr<reactive::MountedElement>> content_element;
    reactive::Signal<TrackHandles> track_handles;
    reactive::Signal<std::optional<DragHandle>> drag;
    reactive::Signal<std::optional<std::int64_t>> drag_pointer;
    reactive::Signal<double> press_y{0};
    reactive::Signal<float> press_level{0};
    reactive::Signal<std::optional<std::size_t>> segment_a;
    reactive::Signal<std::optional<std::size_t>> segment_b;
    reactive::Signal<float> segment_a_level{0};
    reactive::Signal<float> segment_b_level{0};
    reactive::Signal<std::optional<DragLabel>> drag_label;
    reactive::Signal<std::optional<HoverReadout>> hover_readout;
    reactive::Signal<std::uint8_t> modifier_mode{0};
    reactive::Signal<bool> ctrl_held{false};
    reactive::Signal<std::optional<std::uint32_t>> hovered_marker;
    reactive::Signal<shared_ui::components::MenuPoint> menu_position;
    reactive::Signal<core::Duration> menu_time;
    reactive::Signal<std::optional<std::size_t>> menu_marker;
    reactive::Signal<std::optional<std::size_t>> menu_point;
    reactive::Signal<double> press_x{0};
    reactive::Signal<double> press_scroll{0};
    reactive::Signal<double> last_zoom;
    // Measurements are numbered; only the newest one's answer is written.
    std::shared_ptr<std::uint64_t> measurements = std::make_shared<std::uint64_t>(0);
};

// Everything a handler of the editor reaches. The component refreshes `cue` and `on_seek` from
// every render's props, so a handler made once (the window input) always sees the newest.
struct EditorLinks {
    WaveformCells cells;
    reactive::Signal<double> zoom;
    reactive::Signal<double> scroll;
    reactive::Lens<engine::Cue> cue;
    reactive::Callback<double> on_seek;
    engine::state::AppStore* store = nullptr;
    std::shared_ptr<const shared_ui::RowPlayback> rows;
    std::shared_ptr<reactive::Document> document;  // for the blur a drag start asks for; may be null
};

// The edited track's audio fields now; null when the track is gone or of another kind.
const engine::AudioTrack* current_audio(const EditorLinks& links);

// The content width now: max(view width × zoom, 1).
double current_content_width(const EditorLinks& links);

}  // namespace tolvane::ui::components::waveform
