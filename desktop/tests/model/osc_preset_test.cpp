// OSC preset files: the text format and finding the file in the configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/testing/hostile_files.hpp"
#include "engine/osc_preset.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine {
namespace {

namespace fs = std::filesystem;

OscPresetGroup group(std::string name, std::vector<OscPresetEntry> entries) { return {std::move(name), std::move(entries)}; }

// Entries ahead of the first header go into a group named "Messages". A line that starts with "/"
// is an address as a whole and serves as its own name, so "/a=b" is not split at the "=". A group
// without entries is dropped, as [Empty] is, whereas "[]" opens a group with an empty name.
TEST(OscPresetText, EntriesAndGroups) {
    const auto preset = parse_osc_preset(
        "/show/start\n"
        "[ Faders ]\n"
        "  Start = /show/start  \n"
        "/a=b\n"
        "# a comment\n"
        "\n"
        "Level=/ch/{}/level\n"
        "[Empty]\n"
        "# only a comment\n"
        "[]\n"
        "Go = /go\n");
    ASSERT_TRUE(preset);
    EXPECT_EQ(*preset, (OscPreset{group("Messages", {{"/show/start", "/show/start"}}),
                                  group("Faders", {{"Start", "/show/start"}, {"/a=b", "/a=b"}, {"Level", "/ch/{}/level"}}),
                                  group("", {{"Go", "/go"}})}));
}

// Each bad line breaks one rule: no address after the "=", an address without a leading "/", two
// {} placeholders, a header that is not closed, and again an address without "/". The valid last
// line is still read, so the result is a preset and not none.
TEST(OscPresetText, BadLinesAreSkippedWithAWarning) {
    test_support::RecordedLog log;
    const auto preset = parse_osc_preset(
        "Start =\n"
        "Start = show/start\n"
        "Two = /a/{}/{}\n"
        "[\n"
        "say \"hi\"\t= x\n"
        "ok = /ok\n");
    ASSERT_TRUE(preset);
    EXPECT_EQ(*preset, (OscPreset{group("Messages", {{"ok", "/ok"}})}));
    std::vector<std::string> messages;
    for (const auto& entry : log->lines()) {
        EXPECT_EQ(entry.level, core::log::Level::Warn);
        EXPECT_EQ(entry.target, "Tolvane::engine::osc_preset");
        messages.push_back(entry.text);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            R"(OSC preset: skipped line "Start =")",
                            R"(OSC preset: skipped line "Start = show/start")",
                            R"(OSC preset: skipped line "Two = /a/{}/{}")",
                            R"(OSC preset: skipped line "[")",
                            R"(OSC preset: skipped line "say \"hi\"\t= x")",
                        }));
}

TEST(OscPresetText, ByteOrderMarksLineEndsAndEmptyResults) {
    // Both byte order marks are skipped, not just the first, and the last line ends in a lone
    // carriage return that must not become part of "/stop".
    const auto crlf = parse_osc_preset("\xEF\xBB\xBF\xEF\xBB\xBF[Main]\r\nGo = /go\r\n\r\nStop=/stop\r");
    const auto lf = parse_osc_preset("[Main]\nGo = /go\nStop=/stop");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf, lf);
    // Unicode white space is trimmed too.
    EXPECT_EQ(parse_osc_preset("\u3000Go\u00A0=\u2003/go\u00A0"), (OscPreset{group("Messages", {{"Go", "/go"}})}));

    // A text without a single valid entry gives none instead of an empty preset, whether it is
    // empty, holds only headers and comments, or has only skipped lines.
    EXPECT_FALSE(parse_osc_preset(""));
    EXPECT_FALSE(parse_osc_preset("\xEF\xBB\xBF"));
    EXPECT_FALSE(parse_osc_preset("[A]\n# nothing\n\n[B]\n"));
    EXPECT_FALSE(parse_osc_preset("no slash\n"));
}

// Points the configuration folder at a temporary one, so that loading and listing run on real
// files without touching the user's own presets.
class OscPresetFiles : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = fs::temp_directory_path() / ("osc-presets-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        // Only the path is set here. The folder itself is not created, because some tests check
        // that loading or listing makes it.
        folder_ = root_ / "welund/player/config/osc presets";
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::string& text) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    fs::path root_, folder_;
};

TEST_F(OscPresetFiles, FindsTheFileByNameWithAnyCaseOfExtension) {
    write("Desk.TXT", "Go = /go\n");
    // The decoys hold another entry, so picking the wrong extension would show in the result.
    write("Desk.osc", "Other = /other\n");
    write("Desk.text", "Other = /other\n");
    write("Console v2.txt", "[Main]\nMute = /mute\n");

    EXPECT_EQ(load_osc_preset("Desk"), (OscPreset{group("Messages", {{"Go", "/go"}})}));
    EXPECT_EQ(load_osc_preset("Console v2"), (OscPreset{group("Main", {{"Mute", "/mute"}})}));
    EXPECT_FALSE(load_osc_preset("desk"));  // the name matches exactly
    EXPECT_FALSE(load_osc_preset("Missing"));
    EXPECT_FALSE(load_osc_preset(""));
}

