/*
 * Checks where the per-user configuration and cache folders are placed, and that asking for one
 * creates it. Each test points the XDG variables at a scratch root first, so the real user folders
 * stay untouched, and failures must come back as an empty result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/user_folders.hpp"

namespace fs = std::filesystem;

namespace {
class UserFolders : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running in parallel out of each other's folders, and
        // the removal that follows clears leftovers of an earlier run with the same id.
        root_ = fs::temp_directory_path() / ("user-folders-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "roaming").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "local").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(UserFolders, ConfigSubdirIsCreatedOnFirstUse) {
    const auto presets = tolvane::engine::config_subdir("osc presets");
    ASSERT_TRUE(presets);
    EXPECT_EQ(*presets, root_ / "roaming/welund/player/config/osc presets");
    EXPECT_TRUE(fs::is_directory(*presets));
    EXPECT_EQ(tolvane::engine::config_subdir("logs"), root_ / "roaming/welund/player/config/logs");
}

TEST_F(UserFolders, CacheFolder) {
    const auto cache = tolvane::engine::cache_dir();
    ASSERT_TRUE(cache);
    EXPECT_EQ(*cache, root_ / "local/welund/player/cache");
    EXPECT_TRUE(fs::is_directory(*cache));
}

TEST_F(UserFolders, UncreatableFolderGivesNone) {
    // A file where the configuration folder should be.
    fs::create_directories(root_ / "roaming/welund/player");
    std::ofstream(root_ / "roaming/welund/player/config") << "not a folder";
    // A regular file blocks the parent folder, so creating logs below it fails.
    EXPECT_FALSE(tolvane::engine::config_subdir("logs"));
}

TEST_F(UserFolders, UnresolvableKnownFoldersGiveNone) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // HOME is cleared along with the XDG variables because it is the usual fallback for both
    // folders.
    EXPECT_FALSE(tolvane::engine::config_subdir("logs"));
    EXPECT_FALSE(tolvane::engine::cache_dir());
}
}  // namespace
