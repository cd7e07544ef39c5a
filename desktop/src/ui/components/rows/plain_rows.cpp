/*
 * Gives the device rows a status that holds nothing but the preview flag.
 */
#include "ui/components/rows/status_parts.hpp"

namespace tolvane::ui::components::rows {

template <class R>
RowStatus PlainRows<R>::row_status(const reactive::Lens<std::vector<R>>& items, std::size_t index,
                                   const RowPlayback& playback, bool preview_tracking, const DeskRowsContext&) {
    return detail::with_record(items, index, [&](const R& record) {
        RowStatus status;
        status.previewing = detail::previewing(record.id, playback, preview_tracking);
        return status;
    });
}

// The template's body is visible only here and the header declares these instances `extern`, so a
// new record type needs a line in both places to link.
template struct PlainRows<engine::MidiDevice>;
template struct PlainRows<engine::ControlDevice>;
template struct PlainRows<engine::TimecodeSource>;

}  // namespace tolvane::ui::components::rows
