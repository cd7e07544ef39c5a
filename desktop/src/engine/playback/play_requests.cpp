/*
 * Starts cues without an operator, from position zero, through the same scheduling call; only the
 * play mode tells an automatic start from a loop pass. The retry polls instead: it notes the stop
 * counters, then wakes each second, rechecks them together with the cue under the playback lock,
 * and makes one automatic start as soon as a track could sound.
 */
#include "engine/playback/play_requests.hpp"

#include <algorithm>
#include <optional>

#include "core/log.hpp"
#include "engine/playback/cue_play.hpp"
#include "engine/playback/output_routing.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

// The scope is named, not a temporary inside the co_await: g++ 12 frees such a temporary's string
// twice.
runtime::Task<void> play_cue_auto(PlaybackManager& manager, PlaybackServices services, std::size_t index) {
    const PlayScope scope;
    co_await schedule_cue_playback(manager, services, scope, index, 0.0, PlayMode::Automatic);
}

runtime::Task<void> play_cue_loop_pass(PlaybackManager& manager, PlaybackServices services, std::size_t index) {
    const PlayScope scope;
    co_await schedule_cue_playback(manager, services, scope, index, 0.0, PlayMode::LoopRestart);
}

namespace {

// Follows the same order as routing, the output first and then its backup, so the retry does not
// wait for a device that a play could do without.
bool output_live(const PlaybackManager& manager, const PlaybackStore& store, const std::string& output_id) {
    const auto output = find_output_by_id(store, output_id);
    if (!output) return false;
    if (live_device_key(manager, *output)) return true;
    const auto backup = find_output_by_id(store, output->backup);
    return backup && live_device_key(manager, *backup);
}

// The index of the looping cue and whether one of its tracks can play now; none when it is gone.
std::optional<std::pair<std::size_t, bool>> looping_cue_state(const PlaybackManager& manager, const PlaybackStore& store,
                                                              const std::string& cue_id) {
    // The cue is searched by id on each call because its index may change between polls; the
    // caller gets the current one.
    const auto& cues = store.cues();
    const auto cue = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == cue_id && c.loop; });
    if (cue == cues.end()) return std::nullopt;
    const bool playable = std::any_of(cue->tracks.begin(), cue->tracks.end(), [&](const Track& track) {
        const bool tags_hold = std::all_of(track.tags.begin(), track.tags.end(), [&](const TrackTag& tag) {
            // A tag holds when its state equals what the track asks for, so an inactive tag
            // satisfies a track that requires it inactive.
            return store.tag_active(tag.id) == tag.requiresactive;
        });
        return tags_hold && (track.audio() || track.click()) && output_live(manager, store, track_output_id(track));
    });
    return std::pair{static_cast<std::size_t>(cue - cues.begin()), playable};
}

}  // namespace

// The id and services are taken by value because the coroutine suspends for seconds at a time; the
// manager is a reference and must outlive it.
runtime::Task<void> retry_looping_cue(PlaybackManager& manager, PlaybackServices services, std::string cue_id) {
    const PlaybackStore& store = *services.store;
    std::pair<std::uint64_t, std::uint64_t> snapshot;
    {
        auto guard = co_await manager.lock();
        // Taken once before the first sleep, so that a stop arriving during any wait shows up as a
        // difference.
        snapshot = stop_snapshot(manager, cue_id);
    }
    TLOG_INFO(manager_log_target, "looping cue had nothing to play; retrying until its output is up", kv("cue", cue_id));
    for (;;) {
        co_await runtime::sleep(std::chrono::seconds(1));
        std::optional<std::pair<std::size_t, bool>> state;
        {
            auto guard = co_await manager.lock();
            if (stop_snapshot(manager, cue_id) != snapshot) co_return;
            state = looping_cue_state(manager, store, cue_id);
        }
        if (!state) co_return;
        // Something else has started the cue meanwhile; another start would play it twice.
        if (store.live_playback().live_cues.contains(cue_id)) co_return;
        if (state->second) {
            co_await play_cue_auto(manager, services, state->first);
            co_return;
        }
    }
}

}  // namespace tolvane::engine::playback
