/*
 * Appends new tracks to a cue, and changes single audio tracks through lenses into the store. The
 * insert and append functions build a track with its starting values and pass it to one helper,
 * which pushes it at the end. Adding a file goes further: it checks the file, inserts an audio
 * track, names it, applies the output choice and then sends an event that carries the path, so the
 * track must already be in the store by then.
 */
#include "engine/state/track_list.hpp"

#include <algorithm>
#include <array>

#include "core/utf8.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/project/audio_files.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::state {
namespace {

// Returns the new track's index, taken inside the update right after the push; it holds until the
// list is next reordered or shortened.
std::size_t append(AppStore& store, std::size_t cue, Track track) {
    std::size_t index = 0;
    tracks_of(store, cue).update([&](std::vector<Track>& tracks) {
        tracks.push_back(std::move(track));
        index = tracks.size() - 1;
    });
    return index;
}

const std::string& default_output(AppStore& store) { return store.project().peek().settings.defaultoutput; }

}  // namespace

reactive::Lens<std::vector<Track>> tracks_of(AppStore& store, std::size_t cue) {
    return store.cue(cue).field(&Cue::tracks, cue_tracks_step);
}

std::size_t insert_new_track(AppStore& store, std::size_t cue) {
    return append(store, cue, new_audio_track(default_output(store)));
}
void append_control_track(AppStore& store, std::size_t cue) { append(store, cue, new_control_track()); }
// The go track is built with the id of the very cue it is added to.
void append_go_track(AppStore& store, std::size_t cue) { append(store, cue, new_go_track(store.cue(cue).peek().id)); }
void append_click_track(AppStore& store, std::size_t cue) {
    append(store, cue, new_click_track(default_output(store)));
}

std::optional<std::string> accepted_audio_stem(const std::filesystem::path& path) {
    if (!project::is_audio_file(path)) return std::nullopt;
    return project::file_stem_text(path);
}

void add_audio_track_from_file(AppStore& store, const std::filesystem::path& path, std::optional<OutputChoice> output,
                               std::size_t cue) {
    auto stem = accepted_audio_stem(path);
    // Both checks come before the insert, so a refused file or a cue index past the list leaves
    // the store untouched.
    if (!stem || cue >= store.cues().peek().size()) return;
    std::size_t i = insert_new_track(store, cue);
    auto track = tracks_of(store, cue).at(i);
    track.update([&](Track& t) { t.name = *stem; });
    if (output) {
        track.update([](Track& t) { t.trigger = Trigger::ImmediateWithDelay; });
        // audio() can be used without a check, as insert_new_track has just made an audio track at
        // this index.
        track.update([&](Track& t) { t.audio()->output = output->id; });
        track.update([&](Track& t) { t.audio()->outputname = output->name; });
        track.update([&](Track& t) { t.audio()->volume = output->volume; });
    }
    if (auto events = store.peek().remote.events) {
        // The main window writes the path and starts the analysis when it applies this. A file
        // added on its own is an import, so the on-import normalize and trim settings decide; a
        // file that came with an output choice (a multitrack recording) keeps the level chosen.
        TrackChangeEvent change{store.cue(cue).peek().id, track.peek().id, path.string()};
        // True with an output choice, false for a file added on its own.
        change.keep_settings = output.has_value();
        (void)events->send(std::move(change));
    }
}

void reset_track_automation(AppStore& store, const reactive::Lens<Track>& track) {
    auto audio = audio_track_selector(track);
    if (!audio) return;
    const std::string id = track.peek().id;
    audio->update([](AudioTrack& a) { a.envelope.clear(); });
    // Called after the store update, so the live track gets the emptied envelope; without this
    // hook only the stored track changes.
    if (store.services().set_live_track_envelope) store.services().set_live_track_envelope(id, audio->peek().envelope);
}

void rename_track_from_file(const reactive::Lens<Track>& track) {
    auto audio = audio_track_selector(track);
    if (!audio) return;
    std::string path = audio->peek().path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, since filename() of "/music/take/" would be empty while
    // "/music/take" gives "take". A lone "/" is kept and ends at the next check.
    const std::filesystem::path name = std::filesystem::path(path).filename();
    if (name.empty() || name == "..") return;
    // A name without a dot, or whose only dot leads, is its own stem.
    std::string stem = name.stem().string();
    if (!core::is_valid_utf8(stem)) return;
    // Writes through the name field alone, so the rest of the track stays as it is.
    track.field(&Track::name, 1).write(std::move(stem));
}

}  // namespace tolvane::engine::state
