#pragma once
// One row of a list of records: the row of a cue, a track, an output, a device or a clock, the
// list's header row (no record: column titles) or the list's drag ghost. The row never changes its
// record, except that the cue menu's finished and pinned entries write those flags through
// `items`; everything else it reports through the handlers the list gives it. Live playback is read
// through the window's RowPlayback (the context `RowPlaybackHandle`) in the row's status memo.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"

namespace shared_ui::components {

// The list's presentation, which decides the row's pieces: the main cue list, the track list, the
// panel lists, a list without a desktop user (the web remote), the edit cue window's one-cue strip.
enum class ListKind : std::uint8_t { Main = 0, Tracks = 1, Panel = 2, Remote = 3, Strip = 4 };

// Handlers compare by identity, so a list that re-renders with the same handlers re-renders no row.
template <RowTraits Traits>
struct CueRowProps {
    using Record = typename Traits::Record;

    std::optional<std::size_t> index{};  // the record shown; none for the header row
    std::string style{};                 // "" for record rows, "--end-index: {};" for the ghost
    std::vector<GroupEntry> groups{};
    std::optional<reactive::Lens<std::vector<Record>>> items{};  // none only for a header row
    reactive::ReadSignal<std::vector<std::size_t>> selection{};  // the list's selection
    reactive::Callback<std::size_t, reactive::Event&> on_click{};
    reactive::Callback<std::size_t> on_remove{};
    reactive::Callback<std::size_t> on_edit{};
    reactive::Callback<std::size_t> on_play_toggle{};
    reactive::Callback<std::size_t, reactive::Event&> on_handle_press{};  // primary button on the handle
    // (event, record index, row_drag_state): the mouse entered the row.
    reactive::Callback<reactive::Event&, std::size_t, std::uint8_t> on_enter{};
    reactive::Callback<std::size_t> on_touch_press{};
    reactive::ReadSignal<double> seek_fraction{};  // the list's seek position, read while `seeking`
    // (record index, page x, pointer id; none for the mouse)
    reactive::Callback<std::size_t, double, std::optional<std::int64_t>> on_seek_start{};
    reactive::Callback<std::size_t> on_copy{};
    reactive::Callback<std::optional<std::size_t>> on_paste{};
    reactive::Callback<std::size_t, std::string> on_set_group{};  // "" for no group
    std::size_t report_index = 0;  // passed to every handler and used in the overlay id
    // Track rows: the preview entry calls it. Its presence alone makes the status memo track
    // previews (a Callback without a target counts as absent).
    reactive::Callback<std::size_t> on_preview{};
    double wave_left = 0;   // page x of the seek area's left edge
    double wave_width = 0;  // width of the seek area and the waveform, px
    bool selected = false;
    bool multi_selected = false;
    bool ghost = false;
    bool seekable = false;
    bool seek_armed = false;
    bool touch_press_enabled = false;
    bool seeking = false;
    bool has_menu = false;
    std::uint8_t row_drag_state = 0;  // 0 none, 1 shift up, 2 shift down, 3 the dragged row
    ListKind list_kind = ListKind::Main;

    friend bool operator==(const CueRowProps&, const CueRowProps&) = default;
};

template <RowTraits Traits>
reactive::Element cue_row(const CueRowProps<Traits>& props);

}  // namespace shared_ui::components

#include "components/cue_row/cue_row_impl.hpp"
