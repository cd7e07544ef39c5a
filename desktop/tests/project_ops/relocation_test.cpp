/*
 * Checks how one answer to "where is this file" is carried over to other missing files. The first
 * tests compute the plan alone, from an old and a new path, and ask it for candidates. The fixture
 * tests run the whole flow on a store: cues with stored paths go in, the dialog returns a prepared
 * answer, and the tests read back the paths, the questions asked and the closing notice. Files
 * that should be found are really created in a temporary folder, because a candidate is taken over
 * when it exists on disk.
 */
#include <gtest/gtest.h>

#include "engine/project/ops/relocation.hpp"
#include "engine/project/relocation_paths.hpp"
#include "state/state_harness.hpp"
#include "support/temp_folder.hpp"

namespace project_ops_test {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;
using test_support::TempFolder;
using state_test::Harness;

TEST(RelocationPaths, WorkedExampleFromAWindowsDesk) {
    // The two paths are compared from the end, ignoring ASCII case. "Intro.wav" and "Audio" match
    // and "Show" against "Backup" does not, so D:\Show is the part replaced by /e/Backup.
    auto plan = project::plan_relocation("D:\\Show\\Audio\\Intro.wav", "/e/Backup/audio/intro.wav");
    EXPECT_EQ(plan.old_prefix, (std::vector<std::string>{"D:", "Show"}));
    EXPECT_EQ(plan.new_root, fs::path("/e/Backup"));
    EXPECT_EQ(plan.new_folder_names, std::vector<std::string>{"audio"});
    // Folders of the shared tail take the spelling of the new path, and whatever follows keeps the
    // stored one: AUDIO becomes audio, while Intro.wav keeps its capital. Paths outside the old
    // prefix, with "." or ".." or a colon in a later part, or shorter than the prefix get no
    // candidate.
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"D:\\Show\\Audio\\Sub\\Bell.wav", fs::path("/e/Backup/audio/Sub/Bell.wav")},
        {"d:/SHOW/AUDIO/x.wav", fs::path("/e/Backup/audio/x.wav")},
        {"D:\\Show\\Audio\\Intro.wav", fs::path("/e/Backup/audio/Intro.wav")},
        {"D:\\Other\\Tone.wav", std::nullopt},
        {"D:\\Show\\..\\x.wav", std::nullopt},
        {"D:\\Show\\.\\x.wav", std::nullopt},
        {"D:\\Show\\C:x.wav", std::nullopt},
        {"D:", std::nullopt},
    };
    for (const auto& [stored, want] : cases) EXPECT_EQ(project::relocation_candidate(plan, stored), want) << stored;
}

TEST(RelocationPaths, CommonTailAndCaseFolding) {
    EXPECT_TRUE(project::equal_ignoring_ascii_case("AUDIO", "audio"));
    // Bytes outside ASCII are compared as they are, so the two letters count as different.
    EXPECT_FALSE(project::equal_ignoring_ascii_case("\xc3\x84", "\xc3\xa4"));  // Ä and ä
    using V = std::vector<std::string>;
    // Counting from the end, c and B match and a against x stops it at 2.
    EXPECT_EQ(project::common_tail(V{"a", "B", "c"}, V{"x", "b", "C"}), 2u);
    EXPECT_EQ(project::common_tail(V{}, V{"x"}), 0u);

    // Another file name: common 0, only the very same old path follows the chosen file.
    auto plan = project::plan_relocation("/old/Show/a.wav", "/new/b.wav");
    // With nothing in common the old prefix is the complete old path and the new root is the
    // chosen file itself. A stored path fits just when nothing is left after the prefix.
    EXPECT_EQ(plan.new_root, fs::path("/new/b.wav"));
    EXPECT_EQ(project::relocation_candidate(plan, "/old/Show/a.wav"), fs::path("/new/b.wav"));
    EXPECT_EQ(project::relocation_candidate(plan, "/old/Show/c.wav"), std::nullopt);
    EXPECT_TRUE(project::plan_relocation("/old/Show/\xc3\x84.wav", "/new/\xc3\xa4.wav").new_folder_names.empty());
    // The file names differ in a non-ASCII letter, so nothing is shared and all three parts, file
    // name included, go into the prefix.
    EXPECT_EQ(project::plan_relocation("/old/Show/\xc3\x84.wav", "/new/\xc3\xa4.wav").old_prefix.size(), 3u);
}

