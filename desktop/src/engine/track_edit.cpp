/*
 * Builds new tracks of each kind, shuffles a cue's tracks, computes where rows land in a move,
 * finds a free marker id and tests tag conditions. The four track makers share one helper that
 * gives a fresh id and leaves the remaining fields at the track's defaults. Only the shuffle
 * changes its caller's data, reordering the list in place; the other functions return a result.
 * The random generator is the one piece of state kept here between calls.
 */
#include "engine/track_edit.hpp"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "core/record_id.hpp"
#include "engine/cue_timing.hpp"

namespace tolvane::engine {
namespace {

Track new_track(std::string_view name, bool autoname, TrackKind kind) {
    Track track;
    track.id = core::new_record_id();
    track.name = std::string(name);
    track.autoname = autoname;
    track.kind = std::move(kind);
    return track;
}

}  // namespace

Track new_audio_track(const std::string& default_output) {
    AudioTrack audio;
    audio.output = default_output;
    return new_track(default_audio_track_name, false, std::move(audio));
}

Track new_control_track() { return new_track(default_control_track_name, true, ControlTrack{}); }

Track new_go_track(const std::string& cue_id) {
    GoTrack go;
    go.target = cue_id;
    return new_track(default_go_track_name, true, std::move(go));
}

Track new_click_track(const std::string& default_output) {
    ClickTrack click;
    click.output = default_output;
    return new_track(default_click_track_name, false, std::move(click));
}

// The generator is seeded once per thread, on that thread's first call, so threads share no state
// and need no lock. lo must not exceed hi, or the distribution's behaviour is undefined.
std::uint64_t thread_random_index(std::uint64_t lo, std::uint64_t hi) {
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;  // getrandom(2) on Linux
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(generator);
}

void shuffle_cue_tracks(std::vector<Track>& tracks, const UniformIndex& random) {
    const std::size_t n = tracks.size();
    if (n > 0) {
        // With two or more tracks n / 2 is at least 1, so the old first track never stays first:
        // of 5 tracks, one from positions 2 to 4 takes its place.
        const std::size_t j = static_cast<std::size_t>(random(n / 2, n - 1));
        std::swap(tracks[0], tracks[j]);
    }
    if (n > 2) {
        // Fisher-Yates over positions 1..n-1, numbered 0..n-2 among themselves.
        for (std::size_t k = 1; k <= n - 2; ++k) {
            const std::size_t j = static_cast<std::size_t>(random(0, k));
            std::swap(tracks[1 + k], tracks[1 + j]);
        }
    }
    // Runs last, because which references point forward depends on the final order.
    prune_sync_click_refs(tracks);
}

// With selection {1, 3} of 6 rows moved from 1 to 4, the unselected rows 0, 2 and 4 precede the
// block, so it starts at 3: row 3 lands at 4, row 2 at 1 and row 5 at 5.
SelectionMove selection_move_index(std::uint64_t row_count, std::span<const std::uint64_t> selection,
                                   std::uint64_t from, std::uint64_t to, std::uint64_t row) noexcept {
    const auto selected = [&](std::uint64_t i) { return std::find(selection.begin(), selection.end(), i) != selection.end(); };
    const bool moving_down = to > from;
    std::uint64_t block_start = 0;
    for (std::uint64_t i = 0; i < row_count; ++i) {
        const bool before = moving_down ? i <= to : i < to;
        if (before && !selected(i)) ++block_start;
    }
    if (const auto at = std::find(selection.begin(), selection.end(), row); at != selection.end()) {
        return {block_start, block_start + static_cast<std::uint64_t>(at - selection.begin())};
    }
    const auto below = static_cast<std::uint64_t>(
        std::count_if(selection.begin(), selection.end(), [&](std::uint64_t s) { return s < row; }));
    // The row's index among the unselected rows; this needs a selection without repeats, as a
    // repeated row would be subtracted twice.
    const std::uint64_t rest = row - below;
    return {block_start, rest < block_start ? rest : rest + selection.size()};
}

std::optional<std::uint32_t> next_marker_id(const Cue& cue) noexcept {
    std::uint32_t largest = 0;
    const auto see = [&](std::int32_t id) { largest = std::max(largest, marker_number(id)); };
    for (const Track& track : cue.tracks) {
        see(track.marker);
        if (const AudioTrack* audio = track.audio()) {
            see(audio->syncmarker);
            for (const TrackMarker& marker : audio->markers) see(marker.id);
        } else if (const ClickTrack* click = track.click()) {
            // A reference to a marker that does not exist yet must not come true by accident.
            see(click->endmarker);
        }
    }
    // Adding 1 here would wrap to 0, which as a reference names no marker.
    if (largest == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return largest + 1;
}

bool track_tag_condition(std::span<const Tag> tags, std::string_view tag_id, bool requires_active) noexcept {
    const auto tag = std::find_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.id == tag_id; });
    // An unknown tag fails the condition even when the tag is required to be inactive.
    return tag != tags.end() && tag->active == requires_active;
}

bool track_tags_allow(const Track& track, std::span<const Tag> tags) noexcept {
    return std::all_of(track.tags.begin(), track.tags.end(),
                       [&](const TrackTag& c) { return track_tag_condition(tags, c.id, c.requiresactive); });
}

}  // namespace tolvane::engine
