// The running desk on a private display (xvfb-run -a) with its show file shared with other
// programs. Another program changes the file while nothing is unsaved (edits it in place, saves
// it by rename, a sync tool puts another version in its place): the desk says so at once, and
// Ctrl+S asks before writing over it; Escape keeps the other program's file, Return writes over
// it. A show opened through a link is saved through it; a read-only show is refused; a show whose
// name is as long as a folder takes is saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::show_file_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string two_cues(const std::string& extra = "") {
    return project_xml("", cue_xml("cue-one", "Opening", 1, "") + cue_xml("cue-two", "Closing", 2, "") + extra);
}

class ShowFileDesk : public PrivateDeskTest {
protected:
    ShowFileDesk() : PrivateDeskTest("show-file-e2e") {}
    void SetUp() override { prepare_private_desk(root_, page_queries()); }

    fs::path config() const { return root_ / "config/welund/player/config"; }
    std::string log() const { return desk_log(config()); }
    std::size_t logged(const std::string& part) const { return count_of(log(), part); }
    // Until the log holds `part` `times` times, at most 30 s.
    bool wait_logged(const std::string& part, std::size_t times = 1) {
        return wait_until([&] { return logged(part) >= times; }, 30s);
    }

    void write_show(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void start(const fs::path& show) {
        window_ = start_desk_on(TOLVANE_BINARY, show, page_, {"Opening", "Closing"}, pid_);
        ASSERT_FALSE(window_.empty()) << "no main window listing the cues: " << page_.last_error() << "\n" << log();
    }
    // Delete on the selected first cue, Return at its question: the list shows Closing alone.
    void delete_first_cue() {
        const std::size_t asked = logged("main window: alert 'Delete Cue'");
        press(window_, "Delete");
        ASSERT_TRUE(wait_logged("main window: alert 'Delete Cue'", asked + 1)) << log();
        press(window_, "Return");
        ASSERT_TRUE(wait_until([&] { return page_.texts(".cue-list .cue-row .marquee-text") == std::vector<std::string>{"Closing"}; }, 20s))
            << "the cue was not deleted";
    }
    // Ctrl+S, then the question titled `title`, answered with `key`.
    void save_answering(const std::string& title, const std::string& key) {
        const std::string alert = "main window: alert '" + title + "'";
        const std::size_t asked = logged(alert);
        press(window_, "ctrl+s");
        ASSERT_TRUE(wait_logged(alert, asked + 1)) << "Ctrl+S did not ask '" << title << "'\n" << log();
        press(window_, key);
    }
    bool saved(std::size_t times) { return wait_logged("notice: Project saved", times); }

    DeskPage page_{page_queries()};
    std::string window_;
};

TEST_F(ShowFileDesk, AChangeMadeOutsideIsToldAndASaveAsksBeforeWritingOverIt) {
    const fs::path show = show_path();
    write_show(show, two_cues());
    ASSERT_NO_FATAL_FAILURE(start(show));
    const std::string told = "notice: " + show.string() + " was changed by another program.";

    // Edited in place while nothing is unsaved: told at once, no question.
    const std::string edited = two_cues(cue_xml("cue-out", "Outside", 3, ""));
    std::ofstream(show, std::ios::trunc) << edited;
    ASSERT_TRUE(wait_logged(told, 1)) << log();
    EXPECT_EQ(logged("main window: alert '"), 0u) << log();

    // The operator's change, Ctrl+S: asked; Escape keeps the other program's file, Return writes
    // the desk's show.
    ASSERT_NO_FATAL_FAILURE(delete_first_cue());
    ASSERT_NO_FATAL_FAILURE(save_answering("Project Changed on Disk", "Escape"));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(read_file(show), edited);
    EXPECT_EQ(logged("notice: Project saved"), 0u) << log();
    ASSERT_NO_FATAL_FAILURE(save_answering("Project Changed on Disk", "Return"));
    ASSERT_TRUE(saved(1)) << log();
    EXPECT_EQ(read_file(show).find("Outside"), std::string::npos);
    EXPECT_EQ(read_file(show).find("cue-one"), std::string::npos);

    // Saved by rename, and put in place by a sync tool: told, and the file kept at Escape.
    const struct {
        const char* how;
        void (*change)(const fs::path&, const std::string&);
    } others[] = {
        {"saved by rename",
         [](const fs::path& f, const std::string& t) {
             std::ofstream(f.string() + ".part") << t;
             fs::rename(f.string() + ".part", f);
         }},
        {"replaced by another version",
         [](const fs::path& f, const std::string& t) {
             fs::remove(f);
             std::ofstream(f) << t;
         }},
    };
    std::size_t times = 1;
    for (const auto& other : others) {
        SCOPED_TRACE(other.how);
        const std::string text = two_cues(cue_xml(std::string("cue-") + other.how[0], other.how, 3, ""));
        other.change(show, text);
        ASSERT_TRUE(wait_logged(told, ++times)) << log();
        ASSERT_NO_FATAL_FAILURE(save_answering("Project Changed on Disk", "Escape"));
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(read_file(show), text);
    }
    EXPECT_EQ(logged("notice: Project saved"), 1u) << log();
}

TEST_F(ShowFileDesk, AShowOpenedThroughALinkIsSavedThroughIt) {
    const fs::path shared = root_ / "shared/x.tvproject";
    const fs::path link = root_ / "shows/x.tvproject";
    write_show(shared, two_cues());
    fs::create_directories(link.parent_path());
    fs::create_symlink("../shared/x.tvproject", link);
    ASSERT_NO_FATAL_FAILURE(start(link));
    ASSERT_NO_FATAL_FAILURE(delete_first_cue());
    press(window_, "ctrl+s");
    ASSERT_TRUE(saved(1)) << log();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced by a file";
    EXPECT_EQ(read_file(shared).find("cue-one"), std::string::npos) << "the linked file kept the old show";
    EXPECT_NE(read_file(shared).find("cue-two"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared.parent_path()), {}), 1) << "something left beside the file";
}

TEST_F(ShowFileDesk, AReadOnlyShowIsRefusedAndSaysSo) {
    const fs::path show = show_path();
    write_show(show, two_cues());
    ASSERT_EQ(::chmod(show.c_str(), 0444), 0);
    ASSERT_NO_FATAL_FAILURE(start(show));
    ASSERT_NO_FATAL_FAILURE(delete_first_cue());
    ASSERT_NO_FATAL_FAILURE(save_answering("Read-Only Project", "Escape"));
    EXPECT_TRUE(wait_logged("notice: Saving the project failed: " + show.string() + " is read-only")) << log();
    EXPECT_EQ(read_file(show), two_cues());
    EXPECT_EQ(logged("notice: Project saved"), 0u) << log();
}

// 80 Japanese characters and the extension: 250 bytes, which a folder takes.
TEST_F(ShowFileDesk, AShowWithANameAsLongAsAFolderTakesIsSaved) {
    std::string name;
    for (int i = 0; i < 80; ++i) name += "\u821e";
    const fs::path show = root_ / "show" / (name + ".tvproject");
    ASSERT_EQ(show.filename().string().size(), 250u);
    write_show(show, two_cues());
    ASSERT_NO_FATAL_FAILURE(start(show));
    ASSERT_NO_FATAL_FAILURE(delete_first_cue());
    press(window_, "ctrl+s");
    ASSERT_TRUE(saved(1)) << log();
    EXPECT_EQ(read_file(show).find("cue-one"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(show.parent_path()), {}), 1) << "something left beside the file";
}

}  // namespace
}  // namespace process_test_support::show_file_e2e_test
