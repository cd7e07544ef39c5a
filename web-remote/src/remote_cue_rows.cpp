/*
 * Builds a cue row's status by joining its snapshot record with the playback for that cue's id.
 */
#include "web_remote/remote_cue_rows.hpp"

namespace web_remote {

shared_ui::components::RowStatus RemoteCueRows::row_status(const reactive::Lens<std::vector<Record>>& items,
                                                           std::size_t index, const shared_ui::RowPlayback& playback,
                                                           bool, const Context&) {
    return shared_ui::components::with_record(items, index, [&](const RemoteCue& cue) {
        // Just `view` is filled in; the flag and the context have no part in the result.
        shared_ui::components::RowStatus status;
        status.view = playback_view(cue, playback);
        return status;
    });
}

shared_ui::components::RowPlaybackView RemoteCueRows::playback_view(const Record& r,
                                                                    const shared_ui::RowPlayback& playback) {
    // The length goes in as a callback, so it is worked out just when the shared code asks for it.
    return shared_ui::components::playback_view(r.id, playback,
                                                [&] { return core::Duration::from_millis(r.length_ms); });
}

}  // namespace web_remote
