#include "ui/windows/edit_cue/selected_track.hpp"

#include <algorithm>

#include "engine/state/cue_list.hpp"
#include "engine/state/track_list.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::edit_cue {

using engine::Track;

std::optional<reactive::Lens<std::vector<Track>>> edited_tracks(state::AppStore& store, const std::string& cue_id,
                                                                std::uint64_t& hint) {
    const auto index = state::cue_index_by_id(store, cue_id, hint);
    if (!index) return std::nullopt;
    hint = *index;
    return state::tracks_of(store, *index);
}

std::optional<SelectedTrack> selected_track_for_render(const EditCueProps& props, std::uint64_t& hint) {
    const std::uint64_t index = props.state.selected_track.read();
    auto tracks = edited_tracks(*props.store, props.cue_id, hint);
    if (!tracks) return std::nullopt;
    auto track = tracks->at(index);
    if (!track.exists()) {
        // Subscribes to the entry that is not there yet; an insert into the list
        // wakes it.
        (void)track.try_read();
        return std::nullopt;
    }
    return SelectedTrack{hint, index, std::move(*tracks), std::move(track)};
}

std::optional<FoundTrack> track_by_id(state::AppStore& store, const std::string& cue_id, const std::string& track_id) {
    std::uint64_t hint = state::unknown_cue_index;
    auto tracks = edited_tracks(store, cue_id, hint);
    if (!tracks) return std::nullopt;
    const auto& list = tracks->peek();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Track& t) { return t.id == track_id; });
    if (it == list.end()) return std::nullopt;
    return FoundTrack{std::move(*tracks), static_cast<std::size_t>(it - list.begin())};
}

bool shows_waveform(const Track& track) noexcept {
    const engine::AudioTrack* audio = track.audio();
    return audio && audio->peaks != nullptr;
}

}  // namespace tolvane::ui::windows::edit_cue
