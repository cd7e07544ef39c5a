/*
 * Checks how the per-user folders are derived from HOME, the XDG variables and user-dirs.dirs. The
 * fixture points HOME at a fresh folder and clears the XDG variables before each test, so the
 * expected paths do not depend on the account that runs them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/known_folders.hpp"

namespace fs = std::filesystem;

namespace {
// The environment belongs to the whole process and TearDown does not put it back; SetUp sets it
// again, so a test may change or unset HOME. The process id in the folder's name keeps parallel
// test processes apart.
class KnownFolders : public testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("known-folders-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

TEST_F(KnownFolders, DefaultsUnderHome) {
    EXPECT_EQ(platform::roaming_app_data_dir(), home_ / ".config");
    EXPECT_EQ(platform::local_app_data_dir(), home_ / ".local/share");
    EXPECT_EQ(platform::downloads_dir(), home_ / "Downloads");
    EXPECT_EQ(platform::documents_dir(), home_ / "Documents");
}

TEST_F(KnownFolders, XdgVariablesWinAndRelativeOnesAreIgnored) {
    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // An absolute path is taken as it is, while "relative/data" counts as unset and gives the
    // default.
    EXPECT_EQ(platform::roaming_app_data_dir(), fs::path("/srv/conf"));
    EXPECT_EQ(platform::local_app_data_dir(), home_ / ".local/share");
}

TEST_F(KnownFolders, DownloadAndDocumentFoldersFromUserDirs) {
    fs::create_directories(home_ / ".config");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // folders are asked for. One entry needs $HOME expanded, the other is already absolute.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                       "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                                                       "XDG_DOCUMENTS_DIR=\"/srv/shows\"\n";
    EXPECT_EQ(platform::downloads_dir(), home_ / "Téléchargements");
    EXPECT_EQ(platform::documents_dir(), fs::path("/srv/shows"));
}

TEST_F(KnownFolders, NothingWithoutHome) {
    ::unsetenv("HOME");
    EXPECT_FALSE(platform::roaming_app_data_dir());
    EXPECT_FALSE(platform::downloads_dir());
    EXPECT_FALSE(platform::documents_dir());
}
}  // namespace
