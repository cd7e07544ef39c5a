#pragma once
// The remote cue as the shared list, rows and pads show it. A remote cue carries no tracks, tags,
// waveform or timecode sources: its row shows number, group, name, finished and pinned, and its
// times from the snapshot's playback (SnapshotRowPlayback); there are no indicators and no
// waveform. The same traits serve `cue_list`/`cue_row` and `pad_grid`/`cue_pad`.
#include <cstddef>
#include <string>
#include <vector>

#include "components/cue_row/row_traits.hpp"
#include "components/cue_row/row_view.hpp"
#include "components/pad_grid/pad_traits.hpp"
#include "web_remote/snapshot.hpp"

namespace web_remote {

// The group tabs filter by the cue's group. The remote never edits a cue: its list and pads are
// read-only, so set_finished and set_pinned only keep the page's copy in step until the next
// snapshot.
struct RemoteCueRows : shared_ui::components::CueRecordRows<shared_ui::components::NamedRecordRows<RemoteCue>> {
    struct Context {};
    static constexpr shared_ui::components::RowType type = shared_ui::components::RowType::Cue;

    static Context use_row_context() { return {}; }
    static shared_ui::components::RowStatus row_status(const reactive::Lens<std::vector<Record>>& items,
                                                       std::size_t index, const shared_ui::RowPlayback& playback,
                                                       bool preview_tracking, const Context& context);

    // The live times while it plays, else the length the snapshot gives.
    static shared_ui::components::RowPlaybackView playback_view(const Record& r, const shared_ui::RowPlayback& playback);
    static std::vector<float> wave_overview(const Record&, const shared_ui::RowPlayback&) { return {}; }
    static std::vector<std::string> timecode_labels(const Record&, core::Duration, const shared_ui::RowPlayback&) {
        return {};
    }
};

static_assert(shared_ui::components::RowTraits<RemoteCueRows>);
static_assert(shared_ui::components::PadTraits<RemoteCueRows>);

}  // namespace web_remote
