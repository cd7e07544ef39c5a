/*
 * Checks how the audio paths stored in a project are turned into paths of files that exist on this
 * machine. The MediaPaths tests cover the text helpers that classify, join and split paths without
 * touching the disk. The Resolve tests build real files in a temporary folder, make a project from
 * pairs of path and relative path, resolve it against the project folder and read the tracks back
 * by position. A cleared relative path means that a file was found; a kept one means that the
 * track was left for later. The last test runs the same resolving through the job that loads a
 * project file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/project/media_paths.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/track_edit.hpp"
#include "support/temp_folder.hpp"

namespace project_ops_test {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;
using test_support::TempFolder;
using project::Project;

// Each track gets the same id "t", so the tests tell tracks apart by their index.
Track linked_audio_track(std::string path, std::string relpath) {
    Track t;
    t.id = "t";
    AudioTrack a;
    a.path = std::move(path);
    a.relpath = std::move(relpath);
    t.kind = std::move(a);
    return t;
}

// One cue with one audio track per (path, relpath) pair.
Project project_with(const std::vector<std::pair<std::string, std::string>>& tracks) {
    Project p;
    Cue cue;
    cue.id = "c";
    // Track i comes from pair i, which lets the tests compare results with their input by index.
    for (const auto& [path, rel] : tracks) cue.tracks.push_back(linked_audio_track(path, rel));
    p.cues.push_back(std::move(cue));
    return p;
}

// Dereferences the track's audio part unchecked, so index i must name an audio track, as those
// from project_with are.
const AudioTrack& audio(const Project& p, std::size_t i) { return *p.cues[0].tracks[i].audio(); }

TEST(MediaPaths, AbsoluteTestIsTextual) {
    // A leading slash or backslash is enough, and so is a letter, a colon and a separator.
    // "C:a.wav" lacks the separator and "1:\a" has a digit for a drive, so both count as relative.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Show\\a.wav", true}, {"c:/a.wav", true}, {"\\\\server\\share\\a.wav", true}, {"\\a.wav", true},
        {"/home/a.wav", true},     {"C:a.wav", false}, {"C:", false},  {"1:\\a", false},
        {"a.wav", false},          {"./a.wav", false}, {"", false},    {"..\\a.wav", false},
    };
    for (auto [text, absolute] : cases) EXPECT_EQ(project::is_absolute_path_text(text), absolute) << text;
}

TEST(MediaPaths, JoinSplitsOnSlashOnly) {
    EXPECT_EQ(project::join_on_folder("/f", "./Audio//x.wav"), fs::path("/f/Audio/x.wav"));
    // Path equality compares components without resolving "..", so this fails if the join
    // collapses it to "/x.wav".
    EXPECT_EQ(project::join_on_folder("/f", "../x.wav"), fs::path("/f/../x.wav"));
    EXPECT_EQ(project::join_on_folder("/f", "Audio\\x.wav"), fs::path("/f/Audio\\x.wav"));
    EXPECT_EQ(project::join_on_folder("", "a/b.wav"), fs::path("a/b.wav"));
    // An empty relative path must add no trailing separator, since "/f/" and "/f" compare unequal
    // as paths.
    EXPECT_EQ(project::join_on_folder("/f", ""), fs::path("/f"));
}

TEST(MediaPaths, SplitTakesBothSeparators) {
    using V = std::vector<std::string>;
    EXPECT_EQ(project::split_path_components("D:\\Show\\Audio\\Intro.wav"), (V{"D:", "Show", "Audio", "Intro.wav"}));
    // Empty components are dropped, so the double backslash of a network path leaves no trace and
    // the server name comes first.
    EXPECT_EQ(project::split_path_components("\\\\server\\share/a.wav"), (V{"server", "share", "a.wav"}));
    EXPECT_EQ(project::split_path_components("//"), V{});
    EXPECT_EQ(project::split_path_components("a//b/"), (V{"a", "b"}));
}

struct Resolve : ::testing::Test {
    TempFolder temp;
    // Initialised from temp, so it must stay declared after it: members are initialised in
    // declaration order.
    fs::path folder = temp.path / "show";
    Resolve() { fs::create_directories(folder); }
    std::string s(const fs::path& p) { return p.string(); }
};

TEST_F(Resolve, ExistingAbsolutePathClearsRelpath) {
    auto file = temp.file("elsewhere/a.wav");
    // The relative path would also lead to a file. The existing absolute path still wins, and the
    // relative one is cleared as no longer needed.
    temp.file("show/Audio/a.wav");
    auto p = project_with({{s(file), "Audio/a.wav"}});
    project::resolve_media_paths(p, folder);
    EXPECT_EQ(audio(p, 0).path, s(file));
    EXPECT_EQ(audio(p, 0).relpath, "");
    EXPECT_EQ(p.project_folder, s(folder));
}

TEST_F(Resolve, MissingPathFoundThroughRelpath) {
    temp.file("show/Audio/x.wav");
    // Lies beside the project folder, not in it, as the target for "../x.wav".
    temp.file("x.wav");
    auto p = project_with({
        {"/gone/Audio/x.wav", "Audio/x.wav"},
        {"C:\\Show\\Audio\\x.wav", "./Audio//x.wav"},
        {"/gone/x.wav", "../x.wav"},
    });
    project::resolve_media_paths(p, folder);
    EXPECT_EQ(audio(p, 0).path, s(folder / "Audio/x.wav"));
    EXPECT_EQ(audio(p, 1).path, s(folder / "Audio/x.wav"));
    EXPECT_EQ(audio(p, 2).path, s(folder / ".." / "x.wav"));  // ".." stays a component
    for (int i = 0; i < 3; ++i) EXPECT_EQ(audio(p, i).relpath, "") << i;
}

TEST_F(Resolve, RulesThatKeepOrJoin) {
    temp.file("show/Audio/x.wav");
    fs::create_directories(folder / "AFolder");
    auto p = project_with({
        {"/gone/x.wav", "C:\\Show\\Audio\\x.wav"},  // absolute relpath ignored: both kept
        {"/gone/x.wav", ""},                       // nothing usable: both kept
        {"/gone/x.wav", "Audio/nothere.wav"},      // relpath missing: both kept
        {"bare.wav", ""},                          // relative path: joined untested
        {"", "Audio/x.wav"},                       // empty path: skipped
        {s(folder / "AFolder"), "Audio/x.wav"},    // a folder is not a file: falls to relpath
        {"C:\\gone\\x.wav", ""},                   // a Windows path is absolute here too
        {"\\\\server\\share\\x.wav", "Audio/x.wav"},
    });
    project::resolve_media_paths(p, folder);
    EXPECT_EQ(audio(p, 0).path, "/gone/x.wav");
    EXPECT_EQ(audio(p, 0).relpath, "C:\\Show\\Audio\\x.wav");
    EXPECT_EQ(audio(p, 1).path, "/gone/x.wav");
    EXPECT_EQ(audio(p, 2).relpath, "Audio/nothere.wav");
    // No bare.wav exists in the folder; a relative path is joined without looking for the file.
    EXPECT_EQ(audio(p, 3).path, s(folder / "bare.wav"));
    EXPECT_EQ(audio(p, 4).path, "");
    // An empty path skips the track before its relative path is considered, although that one
    // leads to a real file.
    EXPECT_EQ(audio(p, 4).relpath, "Audio/x.wav");
    EXPECT_EQ(audio(p, 5).path, s(folder / "Audio/x.wav"));
    // Were this path taken for relative, it would be joined to the project folder as bare.wav was.
    EXPECT_EQ(audio(p, 6).path, "C:\\gone\\x.wav");
    EXPECT_EQ(audio(p, 7).path, s(folder / "Audio/x.wav"));
}

// Many tracks in one folder are answered from the folder (its listing, or its absence) rather
// than file by file: the answers must be the same as for a few tracks.
TEST_F(Resolve, ManyFilesInOneFolderAnswerAsOneByOne) {
    const auto audio_folder = folder / "Audio";
    std::vector<std::pair<std::string, std::string>> tracks;
    for (int i = 0; i < 20; ++i) {
        const auto name = "f" + std::to_string(i) + ".wav";
        temp.file("show/Audio/" + name);
        // The relative path leads nowhere on purpose, so it is cleared only when the track's own
        // path names a file.
        tracks.emplace_back(s(audio_folder / name), "Audio/nothere.wav");
    }
    fs::create_symlink(audio_folder / "f0.wav", audio_folder / "link.wav");
    // The target gone.wav is not created, so the link has an entry in the listing but no file
    // behind it.
    fs::create_symlink(audio_folder / "gone.wav", audio_folder / "dangling.wav");
    fs::create_directories(audio_folder / "sub.wav");
    fs::create_symlink(audio_folder / "sub.wav", audio_folder / "folderlink.wav");
    // F1.wav differs from the existing f1.wav only in case and must not match it, which presumes a
    // case-sensitive file system.
    for (const char* name : {"link.wav", "dangling.wav", "sub.wav", "folderlink.wav", "absent.wav", "F1.wav"})
        tracks.emplace_back(s(audio_folder / name), "Audio/nothere.wav");
    // A gone folder with many files: found through their relative paths.
    for (int i = 0; i < 3; ++i)
        tracks.emplace_back("/gone/many/a" + std::to_string(i) + ".wav", "Audio/f" + std::to_string(i) + ".wav");
    auto p = project_with(tracks);
    project::resolve_media_paths(p, folder);
    // The tracks lie in the order they were added: 0 to 19 are files, 20 is the good link, 21 to
    // 25 have no usable file, and 26 to 28 come from the missing folder.
    for (int i = 0; i < 21; ++i) {  // the 20 files and the link to one of them
        EXPECT_EQ(audio(p, i).path, tracks[i].first) << i;
        EXPECT_EQ(audio(p, i).relpath, "") << i;
    }
    for (int i = 21; i < 26; ++i) {  // a dangling link, a folder, a link to it, no entry, another case
        EXPECT_EQ(audio(p, i).path, tracks[i].first) << i;
        EXPECT_EQ(audio(p, i).relpath, "Audio/nothere.wav") << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(audio(p, 26 + i).path, s(audio_folder / ("f" + std::to_string(i) + ".wav"))) << i;
        EXPECT_EQ(audio(p, 26 + i).relpath, "") << i;
    }
}

TEST_F(Resolve, NoParentFolderKeepsJoinedPathsRelative) {
    auto p = project_with({{"bare.wav", ""}, {"/gone/x.wav", "Audio/x.wav"}});
    // With an empty folder there is nothing to put in front, so bare.wav stays relative and the
    // missing file keeps its path.
    project::resolve_media_paths(p, fs::path());
    EXPECT_EQ(audio(p, 0).path, "bare.wav");
    EXPECT_EQ(audio(p, 1).path, "/gone/x.wav");
    EXPECT_EQ(p.project_folder, "");
}

TEST_F(Resolve, FolderThatIsNotUtf8LeavesTracksUnchanged) {
    // The byte 0xff cannot occur in UTF-8, so this folder's name has no valid text form to store
    // in a track.
    fs::path odd = temp.path / std::string("sh\xff" "ow");
    fs::create_directories(odd / "Audio");
    // The file does exist, so the unchanged tracks below are due to the folder's name and not to a
    // missing file.
    std::ofstream(odd / "Audio" / "x.wav") << "x";
    auto p = project_with({{"/gone/x.wav", "Audio/x.wav"}, {"bare.wav", ""}});
    project::resolve_media_paths(p, odd);
    EXPECT_EQ(audio(p, 0).path, "/gone/x.wav");
    EXPECT_EQ(audio(p, 0).relpath, "Audio/x.wav");
    EXPECT_EQ(audio(p, 1).path, "bare.wav");
}

TEST_F(Resolve, LoadJobReadsAndResolvesAgainstTheFilesFolder) {
    temp.file("show/Audio/x.wav");
    auto p = project_with({{"/gone/x.wav", "Audio/x.wav"}});
    p.cues[0].tracks[0].id = "00000000-0000-4000-8000-000000000001";
    p.cues[0].id = "00000000-0000-4000-8000-000000000002";
    p.project_folder = s(folder);  // the writer keeps a relpath only for its own folder
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // the load job opens it.
    std::ofstream(folder / "show.tvproject") << project::project_to_xml(p, s(folder));
    auto loaded = project::load_project_job(folder / "show.tvproject");
    ASSERT_TRUE(loaded) << loaded.error();
    // The job is given no folder; it resolves against the one that holds the project file.
    EXPECT_EQ(audio(*loaded, 0).path, s(folder / "Audio/x.wav"));
    EXPECT_EQ(loaded->project_folder, s(folder));

    std::ofstream(folder / "broken.tvproject") << "<nope";
    auto broken = project::load_project_job(folder / "broken.tvproject");
    // Malformed XML comes back as an error value with a text, not as an exception.
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());
}

}  // namespace
}  // namespace project_ops_test
