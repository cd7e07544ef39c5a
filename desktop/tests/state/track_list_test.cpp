#include <gtest/gtest.h>

#include "engine/state/track_list.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

TEST(TrackList, AudioFilesByTheirExtension) {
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
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    (*h).field(&GlobalStore::remote, StoreField::remote).update([&](RemoteServerState& r) { r.events = tx; });
    add_audio_track_from_file(*h, "/a/Kick.WAV", std::nullopt, 0);
    add_audio_track_from_file(*h, "/a/notes.txt", std::nullopt, 0);
    add_audio_track_from_file(*h, "/a/bass.flac", OutputChoice{"o2", "Bass", 0.5}, 0);
    const auto& tracks = (*h).peek().project.cues[0].tracks;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Kick");
    EXPECT_EQ(tracks[0].trigger, Trigger::AfterPreviousWithDelay);
    EXPECT_EQ(tracks[0].audio()->output, "out");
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

}  // namespace
}  // namespace state_test
