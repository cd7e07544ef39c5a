#include "engine/state/track_list.hpp"

#include <algorithm>
#include <array>

#include "core/utf8.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine::state {
namespace {

constexpr std::array<std::string_view, 13> audio_extensions{"mp3", "mp2", "wav", "ogg", "caf", "mp4", "m4a",
                                                            "mkv", "wma", "asf", "flac", "aiff", "webm"};

reactive::Lens<std::vector<Track>> tracks_of(AppStore& store, std::size_t cue) {
    return store.cue(cue).field(&Cue::tracks, 25);
}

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

std::size_t insert_new_track(AppStore& store, std::size_t cue) {
    return append(store, cue, new_audio_track(default_output(store)));
}
void append_control_track(AppStore& store, std::size_t cue) { append(store, cue, new_control_track()); }
void append_go_track(AppStore& store, std::size_t cue) { append(store, cue, new_go_track(store.cue(cue).peek().id)); }
void append_click_track(AppStore& store, std::size_t cue) {
    append(store, cue, new_click_track(default_output(store)));
}

std::optional<std::string> accepted_audio_stem(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::string whole = path.string();
    if (!core::is_valid_utf8(whole)) return std::nullopt;
    auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    // Only ASCII letters can match the list, so lowering ASCII decides like full lower-casing.
    for (auto& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext.size() < 3 || ext.size() > 4) return std::nullopt;
    if (std::find(audio_extensions.begin(), audio_extensions.end(), ext) == audio_extensions.end()) return std::nullopt;
    return name.substr(0, dot);
}

void add_audio_track_from_file(AppStore& store, const std::filesystem::path& path, std::optional<OutputChoice> output,
                               std::size_t cue) {
    auto stem = accepted_audio_stem(path);
    if (!stem || cue >= store.cues().peek().size()) return;
    std::size_t i = insert_new_track(store, cue);
    auto track = tracks_of(store, cue).at(i);
    track.update([&](Track& t) { t.name = *stem; });
    if (output) {
        track.update([](Track& t) { t.trigger = Trigger::ImmediateWithDelay; });
        track.update([&](Track& t) { t.audio()->output = output->id; });
        track.update([&](Track& t) { t.audio()->outputname = output->name; });
        track.update([&](Track& t) { t.audio()->volume = output->volume; });
    }
    if (auto events = store.peek().remote.events) {
        // The main window writes the path and starts the analysis when it applies this.
        (void)events->send(TrackChangeEvent{store.cue(cue).peek().id, track.peek().id, path.string()});
    }
}

void reset_track_automation(AppStore& store, const reactive::Lens<Track>& track) {
    auto audio = audio_track_selector(track);
    if (!audio) return;
    const std::string id = track.peek().id;
    audio->update([](AudioTrack& a) { a.envelope.clear(); });
    if (store.services().set_live_track_envelope) store.services().set_live_track_envelope(id, audio->peek().envelope);
}

void rename_track_from_file(const reactive::Lens<Track>& track) {
    auto audio = audio_track_selector(track);
    if (!audio) return;
    std::string path = audio->peek().path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::filesystem::path name = std::filesystem::path(path).filename();
    if (name.empty() || name == "..") return;
    // A name without a dot, or whose only dot leads, is its own stem.
    std::string stem = name.stem().string();
    if (!core::is_valid_utf8(stem)) return;
    track.field(&Track::name, 1).write(std::move(stem));
}

}  // namespace tolvane::engine::state
