/*
 * Holds a play back until its tracks have their source information, within a time limit.
 * wait_for_sources finds the cue by id, asks tracks_awaiting_source which tracks still lack it,
 * and sleeps between looks. Only ids are kept over a sleep, because the store's list may change
 * meanwhile. An empty result also covers a cue that is gone, so the caller must look it up again.
 */
#include "engine/playback/source_wait.hpp"

#include <algorithm>
#include <chrono>

#include "core/log.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/track_preparation.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

namespace {

// Short against the wait itself: the cue starts at most this much after its source is known.
constexpr runtime::Duration source_poll = std::chrono::milliseconds(20);

// With a count of 0 no analysis is left to supply the information, so waiting would gain nothing.
bool awaits_source(const Track& track) {
    const AudioTrack* audio = track.audio();
    return audio && !audio->sourceinfo && audio->analysis_count > 0;
}

const Cue* cue_by_id(const PlaybackStore& store, const std::string& cue_id) {
    const auto index = cue_index(store, cue_id);
    return index ? &store.cues()[*index] : nullptr;
}

const Track* track_by_id(const Cue& cue, const std::string& track_id) {
    const auto it = std::find_if(cue.tracks.begin(), cue.tracks.end(), [&](const Track& t) { return t.id == track_id; });
    return it == cue.tracks.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::size_t> cue_index(const PlaybackStore& store, const std::string& cue_id) {
    const auto& cues = store.cues();
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == cue_id; });
    if (found == cues.end()) return std::nullopt;
    return static_cast<std::size_t>(found - cues.begin());
}

// An index past the cue's end gives an empty list. A single track is taken whatever its tags; in a
// whole cue an untagged track passes, since all_of over nothing is true.
std::vector<std::string> tracks_awaiting_source(const Cue& cue, std::optional<std::size_t> single_track,
                                                const TagTest& tag_test) {
    std::vector<std::string> waiting;
    if (single_track) {
        if (*single_track < cue.tracks.size() && awaits_source(cue.tracks[*single_track])) {
            waiting.push_back(cue.tracks[*single_track].id);
        }
        return waiting;
    }
    for (const Track& track : cue.tracks) {
        if (awaits_source(track) && std::all_of(track.tags.begin(), track.tags.end(), tag_test)) waiting.push_back(track.id);
    }
    return waiting;
}

// The id and tag test are copies because they are used after suspensions; the store is a reference
// and must outlive the task.
runtime::Task<std::vector<std::string>> wait_for_sources(PlaybackStore& store, std::string cue_id,
                                                         std::optional<std::size_t> single_track, TagTest tag_test) {
    const runtime::TimePoint deadline = runtime::UiExecutor::current().clock().now() + file_open_limit.to_chrono();
    bool told = false;
    for (;;) {
        // Looked up anew each round: a pointer kept across the sleep could dangle.
        const Cue* cue = cue_by_id(store, cue_id);
        if (!cue) co_return std::vector<std::string>{};
        std::vector<std::string> waiting = tracks_awaiting_source(*cue, single_track, tag_test);
        if (waiting.empty()) co_return waiting;
        if (!told) {
            TLOG_INFO(manager_log_target, "play waits for the source of a track being analysed", kv("cue", cue_id),
                      kv("track", waiting.front()));
            told = true;
        }
        const runtime::TimePoint at = runtime::UiExecutor::current().clock().now();
        if (at >= deadline) {
            for (const std::string& id : waiting) {
                TLOG_ERROR(manager_log_target, "audio track source not known in time", kv("track", id));
                if (const Track* track = track_by_id(*cue, id)) {
                    store.push_notification(2, slow_open_notice(track->name));
                }
            }
            co_return waiting;
        }
        // Cut to the deadline: with 5 ms left it sleeps 5 ms, not 20, then looks one last time.
        co_await runtime::sleep_until(std::min(at + source_poll, deadline));
    }
}

}  // namespace tolvane::engine::playback
