#pragma once
// The desk's six record types as rows of the shared list (`shared_ui::components::cue_list`):
// cues, a cue's tracks, outputs, MIDI devices, control devices and timecode sources. Each traits
// type names its record, its per-type pieces and its status memo, the strip of indicators a row
// shows beside its name (a missing file, an unavailable output, a running analysis, loop, shuffle,
// autoplay and timecode states, an unsendable command, unmet tag conditions). `CueRows` also
// serves the pad grid (`shared_ui::components::pad_grid`): with its playback view it is the
// cues' pad traits, so a cue's row and its pad show the same times.
//
// The memos read the record through the list's items lens, live playback through the window's
// RowPlayback, and the rest from the application store that `DeskRowsContext` carries: the device
// states the device manager reports (`GlobalStore::device_status`) and the timecode clocks
// (`Services::timecode`). Each window that shows these lists provides the context once:
//
//     reactive::provide_context(tolvane::ui::components::rows::DeskRowsContext{&store});
//
// A list under no such context (or one with a null store) still shows everything the record and
// the playback tell, and leaves out the indicators that need the store.
//
// UI thread only, like the store and the rows.
#include <string>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "components/pad_grid/pad_traits.hpp"
#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/output.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::ui::components::rows {

using shared_ui::RowPlayback;
using shared_ui::components::RowStatus;
using shared_ui::components::RowType;

// What the status memos read from the desk besides the record and the playback.
struct DeskRowsContext {
    engine::state::AppStore* store = nullptr;
};

// The context of the nearest provider, or the empty one.
DeskRowsContext use_desk_rows_context();

// What the desk's row types share: the record's id and name, no filter key, the desk's context.
template <class R>
struct DeskRecordRows : shared_ui::components::NamedRecordRows<R> {
    using Context = DeskRowsContext;
    static Context use_row_context() { return use_desk_rows_context(); }
};

// The main cue list's group tabs filter by the cue's group.
struct CueRows : shared_ui::components::CueRecordRows<DeskRecordRows<engine::Cue>> {
    static constexpr RowType type = RowType::Cue;

    // Playback view, then the indicators: file-x, volume-x, telescope, move-diagonal, repeat,
    // shuffle (two), lock, pin, map-pin-x, triangle-alert, clock (autoplay), timer (trigger),
    // timer (run source).
    static RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                const RowPlayback& playback, bool preview_tracking, const Context& context);

    // What the cue's row and pad show of its playback: the live times while it plays, else its
    // total length with the tag conditions answered by the playback.
    static shared_ui::components::RowPlaybackView playback_view(const Record& r, const RowPlayback& playback);
    // The cue's overview with its tag conditions answered by the playback.
    static std::vector<float> wave_overview(const Record& r, const RowPlayback& playback);
    // "TC {}" of the run source and "IN {}" of the trigger source at `position`.
    static std::vector<std::string> timecode_labels(const Record& r, core::Duration position,
                                                    const RowPlayback& playback);
};

struct TrackRows : DeskRecordRows<engine::Track> {
    static constexpr RowType type = RowType::Track;

    // The track's own view (see track_view) and the indicators: tags, map-pin-x, triangle-alert
    // or file-x, volume-x, telescope.
    static RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                const RowPlayback& playback, bool preview_tracking, const Context& context);
    // audio-lines, sliders-horizontal, play or drum for an audio, control, go or click track.
    static const shared_ui::Asset* kind_icon(const Record& r);
};

// Output rows show no playback; one indicator while the output's device is unavailable.
struct OutputRows : DeskRecordRows<engine::Output> {
    static constexpr RowType type = RowType::Plain;

    static RowStatus row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                const RowPlayback& playback, bool preview_tracking, const Context& context);
};

// The rows of the three device lists without a status: only the preview flag is worked out.
template <class R>
struct PlainRows : DeskRecordRows<R> {
    static constexpr RowType type = RowType::Plain;

    static RowStatus row_status(const reactive::Lens<std::vector<R>>& items, std::size_t index,
                                const RowPlayback& playback, bool preview_tracking, const DeskRowsContext& context);
};
extern template struct PlainRows<engine::MidiDevice>;
extern template struct PlainRows<engine::ControlDevice>;
extern template struct PlainRows<engine::TimecodeSource>;
using MidiDeviceRows = PlainRows<engine::MidiDevice>;
using ControlDeviceRows = PlainRows<engine::ControlDevice>;
using TimecodeSourceRows = PlainRows<engine::TimecodeSource>;

// The view of a track row: live (active, with the track's times and fill) while the track plays,
// has not ended and waits for nothing; `done` once it ended. Its length and text:
//   playing and waiting:        length the wait,       text "+" and the wait;
//   playing, sounding:          length the remaining,  text "-" and the remaining, none at zero;
//   otherwise:                  length the click span the cue's schedule gives a click track
//                               that ends at a marker, else the track's own length; text unsigned.
shared_ui::components::RowPlaybackView track_view(const engine::Track& track, const RowPlayback& playback);

static_assert(shared_ui::components::RowTraits<CueRows>);
static_assert(shared_ui::components::PadTraits<CueRows>);
static_assert(shared_ui::components::RowTraits<TrackRows>);
static_assert(shared_ui::components::RowTraits<OutputRows>);
static_assert(shared_ui::components::RowTraits<MidiDeviceRows>);
static_assert(shared_ui::components::RowTraits<ControlDeviceRows>);
static_assert(shared_ui::components::RowTraits<TimecodeSourceRows>);

}  // namespace tolvane::ui::components::rows
