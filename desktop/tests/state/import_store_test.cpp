/*
 * Checks which paths count as project files, then follows one drop of files through
 * import_project_file and two later loads into the same import store. The first project of the
 * drop is loaded, the second is skipped with a notification, and the remaining file goes to the
 * callback that adds cues. The steps build on each other: the failed load is judged by what the
 * drop left in the store.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/project/project_writer.hpp"
#include "engine/state/import_store.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

namespace fs = std::filesystem;

// The comparison ignores case. A name that is nothing but ".tvproject" has no extension for
// std::filesystem, and in "show.tvproject.bak" the extension is ".bak", so neither counts.
TEST(ImportStore, ProjectFilesByTheirLastExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/Show.TVPROJECT", true}, {"/a/show.tvproject", true}, {"/a/.tvproject", false},
        {"/a/show.tvproject.bak", false}, {"/a/kick.wav", false}, {"/a/..", false}, {"/a/", false},
    };
    for (auto [path, expected] : cases) EXPECT_EQ(is_project_file(path), expected) << path;
}

// The cues' part of a drop, already done when it is asked for.
runtime::Task<void> added_cues() { co_return; }

TEST(ImportStore, OneProjectPerDropTheOtherFilesBecomeCues) {
    Harness h;
    fs::path folder = fs::temp_directory_path() / ("tolvane-import-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string text = project::project_to_xml(project::Project{}, std::nullopt);
    std::string newer = text;
    // The two files differ in this number alone. If the text no longer held it, find would return
    // npos and replace would throw std::out_of_range.
    newer.replace(newer.find("1795892072"), 10, "1795892073");
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before anything reads it.
    std::ofstream(folder / "first.tvproject") << newer;
    std::ofstream(folder / "second.tvproject") << text;
    reactive::Store<ImportStore> imports;
    std::vector<fs::path> added;
    std::optional<std::uint64_t> at;
    int windows = 0;
    auto flow = import_project_file(
        *h, imports.lens(), {folder / "first.tvproject", folder / "second.tvproject", folder / "kick.wav"}, 4,
        [&](std::vector<fs::path> files, std::optional<std::uint64_t> row) {
            added = std::move(files);
            at = row;
            return added_cues();
        },
        [&]() -> runtime::Task<void> {
            ++windows;
            co_return;
        });
    // Checked before the flow is run: the call itself already hands the files that aren't projects
    // to the callback, together with the row 4.
    EXPECT_EQ(added, std::vector<fs::path>{folder / "kick.wav"});
    EXPECT_EQ(at, 4u);
    h.run(std::move(flow));
    ASSERT_TRUE(imports.peek().imported);
    EXPECT_EQ(imports.peek().imported->second, folder / "first.tvproject");
    EXPECT_EQ(windows, 1);
    const auto& notes = (*h).peek().notifications;
    // The skipped project is reported first, then the note about the newer file. The reference is
    // last used before the next load, and later checks peek again.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Only one project is imported at a time, skipped " + (folder / "second.tvproject").string());
    EXPECT_EQ(notes[1].text, "Imported from Tolvane 2026.11.28-1954; settings this version doesn't know are left out.");

    // A failed load keeps what the store held.
    h.run(load_import_project(*h, imports.lens(), folder / "missing.tvproject"));
    EXPECT_EQ(imports.peek().imported->second, folder / "first.tvproject");
    // rfind with position 0 returns 0 only when the text starts with the prefix, so the reason
    // after it may vary.
    EXPECT_EQ((*h).peek().notifications.back().text.rfind("Failed to load project for import: ", 0), 0u);

    // What the reader changed of the other show is said, as for an opened one.
    std::ofstream(folder / "damaged.tvproject") << "<project><cues><cue id=\"c\" number=\"5\" name=\"Bells\"/>"
                                                   "<cue id=\"c\" number=\"6\" name=\"Gong\"/></cues></project>";
    // Both cues have the id "c". The first keeps it and the second, number 6, gets a new one, so
    // the message names "cue 006 Gong".
    h.run(load_import_project(*h, imports.lens(), folder / "damaged.tvproject"));
    EXPECT_EQ((*h).peek().notifications.back().text,
              "damaged.tvproject: Some records of this show had an id that another one has, and have a new one: 1 cue (cue "
              "006 Gong). Go tracks, tracks and backups that named a repeated id name the first record that has it.");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace state_test
