#pragma once
// What the desk's status memos share: reading the row's record, the device states and the
// indicator records. Internal to the rows library.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "ui/components/rows/row_types.hpp"

namespace tolvane::ui::components::rows::detail {

using engine::playback::RouteState;
using shared_ui::components::IndicatorSeverity;
using shared_ui::components::RowIndicator;
using shared_ui::components::with_record;

inline RowIndicator indicator(std::string_view icon, IndicatorSeverity severity, std::string_view text) {
    return {&shared_ui::asset(icon), severity, text};
}

// `f(status)` with the device states the device manager reported, read subscribed; all normal
// without a store.
template <class F>
decltype(auto) with_device_status(const DeskRowsContext& context, F&& f) {
    static const engine::state::PlaybackDeviceStatus nothing_reported;
    if (!context.store) return std::forward<F>(f)(nothing_reported);
    return context.store->field(&engine::state::GlobalStore::device_status, engine::state::StoreField::device_status)
        .with(std::forward<F>(f));
}

inline bool previewing(const std::string& id, const RowPlayback& playback, bool preview_tracking) {
    return preview_tracking && playback.is_previewing(id);
}

// The status of a row that shows its record's playback (the cue and track rows): `view(record,
// playback)`, `indicators(record, playback, context)` and the preview flag.
template <class R, class View, class Indicators>
RowStatus playing_row_status(const reactive::Lens<std::vector<R>>& items, std::size_t index,
                             const RowPlayback& playback, bool preview_tracking, const DeskRowsContext& context,
                             View view, Indicators indicators) {
    return with_record(items, index, [&](const R& record) {
        return RowStatus{view(record, playback), indicators(record, playback, context),
                         previewing(record.id, playback, preview_tracking)};
    });
}

}  // namespace tolvane::ui::components::rows::detail
