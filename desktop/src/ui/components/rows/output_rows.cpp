/*
 * Works out an output row's status: an error indicator when the device states report the output
 * unavailable, and the preview flag. The playback view keeps its defaults.
 */
#include "ui/components/rows/status_parts.hpp"

namespace tolvane::ui::components::rows {

RowStatus OutputRows::row_status(const reactive::Lens<std::vector<Record>>& items, std::size_t index,
                                 const RowPlayback& playback, bool preview_tracking, const Context& context) {
    return detail::with_record(items, index, [&](const engine::Output& output) {
        RowStatus status;
        const bool unavailable = detail::with_device_status(context, [&](const engine::state::PlaybackDeviceStatus& s) {
            auto it = s.outputs.find(output.id);
            // An output without an entry counts as available, so no indicator shows before
            // anything is reported or without a store.
            return it != s.outputs.end() && it->second.unavailable;
        });
        if (unavailable) {
            status.indicators.push_back(
                detail::indicator("icons/volume-x.svg", detail::IndicatorSeverity::Error, "Output device unavailable"));
        }
        status.previewing = detail::previewing(output.id, playback, preview_tracking);
        return status;
    });
}

}  // namespace tolvane::ui::components::rows
