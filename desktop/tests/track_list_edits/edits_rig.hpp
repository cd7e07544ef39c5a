#pragma once
// A store with cues whose tracks are named (and identified) by one letter each, so that a track
// list reads as "A B C" and the tests compare lists as text.
#include <string>
#include <vector>

#include "engine/state/cue_list.hpp"
#include "engine/state/track_list_edits.hpp"
#include "engine/track_edit.hpp"
#include "state/state_harness.hpp"

namespace edits_test {

using namespace state_test;

// Audio tracks A, B, ... from the letters of `letters` ("ABCD"); the track id is the letter.
inline std::vector<Track> letter_tracks(const std::string& letters) {
    std::vector<Track> tracks;
    for (char c : letters) {
        Track t = new_audio_track("out");
        t.id = t.name = std::string(1, c);
        tracks.push_back(t);
    }
    return tracks;
}

inline Cue cue_with(const std::string& id, std::vector<Track> tracks) {
    Cue cue = make_cue(id);
    cue.tracks = std::move(tracks);
    return cue;
}

// "A B C": the names of the cue's tracks.
inline std::string names(AppStore& store, std::size_t cue = 0) {
    std::string out;
    for (const auto& t : store.peek().project.cues.at(cue).tracks) out += (out.empty() ? "" : " ") + t.name;
    return out;
}

// "2 [0,2]": the selected row and the multi-selection.
inline std::string text(const TrackRowSelection& s) {
    std::string out = std::to_string(s.selected) + " [";
    for (std::size_t i = 0; i < s.multi.size(); ++i) out += (i ? "," : "") + std::to_string(s.multi[i]);
    return out + "]";
}

// The texts of the notifications pushed so far.
inline std::vector<std::string> notices(AppStore& store) {
    std::vector<std::string> out;
    for (const auto& n : store.peek().notifications) out.push_back(n.text);
    return out;
}

}  // namespace edits_test
