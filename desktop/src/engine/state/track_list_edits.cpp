#include "engine/state/track_list_edits.hpp"

namespace tolvane::engine::state {

TrackRowSelection click_track_row(const TrackRowSelection& selection, std::uint64_t, bool) { return selection; }
TrackRowSelection move_cue_tracks(AppStore&, const std::string&, const TrackRowSelection& selection, std::uint64_t,
                                  std::uint64_t) {
    return selection;
}
std::size_t append_audio_files(AppStore&, const std::string&, const std::vector<std::filesystem::path>&) { return 0; }
TrackRowSelection drop_audio_files(AppStore&, const std::string&, const TrackRowSelection& selection,
                                   const std::vector<std::filesystem::path>&, std::optional<std::uint64_t>) {
    return selection;
}
void copy_cue_tracks(AppStore&, const std::string&, const TrackRowSelection&, std::uint64_t) {}
std::uint64_t paste_cue_tracks(AppStore&, const std::string&, std::uint64_t selected, std::optional<std::uint64_t>) {
    return selected;
}
std::vector<std::string> tracks_to_delete(AppStore&, const std::string&, const TrackRowSelection&, std::uint64_t) {
    return {};
}
runtime::Task<void> delete_confirmed_tracks(AppStore&, std::string, std::vector<std::string>,
                                            reactive::Signal<std::uint64_t>, AlertReplyReceiver,
                                            std::function<void(std::int64_t)>) {
    co_return;
}
runtime::Task<void> remove_cue_track(AppStore&, std::string, std::string) { co_return; }
bool add_marker_at_playhead(AppStore&, const std::string&, const std::string&) { return false; }

}  // namespace tolvane::engine::state
