/*
 * Checks how names and files are chosen for an export: cleaning of file names, the short list used
 * in notices, and the package built from a project. The package tests create real files in a
 * scratch folder, refer to them from cues, and compare the planned archive entries, the missing
 * list and the byte total. The generated project text is then read back with the project reader to
 * see which paths each track ended up with.
 */
#include <gtest/gtest.h>

#include "engine/export/file_names.hpp"
#include "engine/export/project_package.hpp"
#include "engine/project/project_reader.hpp"
#include "export_fixture.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::exporting;

TEST(ExportNames, SanitizeMakesSafeNames) {
    // Each bad character becomes one underscore, and the two-byte U+0085 also gives just one.
    // Reserved names match the whole stem in either case, so COM1 and lpt0.mp3 get a prefix but
    // COM10 and console.wav do not. Trailing dots and spaces are cut, and leading spaces too, yet
    // the leading dots of ../../x.wav stay. A name with nothing left becomes "audio".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Intro.wav", "Intro.wav"},
        {"a:b?.wav", "a_b_.wav"},
        {"con.wav", "_con.wav"},
        {"COM1", "_COM1"},
        {"lpt0.mp3", "_lpt0.mp3"},
        {"COM10", "COM10"},
        {"console.wav", "console.wav"},
        {"...", "audio"},
        {" . . ", "audio"},
        {"..", "audio"},
        {"", "audio"},
        {"../../x.wav", ".._.._x.wav"},
        {"a\\b/c*d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"  lead and trail. . ", "lead and trail"},
        {"tab\there\x7f", "tab_here_"},
        {"c\xc2\x85" "1.wav", "c_1.wav"},  // U+0085, a C1 control
        {"Größe 東京.wav", "Größe 東京.wav"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(ExportNames, ShortListAndPartPath) {
    EXPECT_EQ(short_name_list({"/a/a.wav"}), "a.wav");
    // Both slash styles count as separators on any platform, so a project that holds Windows paths
    // still lists bare names.
    EXPECT_EQ(short_name_list({"C:\\x\\a.wav", "/b/b.wav", "c.wav"}), "a.wav, b.wav, c.wav");
    // At most three names are spelled out: five names give three and "2 more".
    EXPECT_EQ(short_name_list({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}), "a.wav, b.wav, c.wav and 2 more");
    EXPECT_EQ(part_file_path("/shows/Show.zip"), fs::path("/shows/Show.zip.part"));
}

TEST(ExportPackage, SharedFilesClashingNamesAndMissingFiles) {
    Scratch s;
    const auto intro1 = s.file("a/Intro.wav", "one");
    const auto intro2 = s.file("b/Intro.wav", "two!");
    const auto intro3 = s.file("c/Intro.wav", "three");
    const auto lower = s.file("d/intro.WAV", "four");
    const auto con = s.file("e/con.wav", "con");
    const auto odd = s.file("f/a:b?.wav", "odd");
    const std::string missing = (s / "gone/lost.wav").string();
    // A folder with an audio file's name exists on disk but is no regular file, so it must land in
    // the missing list.
    fs::create_directories(s / "folder.wav");

    project::Project p;
    // The same file reached through a doubled separator counts once.
    const std::string intro1_doubled = (s.path / "a").string() + "//Intro.wav";
    p.cues.push_back(cue_of("1", {audio_track("t1", intro1.string(), "a/Intro.wav"), audio_track("t2", missing, "gone/lost.wav")}));
    p.cues.push_back(cue_of("2", {audio_track("t3", intro2.string()), audio_track("t4", intro1_doubled),
                                  audio_track("t5", missing, "x"), audio_track("t6", intro3.string()),
                                  audio_track("t7", lower.string()), audio_track("t8", con.string()),
                                  audio_track("t9", odd.string()), audio_track("t10", (s / "folder.wav").string()),
                                  audio_track("t11", "")}));

    const ProjectPackage package = prepare_project_package(p, "Show");
    std::vector<std::string> entries;
    for (const auto& f : package.files) entries.push_back(f.entry_name);
    // Entries follow first use, and t4 adds none because it shares t1's file. Clashes are found
    // without regard to case, so intro.WAV becomes number 4 while keeping its own spelling, with
    // the number placed before the extension.
    EXPECT_EQ(entries, (std::vector<std::string>{"Show-audio_files/Intro.wav", "Show-audio_files/Intro 2.wav",
                                                 "Show-audio_files/Intro 3.wav", "Show-audio_files/intro 4.WAV",
                                                 "Show-audio_files/_con.wav", "Show-audio_files/a_b_.wav"}));
    // The lost file is used by two tracks but listed once, and the empty path of t11 is not
    // reported at all.
    EXPECT_EQ(package.missing, (std::vector<std::string>{missing, (s / "folder.wav").string()}));
    // The shared Intro.wav counts once: 3 + 4 + 5 + 4 + 3 + 3 = 22 bytes.
    EXPECT_EQ(package.total_bytes, 3u + 4 + 5 + 4 + 3 + 3);
    EXPECT_EQ(p.cues[0].tracks[0].audio()->path, intro1.string()) << "the caller's project is not changed";

    auto read = project::read_project_text(package.project_text);
    ASSERT_TRUE(read) << package.project_text;
    const auto& cues = read->cues;
    // Joins a track's two path fields with a bar, so one comparison covers both.
    auto paths = [&](std::size_t c, std::size_t t) {
        const auto* a = cues[c].tracks[t].audio();
        return a->path + "|" + a->relpath;
    };
    EXPECT_EQ(paths(0, 0), "Show-audio_files/Intro.wav|Show-audio_files/Intro.wav");
    // A missing track keeps its original path, but its relative path is cleared, although it was
    // "gone/lost.wav" in the source project.
    EXPECT_EQ(paths(0, 1), missing + "|");
    EXPECT_EQ(paths(1, 1), "Show-audio_files/Intro.wav|Show-audio_files/Intro.wav");
    EXPECT_EQ(paths(1, 2), missing + "|");
    // Index 4 of the second cue is t7, whose rewritten path must match its numbered entry exactly.
    EXPECT_EQ(paths(1, 4), "Show-audio_files/intro 4.WAV|Show-audio_files/intro 4.WAV");
    EXPECT_EQ(paths(1, 8), "|");
}

TEST(ExportPackage, CaseClashWithoutExtensionAndNoAudio) {
    Scratch s;
    const auto a = s.file("x/README", "a");
    const auto b = s.file("y/readme", "b");
    project::Project p;
    p.cues.push_back(cue_of("1", {audio_track("t1", a.string()), audio_track("t2", b.string())}));
    auto package = prepare_project_package(p, "S");
    ASSERT_EQ(package.files.size(), 2u);
    // Without an extension the number goes at the end, and README and readme clash although they
    // differ only in case.
    EXPECT_EQ(package.files[1].entry_name, "S-audio_files/readme 2");

    // A project without audio still yields project text, so there is something to put in the
    // archive.
    auto empty = prepare_project_package(project::Project{}, "S");
    EXPECT_TRUE(empty.files.empty());
    EXPECT_EQ(empty.total_bytes, 0u);
    EXPECT_FALSE(empty.project_text.empty());
}

}  // namespace