TEST_F(OscPresetFiles, MissingFolderIsCreatedAndUnreadableTextGivesNone) {
    EXPECT_FALSE(load_osc_preset("Desk"));
    EXPECT_TRUE(fs::is_directory(folder_));

    // The bytes FF and FE never occur in UTF-8. They make the whole file unreadable, although its
    // first line is valid; this differs from a bad line, which is merely skipped.
    write("Broken.txt", "Go = /go\n\xFF\xFE\n");
    EXPECT_FALSE(load_osc_preset("Broken"));
    write(".txt", "Go = /go\n");  // its only dot comes first: no extension
    EXPECT_FALSE(load_osc_preset(".txt"));
    fs::create_directories(folder_ / "Folder.txt");
    EXPECT_FALSE(load_osc_preset("Folder"));
}

TEST_F(OscPresetFiles, APresetThatIsNoSmallFileIsRefusedAtOnceAndNamed) {
    const struct {
        core::testing::Hostile kind;
        std::string reason;
    } cases[] = {
        {core::testing::Hostile::Fifo, "it is a named pipe"},
        {core::testing::Hostile::LinkToDevZero, "it is a device"},
        {core::testing::Hostile::Folder, "Is a directory"},
        {core::testing::Hostile::Oversize, "it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        const fs::path path = folder_ / "Desk.txt";
        // The size is 2 GiB, far above the 1 MiB limit. The shift is done in 64 bits because 2 <<
        // 30 does not fit a 32-bit int.
        core::testing::make_hostile(path, c.kind, std::uint64_t{2} << 30);
        test_support::RecordedLog log;
        // There are two layers to the result: the outer one is empty if the call missed the
        // deadline, the inner one is what load_osc_preset returned. Opening a pipe that has no
        // writer can block, and /dev/zero never ends, so a plain call could hang the test run.
        const auto loaded = core::testing::within_deadline([] { return load_osc_preset("Desk"); }, path);
        ASSERT_TRUE(loaded) << "loading a preset that is " << core::testing::name_of(c.kind) << " waited";
        EXPECT_FALSE(*loaded) << core::testing::name_of(c.kind);
        EXPECT_TRUE(log->contains(core::log::Level::Warn, "cannot read " + path.string() + ": " + c.reason))
            << core::testing::name_of(c.kind);
    }
}

TEST_F(OscPresetFiles, NoConfigurationFolderGivesNone) {
    fs::create_directories(root_);
    // A regular file in the place of a parent folder makes it impossible to create the folders
    // below it. Both calls then return empty results.
    std::ofstream(root_ / "welund") << "a file where the folder belongs";
    EXPECT_FALSE(load_osc_preset("Desk"));
    EXPECT_TRUE(list_osc_preset_names().empty());
}

TEST_F(OscPresetFiles, ListsTheStemsOfTextFilesSortedByBytes) {
    EXPECT_TRUE(list_osc_preset_names().empty()) << "a missing folder is made and is empty";
    EXPECT_TRUE(fs::is_directory(folder_));
    // Only the last extension is cut off, so "show.old.txt" is listed as "show.old". The names
    // "notes.md", ".txt" and "x.tx" do not count as text files.
    for (const char* name : {"Beta.txt", "alpha.TXT", "notes.md", ".txt", "x.tx", "show.old.txt", "b.txt", "B.Txt"})
        write(name, "Go = /go\n");
    fs::create_directories(folder_ / "old.txt");                    // judged by its name alone
    fs::create_directories(folder_ / "deeper");
    std::ofstream(folder_ / "deeper" / "inner.txt") << "Go = /go\n";  // sub-folders are not entered
    write("bad\xFF\xFEname.txt", "Go = /go\n");                      // not UTF-8: skipped
    // Byte order puts capitals before small letters, hence "Beta" before "alpha". "B" and "b" are
    // different names and both stay.
    EXPECT_EQ(list_osc_preset_names(), (std::vector<std::string>{"B", "Beta", "alpha", "b", "old", "show.old"}));
    for (const auto& name : list_osc_preset_names()) {
        // "old" is a folder: it is listed by its name, but loading it gives none, as with
        // "Folder.txt" above.
        if (name != "old") {
            EXPECT_TRUE(load_osc_preset(name)) << name << " leads back to its file";
        }
    }
}

}  // namespace
}  // namespace tolvane::engine