// A dialog that holds its answer until the test gives it.
class HeldDialog final : public platform::FileDialog {
public:
    void open_file(platform::FileDialogRequest request, platform::FileDialogAnswer done) override {
        requests.push_back(std::move(request));
        // Calling this later continues the waiting flow. A further request overwrites it, so each
        // answer has to be given before the next question.
        pending = std::move(done);
    }
    void save_file(platform::FileDialogRequest, platform::FileDialogAnswer done) override { done(std::nullopt); }
    std::vector<platform::FileDialogRequest> requests;
    platform::FileDialogAnswer pending;
};

// Every test has its own folder and store. Paths below the folder that were not created serve as
// the missing files.
struct Relocate : ::testing::Test {
    TempFolder temp;
    Harness h;

    // One cue per path, one audio track each.
    void tracks(const std::vector<std::string>& paths) {
        std::vector<Cue> cues;
        int n = 0;
        for (const auto& p : paths) {
            Cue c = state_test::make_cue("c" + std::to_string(n));
            Track t;
            // Counted up here and not in the cue's id, so a cue and its track share their number.
            t.id = "t" + std::to_string(n++);
            AudioTrack a;
            a.path = p;
            t.kind = a;
            c.tracks.push_back(t);
            cues.push_back(c);
        }
        h.set_cues(std::move(cues));
    }
    // Relies on tracks() having given every cue one audio track; the pointer is not checked.
    std::string path_of(std::size_t cue) { return (*h).peek().project.cues[cue].tracks[0].audio()->path; }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& n : (*h).peek().notifications) out.push_back(n.text);
        return out;
    }
    std::string s(const fs::path& p) { return p.string(); }
};

TEST_F(Relocate, AnswerFindsTheOthersBelowTheSameFolder) {
    auto intro = temp.file("Backup/audio/intro.wav");
    auto bell = temp.file("Backup/audio/Sub/Bell.wav");
    auto base = s(temp.path / "Show");
    // Nothing exists below Show. The answer maps Show to Backup, which leads to the existing
    // Bell.wav without a question. Tone.wav is not below Show and has to be asked for.
    tracks({base + "/Audio/Intro.wav", base + "/Audio/Sub/Bell.wav", s(temp.path / "Other/Tone.wav")});
    h.dialog.answers = {intro, std::nullopt};
    h.run(project_ops::relocate_missing_files(*h));
    // The track that was asked about gets the chosen path exactly, with its lower-case file name,
    // and not a spelling derived from the stored one.
    EXPECT_EQ(path_of(0), s(intro));
    EXPECT_EQ(path_of(1), s(bell));
    EXPECT_EQ(path_of(2), s(temp.path / "Other/Tone.wav"));
    ASSERT_EQ(h.dialog.requests.size(), 2u);
    const auto& first = h.dialog.requests[0].request;
    EXPECT_EQ(first.title, "Locate \"Intro.wav\"");
    EXPECT_FALSE(first.start_folder);
    ASSERT_EQ(first.filters.size(), 1u);
    EXPECT_EQ(first.filters[0].name, "Audio");
    EXPECT_EQ(first.filters[0].extensions.front(), "flac");
    EXPECT_EQ(h.dialog.requests[1].request.title, "Locate \"Tone.wav\"");
    // The second dialog opens in the folder of the file chosen before; the first had no such
    // folder.
    EXPECT_EQ(h.dialog.requests[1].request.start_folder, intro.parent_path());
    EXPECT_EQ(notices(), std::vector<std::string>{"Relocated 2 audio file(s)"});
}

TEST_F(Relocate, StoredWindowsPaths) {
    auto intro = temp.file("Backup/audio/intro.wav");
    auto bell = temp.file("Backup/audio/Sub/Bell.wav");
    tracks({"D:\\Show\\Audio\\Intro.wav", "D:\\Show\\AUDIO\\Sub\\Bell.wav", "D:\\Show\\Audio\\..\\Sub\\Bell.wav"});
    h.dialog.answers = {intro};
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(path_of(0), s(intro));
    EXPECT_EQ(path_of(1), s(bell));
    EXPECT_EQ(path_of(2), "D:\\Show\\Audio\\..\\Sub\\Bell.wav");  // ".." gets no candidate
    EXPECT_EQ(notices(), std::vector<std::string>{"Relocated 2 audio file(s)"});
}

