// The analysis cache's folder in the per-user cache folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/analytics/cache_folder.hpp"
#include "support/recording_sink.hpp"

namespace fs = std::filesystem;
using namespace tolvane::engine::analytics::cache;

namespace {
// Each test gets an emptied tree named by process id under the temporary folder. XDG_DATA_HOME
// points into it, so the lookup ends in root_/local and not in the user's own data folder.
class CacheFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("cache-folder-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        ::setenv("XDG_DATA_HOME", (root_ / "local").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};
}  // namespace

TEST_F(CacheFolder, CreatedInsideTheCacheFolder) {
    const auto folder = find_analysis_cache_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, root_ / "local/welund/player/cache/analysis");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(CacheFolder, UncreatableFolderTurnsTheCacheOffWithAWarning) {
    fs::create_directories(root_ / "local/welund/player/cache");
    // A regular file under the folder's name makes creating the folder fail although its parents
    // exist. The warning checked below is matched up to ": ", because the system's reason follows
    // there.
    std::ofstream(root_ / "local/welund/player/cache/analysis") << "a file in the way";
    test_support::RecordedLog log;
    EXPECT_FALSE(find_analysis_cache_folder());
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "Tolvane::engine::analytics::cache: analysis cache: off, " +
                                                          (root_ / "local/welund/player/cache/analysis").string() + ": "));
}

TEST_F(CacheFolder, DecidedOncePerProcess) {
    // The result is kept for the process and handed out by reference, hence the comparison of
    // addresses below. This has to be the first call in the process, so that the folder is decided
    // under this fixture's root_.
    const auto& first = analysis_cache_folder();
    ASSERT_TRUE(first);
    fs::remove_all(*first);
    const auto& again = analysis_cache_folder();
    EXPECT_EQ(&first, &again);
    EXPECT_FALSE(fs::exists(*again)) << "a deleted folder is not created again during the run";
}
