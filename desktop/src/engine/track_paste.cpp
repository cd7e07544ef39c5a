/*
 * Adapts copied tracks, in place, to the cue that receives them. References are handled in a
 * second pass over the copies, after the first has gathered or renumbered the markers, since a
 * reference may stand before the track it names. For copies from another cue, dropping belongs
 * before renumbering: afterwards an outside reference could equal a newly given id and pass for an
 * inner one.
 */
#include "engine/track_paste.hpp"

#include <limits>
#include <map>
#include <set>
#include <string>

#include "engine/track_edit.hpp"

namespace tolvane::engine {

void drop_outside_references(std::vector<Track>& copies) {
    std::set<std::string> ids;
    std::set<std::int32_t> markers;
    for (const Track& track : copies) {
        ids.insert(track.id);
        if (const AudioTrack* audio = track.audio()) {
            for (const TrackMarker& marker : audio->markers) markers.insert(marker.id);
        }
    }
    for (Track& track : copies) {
        if (!markers.contains(track.marker)) track.marker = 0;
        if (AudioTrack* audio = track.audio()) {
            if (!ids.contains(audio->syncclick)) audio->syncclick.clear();
        } else if (ClickTrack* click = track.click()) {
            if (!markers.contains(click->endmarker)) click->endmarker = 0;
        }
    }
}

void fit_copies_to_cue(std::vector<Track>& copies, const Cue& cue) {
    constexpr std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    // When the cue has no free id left, the copies' markers all get 4294967295.
    std::uint32_t next = next_marker_id(cue).value_or(last);
    std::map<std::int32_t, std::int32_t> renumbered;
    for (Track& track : copies) {
        if (GoTrack* go = track.go();
            go && (go->mode == GoAction::StopAllCues || go->mode == GoAction::StopAllCuesBefore)) {
            go->target = cue.id;
        }
        if (AudioTrack* audio = track.audio()) {
            for (TrackMarker& marker : audio->markers) {
                renumbered[marker.id] = marker_id_value(next);  // a repeated old id: the later marker wins
                marker.id = marker_id_value(next);
                // Stays at the top instead of wrapping to 0, the value for no marker.
                if (next != last) ++next;
            }
        }
    }
    // 0 names no marker: it is never rewritten, even when a stored marker carried 0 as its id.
    const auto follow = [&](std::int32_t& reference) {
        if (reference == 0) return;
        // Each reference is looked up once, by its old id: with new ids from 8, markers 3 and 8
        // become 8 and 9, and a reference to 3 ends at 8, not 9.
        if (const auto it = renumbered.find(reference); it != renumbered.end()) reference = it->second;
    };
    for (Track& track : copies) {
        follow(track.marker);
        if (AudioTrack* audio = track.audio()) {
            follow(audio->syncmarker);
        } else if (ClickTrack* click = track.click()) {
            follow(click->endmarker);
        }
    }
}

void clear_audio_track_analysis(AudioTrack& audio) {
    audio.sourceinfo.reset();
    audio.peaks.reset();
}

}  // namespace tolvane::engine
