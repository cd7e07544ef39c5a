// The project file writer: the exact text of the empty project, a golden file holding every
// element and attribute the writer produces, and write -> read -> write giving the same bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "project_builders.hpp"
#include "support/read_file.hpp"

namespace tolvane::engine::project {
namespace {

const std::filesystem::path data_dir = std::filesystem::path(TOLVANE_TEST_DATA) / "project";

using test_support::read_file;

// Set TOLVANE_UPDATE_GOLDEN=1 to rewrite a golden file from the writer (then review the diff).
void expect_golden(const std::string& text, const std::string& name) {
    const auto path = data_dir / name;
    if (std::getenv("TOLVANE_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, read_file(path)) << name;
}

TEST(ProjectWriter, EmptyProjectText) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<project version=\"1795892072\" versiondisplay=\"2026.11.28-1954\">\n"
        "  <settings defaultoutput=\"\"/>\n"
        "  <tags>\n  </tags>\n"
        "  <groups>\n  </groups>\n"
        "  <outputs>\n  </outputs>\n"
        "  <control_devices>\n  </control_devices>\n"
        "  <timecodes>\n  </timecodes>\n"
        "  <mididevices>\n  </mididevices>\n"
        "  <cues>\n  </cues>\n"
        "</project>";
    EXPECT_EQ(project_to_xml(Project{}, std::nullopt), expected);
    // A loaded project carries its file's version; the writer always writes its own.
    Project loaded;
    loaded.version = "1";
    loaded.versiondisplay = "old";
    loaded.settings.name = "never written";
    EXPECT_EQ(project_to_xml(loaded, std::string("/any")), expected);
}

TEST(ProjectWriter, FullProjectGoldenAndRoundTrip) {
    const auto project = testing::full_project();
    const auto text = project_to_xml(project, std::string("/shows/demo"));
    expect_golden(text, "full.tvproject");

    // Read back as the load job would (remembering the folder) and saved in the same folder.
    auto loaded = read_project_file(data_dir / "full.tvproject");
    ASSERT_TRUE(loaded) << loaded.error().message;
    loaded->project_folder = data_dir.string();
    EXPECT_EQ(project_to_xml(*loaded, data_dir.string()), text);

    auto expected = project;
    expected.settings.name = "full.tvproject";
    expected.version = std::string(writer_version);
    expected.versiondisplay = std::string(writer_version_display);
    expected.project_folder = data_dir.string();
    expected.next_cue_number = 11;
    expected.cues[0].tracks[3].click()->outputname = "Link";  // the output's current name
    // The fader level is written without its surrounding blanks.
    std::get<SqFaderCmd>(std::get<SqCommand>(expected.cues[0].tracks[11].control()->command)).level = "-10.5";
    EXPECT_EQ(loaded->cues, expected.cues);
    EXPECT_EQ(*loaded, expected);
}

TEST(ProjectWriter, GeneratedProjectsSurviveWriteReadWrite) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        const auto project = testing::generated_project(seed, 5, 8);
        const auto first = project_to_xml(project, std::nullopt);
        const auto read = read_project_text(first);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->cues, project.cues);
        EXPECT_EQ(project_to_xml(*read, std::nullopt), first);
    }
}

TEST(ProjectWriter, RelativePaths) {
    Project p;
    const Track t{.id = "t", .kind = AudioTrack{.path = "C:\\Show\\Audio\\intro.wav", .relpath = "stored/intro.wav"}};
    p.cues.push_back({.id = "c", .tracks = {t}});
    const auto relpath_in = [&](const std::optional<std::string>& base) {
        const auto text = project_to_xml(p, base);
        const auto at = text.find("relpath=\"");
        if (at == std::string::npos) return std::string("(none)");
        return text.substr(at + 9, text.find('"', at + 9) - at - 9);
    };
    EXPECT_EQ(relpath_in(std::string("C:\\Show")), "Audio/intro.wav");
    EXPECT_EQ(relpath_in(std::string("C:/Show/")), "Audio/intro.wav");
    EXPECT_EQ(relpath_in(std::string("C:\\Show\\Audio\\intro.wav")), "(none)");  // nothing remains
    EXPECT_EQ(relpath_in(std::nullopt), "(none)");
    // Outside the base folder: the stored relpath only when saving where the project was loaded from.
    EXPECT_EQ(relpath_in(std::string("D:\\Other")), "(none)");
    p.project_folder = "D:\\Other";
    EXPECT_EQ(relpath_in(std::string("D:/Other")), "stored/intro.wav");
    p.cues[0].tracks[0].audio()->path = "/home/show/a/b.wav";
    EXPECT_EQ(relpath_in(std::string("/home/show")), "a/b.wav");
    EXPECT_EQ(relpath_in(std::string("/home/sh")), "(none)");  // not a whole part
    EXPECT_EQ(path_parts("/a//b/./c\\d"), (std::vector<std::string_view>{"/", "a", "b", "c", "d"}));
}

TEST(ProjectWriter, SameProjectSameText) {
    const auto p = testing::generated_project(7, 3, 4);
    EXPECT_EQ(project_to_xml(p, std::string("/x")), project_to_xml(p, std::string("/x")));
}

}  // namespace
}  // namespace tolvane::engine::project
