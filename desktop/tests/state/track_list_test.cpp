/*
 * Checks how audio files become tracks of a cue, how a track takes its name from its file, and how
 * its automation is emptied. The tests put cues in a harness store, call the state function on the
 * store or on a lens into the track list, and read the result back with peek(). What leaves the
 * store is caught by an event channel or a service callback, put in place before the call.
 */
#include <gtest/gtest.h>

#include "engine/state/track_list.hpp"
#include "engine/track_edit.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

TEST(TrackList, AudioFilesByTheirExtension) {
    // The extension matches in either case and begins at the last dot, so "take.1.flac" gives
    // "take.1". A name that is nothing but an extension has no stem and is refused.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/a/Kick.WAV", "Kick"}, {"/a/take.1.flac", "take.1"}, {"/a/.wav", std::nullopt},
        {"/a/notes.txt", std::nullopt}, {"/a/song.aif", std::nullopt}, {"/a/song.opus", std::nullopt},
        {"/a/song", std::nullopt}, {"/a/loop.webm", "loop"},
    };
    for (auto [path, stem] : cases) EXPECT_EQ(accepted_audio_stem(path), stem) << path;
}

TEST(TrackList, AddedFilesBecomeNamedTracksAndAskForTheirPath) {
    Harness h;
    h.set_cues({make_cue("cue")});
    (*h).project().update([](auto& p) { p.settings.defaultoutput = "out"; });
    // Has to be in the store before the files are added, as the events go out through it.
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    (*h).field(&GlobalStore::remote, StoreField::remote).update([&](RemoteServerState& r) { r.events = tx; });
    add_audio_track_from_file(*h, "/a/Kick.WAV", std::nullopt, 0);
    add_audio_track_from_file(*h, "/a/notes.txt", std::nullopt, 0);
    add_audio_track_from_file(*h, "/a/bass.flac", OutputChoice{"o2", "Bass", 0.5}, 0);
    const auto& tracks = (*h).peek().project.cues[0].tracks;
    // The refused notes.txt leaves no track behind, so the second one is bass.flac.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Kick");
    EXPECT_EQ(tracks[0].trigger, Trigger::AfterPreviousWithDelay);
    EXPECT_EQ(tracks[0].audio()->output, "out");
    // The file's path is not written to the new track; it goes out in the event below, which names
    // the track by its id.
    EXPECT_TRUE(tracks[0].audio()->path.empty());
    EXPECT_EQ(tracks[1].trigger, Trigger::ImmediateWithDelay);
    EXPECT_EQ(tracks[1].audio()->output, "o2");
    EXPECT_EQ(tracks[1].audio()->volume, 0.5);
    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    const auto& change = std::get<TrackChangeEvent>(*first);
    EXPECT_EQ(change.cue_id, "cue");
    EXPECT_EQ(change.track_id, tracks[0].id);
    EXPECT_EQ(change.audio_path, "/a/Kick.WAV");
}

TEST(TrackList, RenameFromFileTakesTheStem) {
    // Renaming needs no known extension, unlike adding a file. A leading dot belongs to the name
    // and a trailing slash is passed over. Where no usable name comes out (an empty path, "..", or
    // a byte that is not UTF-8), the old name stays.
    const std::pair<const char*, const char*> cases[] = {
        {"/m/Intro Music.mp3", "Intro Music"}, {"/m/.hidden", ".hidden"}, {"/m/take.1.flac", "take.1"},
        {"/m/noext", "noext"}, {"/m/sub/", "sub"}, {"", "Keep"}, {"/m/..", "Keep"}, {"/m/\xff.wav", "Keep"},
    };
    for (auto [path, name] : cases) {
        Harness h;
        auto cue = make_cue("cue");
        Track t = new_audio_track("out");
        t.name = "Keep";
        t.autoname = true;
        t.audio()->path = path;
        cue.tracks = {t, new_go_track("cue")};
        h.set_cues({cue});
        auto tracks = (*h).cue(0).field(&Cue::tracks, 25);
        rename_track_from_file(tracks.at(0));
        // A go track has no file to be named after, so the call must leave its name alone.
        rename_track_from_file(tracks.at(1));
        EXPECT_EQ((*h).peek().project.cues[0].tracks[0].name, name) << path;
        EXPECT_TRUE((*h).peek().project.cues[0].tracks[0].autoname);
        EXPECT_EQ((*h).peek().project.cues[0].tracks[1].name, new_go_track("cue").name);
    }
}

TEST(TrackList, ResetAutomationEmptiesTheEnvelopeAndThePlayingTrackFollows) {
    Harness h;
    auto cue = make_cue("cue");
    Track audio = new_audio_track("out");
    audio.audio()->envelope = {{0.0f, -3.0f}, {1.0f, -6.0f}, {2.0f, 0.0f}};
    Track go = new_go_track("cue");
    cue.tracks = {audio, go};
    h.set_cues({cue});
    std::vector<std::pair<std::string, std::size_t>> live;
    (*h).services().set_live_track_envelope = [&](const std::string& id, const std::vector<EnvelopePoint>& points) {
        live.emplace_back(id, points.size());
    };
    auto tracks = (*h).cue(0).field(&Cue::tracks, 25);
    reset_track_automation(*h, tracks.at(0));
    // A go track has no envelope: nothing changes and nothing is sent on, which is why `live` ends
    // with a single entry, of 0 points.
    reset_track_automation(*h, tracks.at(1));
    EXPECT_TRUE((*h).peek().project.cues[0].tracks[0].audio()->envelope.empty());
    EXPECT_EQ(live, (std::vector<std::pair<std::string, std::size_t>>{{audio.id, 0}}));
}

}  // namespace
}  // namespace state_test
