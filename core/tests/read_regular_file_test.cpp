// The one open of the desk's files: whatever stands where a file is expected is refused at once,
// with a reason that names what it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "core/read_regular_file.hpp"
#include "core/testing/hostile_files.hpp"

namespace fs = std::filesystem;
using core::testing::Hostile;

namespace {

// The refusal of the oversize file prints this bound as 4 KiB.
constexpr std::size_t limit = 4096;

class RegularFile : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs out of each other's folder; the removal
        // below clears one left by an earlier process with the same id.
        root_ = fs::temp_directory_path() / ("regular-file-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The reason of a refusal, or "read N bytes" / "opened".
    template <class Result>
    static std::string outcome(const Result& result, std::string done, std::size_t bound = limit) {
        // reason() takes the bound because a refusal for size names it, so a test with its own
        // limit must pass that limit here too.
        return result ? done : result.error().reason(bound);
    }

    fs::path root_;
};

TEST_F(RegularFile, WhatIsNoSmallRegularFileIsRefusedAtOnceWithItsKind) {
    struct Row {
        Hostile kind;
        core::Links links;
        std::string read, append;
    };
    // The link to a device has two rows because the answer turns on Links: followed, it is refused
    // for what it leads to, otherwise for being a link. The size bound applies to the read alone,
    // so the oversize file still opens for appending.
    const Row cases[] = {
        {Hostile::Fifo, core::Links::Follow, "it is a named pipe", "it is a named pipe"},
        {Hostile::LinkToDevZero, core::Links::Follow, "it is a device", "it is a device"},
        {Hostile::LinkToDevZero, core::Links::Refuse, "it is a link", "it is a link"},
        {Hostile::Folder, core::Links::Follow, "Is a directory", "Is a directory"},
        {Hostile::Oversize, core::Links::Follow, "it is larger than 4 KiB", "opened"},
    };
    for (const Row& c : cases) {
        const fs::path path = root_ / "file";
        // 3 GiB; the 64-bit type is needed because 3 << 30 does not fit a 32-bit int.
        core::testing::make_hostile(path, c.kind, std::uint64_t{3} << 30);
        // A plain open of a pipe waits for its other end, which would hang the test; the deadline
        // turns such a wait into the failure below.
        const auto outcomes = core::testing::within_deadline(
            [&] {
                return std::pair(outcome(core::read_regular_file(path, limit, c.links), "read"),
                                 outcome(core::open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, 0644, c.links), "opened"));
            },
            path);
        ASSERT_TRUE(outcomes) << "the open of " << core::testing::name_of(c.kind) << " waited";
        EXPECT_EQ(outcomes->first, c.read) << core::testing::name_of(c.kind);
        EXPECT_EQ(outcomes->second, c.append) << core::testing::name_of(c.kind);
    }
}

TEST_F(RegularFile, ARegularFileIsReadOrOpenedThroughALinkUnlessLinksAreRefused) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is read.
    std::ofstream(root_ / "target", std::ios::binary) << "text";
    fs::create_symlink(root_ / "target", root_ / "link");
    EXPECT_EQ(core::read_regular_file(root_ / "link", limit).value_or("refused"), "text");
    EXPECT_EQ(outcome(core::read_regular_file(root_ / "link", limit, core::Links::Refuse), "read"), "it is a link");
    EXPECT_EQ(core::read_regular_file(root_ / "target", 4).value_or("refused"), "text") << "the bound is inclusive";
    EXPECT_EQ(outcome(core::read_regular_file(root_ / "target", 3), "read", 3), "it is larger than 3 bytes");

    // O_EXCL fails on an existing name, so success means the file was made here, with size 0.
    const auto made = core::open_regular_file(root_ / "new", O_WRONLY | O_CREAT | O_EXCL, 0600, core::Links::Refuse);
    ASSERT_TRUE(made) << made.error().reason(limit);
    EXPECT_EQ(made->size, 0u);
    EXPECT_TRUE(core::read_regular_file(root_ / "missing", limit).error().missing());
}

}  // namespace
