#include "ui/windows/edit_cue/play_commands.hpp"

#include <optional>
#include <utility>

#include "engine/playback/live_table.hpp"
#include "engine/state/play_gate.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::edit_cue {

namespace {

runtime::Task<void> play(state::AppStore& store, std::string cue_id, std::optional<std::size_t> track,
                         double fraction) {
    state::PlayOptions options;
    options.position = fraction;
    options.preview_track = track;
    options.advance_selection = false;
    (void)co_await state::play_cue(store, std::move(cue_id), options);
}

runtime::Task<void> stop(state::AppStore& store, std::string cue_id) {
    (void)co_await state::stop_cue_checked(store, std::move(cue_id));
}

}  // namespace

runtime::Task<void> toggle_cue_play(state::AppStore& store, std::string cue_id, bool live) {
    if (live) return stop(store, std::move(cue_id));
    return play(store, std::move(cue_id), std::nullopt, 0.0);
}

runtime::Task<void> play_cue_from(state::AppStore& store, std::string cue_id, double fraction) {
    return play(store, std::move(cue_id), std::nullopt, fraction);
}

runtime::Task<void> toggle_track_preview(state::AppStore& store, std::string cue_id, std::uint64_t track, bool live) {
    if (live) return stop(store, std::move(cue_id));
    return play(store, std::move(cue_id), static_cast<std::size_t>(track), 0.0);
}

runtime::Task<void> play_track_from(state::AppStore& store, std::string cue_id, std::uint64_t track, double fraction) {
    return play(store, std::move(cue_id), static_cast<std::size_t>(track), fraction);
}

bool track_in_live_cue(const state::AppStore& store, std::string_view track_id) {
    return engine::playback::find_live_track(store.peek().live_playback, track_id) != nullptr;
}

}  // namespace tolvane::ui::windows::edit_cue
