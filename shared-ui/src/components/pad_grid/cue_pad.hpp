#pragma once
// One pad of the pad grid: a large button for one row of a list (for the desk, one cue). A click
// fires the row; the pad shows its number, name and group colour, the elapsed and remaining
// times, a waveform whose played part fills as the row plays, and a button that stops it. While
// the grid is seek-ready (the command key is held) a press begins a seek drag, which the grid
// carries on across the window.
//
// The pad keeps only its hover and measured extent; firing, stopping and seeking go to the grid
// through the handlers, each called with the pad's `position`, so the grid hands every pad the
// same handlers and a pad whose row did not change skips its render. Live playback is read
// through the window's RowPlayback (the context `RowPlaybackHandle`); the playing fill is
// animated by the page from "data-started-at" and "data-duration", not by renders. UI thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/pad_grid/pad_rules.hpp"
#include "components/pad_grid/pad_traits.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/store.hpp"

namespace shared_ui::components {

template <PadTraits Traits>
struct CuePadProps {
    using Record = typename Traits::Record;

    // The grid's layout text, resize counter and fill-with-leading flag: when one changes, the
    // pad measures itself again.
    std::string grid_style{};
    std::uint32_t resize_tick = 0;
    bool fill_with_leading = false;
    std::optional<std::vector<GroupEntry>> groups{};  // none: no badge
    reactive::Lens<std::vector<Record>> items;  // required
    std::size_t position = 0;  // the row in `items`; the grid makes pads only for rows that exist
    bool fill = false;         // the strip's look: the name only; a click on a playing pad stops it
    bool seek_ready = false;
    bool seeking = false;       // this row is being seeked (drag running or its seek pending)
    double seek_fraction = 0;   // shown while `seeking`
    reactive::Callback<std::size_t> on_play{};
    reactive::Callback<std::size_t> on_stop{};
    // (position, left, width, page x, pointer id): a press began a seek; the fields of SeekStart,
    // with `mouse_pointer` for the mouse. Scalars only: the WebAssembly build's tail calls must
    // not carry a by-value record through the callback (see pad_rules.hpp).
    reactive::Callback<std::size_t, double, double, double, std::int64_t> on_seek_start{};
    // (position, left, width): the pad's measured horizontal extent.
    reactive::Callback<std::size_t, double, double> on_seek_area{};

    friend bool operator==(const CuePadProps&, const CuePadProps&) = default;
};

template <PadTraits Traits>
reactive::Element cue_pad(const CuePadProps<Traits>& props);

}  // namespace shared_ui::components

#include "components/pad_grid/cue_pad_impl.hpp"