// Questions are asked per path, but the notice counts tracks: one answer moves three.
TEST_F(Relocate, OnePathOnThreeTracksIsAskedOnce) {
    auto found = temp.file("new/a.wav");
    tracks({"/gone/a.wav", "/gone/a.wav", "/gone/a.wav"});
    h.dialog.answers = {found};
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(h.dialog.requests.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(path_of(i), s(found)) << i;
    EXPECT_EQ(notices(), std::vector<std::string>{"Relocated 3 audio file(s)"});
}

TEST_F(Relocate, AnotherNameMovesOnlyTheSamePath) {
    auto chosen = temp.file("new/renamed.wav");
    // Lies next to the chosen file under the very name that is missing. It is still not picked up,
    // since a.wav and renamed.wav have no common tail.
    temp.file("new/b.wav");
    tracks({"/gone/a.wav", "/gone/b.wav", "/gone/a.wav"});
    h.dialog.answers = {chosen, std::nullopt};
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(path_of(0), s(chosen));
    EXPECT_EQ(path_of(1), "/gone/b.wav");
    EXPECT_EQ(path_of(2), s(chosen));
    EXPECT_EQ(notices(), std::vector<std::string>{"Relocated 2 audio file(s)"});
}

TEST_F(Relocate, NothingMissingAndFoldersCountAsMissing) {
    auto there = temp.file("a.wav");
    // A track with an empty path is not a missing file, so nothing is asked.
    tracks({s(there), ""});
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_TRUE(h.dialog.requests.empty());
    EXPECT_EQ(notices(), std::vector<std::string>{"No missing files"});

    // Something exists at this path, but it is not a file, so the track counts as missing.
    fs::create_directories(temp.path / "folder");
    tracks({s(temp.path / "folder")});
    h.dialog.answers = {std::nullopt};
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(h.dialog.requests.size(), 1u);
}

TEST_F(Relocate, ChosenPathThatIsNotUtf8) {
    tracks({"/gone/a.wav"});
    // The byte 0xff does not occur in valid UTF-8. Such a choice is refused with a notice, and the
    // track keeps its old path.
    h.dialog.answers = {temp.path / std::string("b\xff.wav")};
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(path_of(0), "/gone/a.wav");
    EXPECT_EQ(notices(), std::vector<std::string>{"Selected path is not valid UTF-8"});
}

TEST_F(Relocate, SecondRequestDuringTheDialogDoesNothing) {
    HeldDialog held;
    (*h).services().file_dialog = &held;
    auto found = temp.file("new/a.wav");
    tracks({"/gone/a.wav", "/gone/b.wav"});
    auto first = h.executor.spawn(project_ops::relocate_missing_files(*h));
    // Settling moves the virtual clock, and the sleep gives real time to other threads. The limit
    // on rounds makes a stalled flow fail at the assertion below instead of hanging.
    for (int i = 0; i < 2000 && held.requests.empty(); ++i) {
        h.settle(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(held.requests.size(), 1u);
    h.run(project_ops::relocate_missing_files(*h));  // ends at once
    EXPECT_EQ(held.requests.size(), 1u);

    // The answer also gives b.wav a candidate in the new folder. No such file was created there,
    // so a second question follows.
    held.pending(found);
    for (int i = 0; i < 2000 && held.requests.size() < 2; ++i) {
        h.settle(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(held.requests.size(), 2u);
    held.pending(std::nullopt);  // cancel after one
    for (int i = 0; i < 2000 && !first.is_finished(); ++i) h.settle(std::chrono::milliseconds(1));
    ASSERT_TRUE(first.is_finished());
    // Cancelling the second question keeps what the first one had already moved.
    EXPECT_EQ(notices(), std::vector<std::string>{"Relocated 1 audio file(s)"});

    // The flag was cleared: a new run asks again.
    (*h).services().file_dialog = &h.dialog;
    // b.wav is still missing, so a run that really starts asks once. This dialog was not in use
    // before, so its count starts at 0.
    h.run(project_ops::relocate_missing_files(*h));
    EXPECT_EQ(h.dialog.requests.size(), 1u);
}

}  // namespace
}  // namespace project_ops_test
