// The reader's limits: each bounds what a project costs to keep, and the largest project each
// accepts saves to a text that reads back and saves again unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/project/xml_reader.hpp"

namespace tolvane::engine::project {
namespace {

std::string repeated(std::size_t count, const std::string& item) {
    std::string text;
    text.reserve(count * item.size());
    for (std::size_t i = 0; i < count; ++i) text += item;
    return text;
}

// `count` records of one kind, each with an id so that the read logs no repairs.
struct LimitCase {
    const char* what;
    std::size_t limit;
    std::string (*document)(std::size_t count);
    const char* refusal;
};

std::string cues(std::size_t count) {
    std::string text = "<project><cues>";
    text.reserve(count * 30);
    for (std::size_t i = 0; i < count; ++i) text += "<cue id=\"c" + std::to_string(i) + "\"/>";
    return text + "</cues></project>";
}

std::string tracks(std::size_t count) {
    std::string text = "<project><cues><cue id=\"c\"><tracks>";
    text.reserve(count * 30);
    for (std::size_t i = 0; i < count; ++i) text += "<audio id=\"t" + std::to_string(i) + "\"/>";
    return text + "</tracks></cue></cues></project>";
}

std::string items(std::size_t count) {
    return "<project><tags>" + repeated(count, "<tag id=\"g\" name=\"x\"/>") + "</tags></project>";
}

TEST(ProjectLimits, TheLargestProjectOfEachLimitSavesAndReadsBack) {
    const LimitCase cases[] = {
        {"cues", max_project_cues, cues, "the project has more than 1000000 cues"},
        {"tracks", max_project_tracks, tracks, "the project has more than 1000000 tracks"},
        {"items", max_project_items, items, "the project has more than 1000000 list items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto largest = read_project_text(c.document(c.limit));
        ASSERT_TRUE(largest) << largest.error().message;
        const auto saved = project_to_xml(*largest, std::nullopt);
        const auto reopened = read_project_text(saved);
        ASSERT_TRUE(reopened) << reopened.error().message;
        EXPECT_TRUE(project_to_xml(*reopened, std::nullopt) == saved);

        const auto over = read_project_text(c.document(c.limit + 1));
        ASSERT_FALSE(over);
        EXPECT_NE(over.error().message.find(c.refusal), std::string::npos) << over.error().message;
    }
}

// A file over the size cap is refused from its size: nothing of it is read (a sparse file of
// that size would otherwise take seconds).
TEST(ProjectLimits, AFileOverTheSizeCapIsRefusedFromItsSize) {
    const auto path = std::filesystem::temp_directory_path() / ("tolvane-oversize-" + std::to_string(::getpid()) + ".tvproject");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(file), static_cast<off_t>(max_project_file_size) + 1), 0);
        std::fclose(file);
    }
    const auto refused = read_project_file(path);
    std::filesystem::remove(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the project file is larger than 256 MiB");
}

}  // namespace
}  // namespace tolvane::engine::project
