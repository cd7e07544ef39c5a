// The show file as other programs leave it: a save asks before writing over what another program
// put there, a show opened through a link is saved through it, a read-only show is refused with
// Save As offered, and a change made outside while nothing is unsaved is told at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "engine/project/project_writer.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/show_file_watch.hpp"
#include "state_harness.hpp"
#include "support/read_file.hpp"
#include "support/temp_folder.hpp"

namespace state_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string show_text(const std::string& cue_name) {
    project::Project p;
    p.cues.push_back(make_cue("c-" + cue_name));
    p.cues[0].name = cue_name;
    return project::project_to_xml(p, std::nullopt);
}

struct ShowFile : ::testing::Test {
    test_support::TempFolder temp;
    Harness h;
    reactive::Store<AlertStore> alerts;
    AlertLens alert = alerts.lens();
    std::vector<std::string> asked;  // the titles of the alerts shown, in order

    ShowFile() { (*h).services().write_file = nullptr; }  // the real write

    // Runs `task` to its end (pool jobs in real time, at most 30 s), answering each alert it shows
    // with the next of `answers`.
    template <class T>
    std::optional<T> finish(runtime::Task<T> task, std::vector<AlertChoice> answers = {}) {
        std::optional<T> out;
        auto wrap = [](runtime::Task<T> t, std::optional<T>* o) -> runtime::Task<void> { o->emplace(co_await std::move(t)); };
        auto handle = h.executor.spawn(wrap(std::move(task), &out));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!out && std::chrono::steady_clock::now() < deadline) {
            h.settle(10ms);
            if (alert.peek().open) {
                asked.push_back(alert.peek().title);
                if (answers.empty()) {
                    ADD_FAILURE() << "unexpected alert: " << alert.peek().title << ": " << alert.peek().message;
                    alert_respond(alert, AlertChoice::Cancel);
                } else {
                    alert_respond(alert, answers.front());
                    answers.erase(answers.begin());
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(out) << "the task did not end within 30 s";
        EXPECT_TRUE(answers.empty()) << answers.size() << " answers left: a question was not asked";
        return out;
    }
    void open(const fs::path& file) {
        (void)finish(wrap_void(open_project_file(*h, alert, file)));
        ASSERT_EQ((*h).peek().project_path, file);
    }
    static runtime::Task<bool> wrap_void(runtime::Task<void> t) {
        co_await std::move(t);
        co_return true;
    }
    void edit(const std::string& cue_name) {
        auto cue = make_cue("c-" + cue_name);
        cue.name = cue_name;
        h.set_cues({cue});
    }
    bool save(std::vector<AlertChoice> answers = {}) { return finish(save_project(*h, alert), std::move(answers)).value_or(false); }
    std::vector<std::string> notices() {
        std::vector<std::string> texts;
        for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
        return texts;
    }
};

// Another program edits the file in place, saves it by rename, or a sync tool puts another copy in
// its place with the same size and time: the save asks, and each answer does what it says.
TEST_F(ShowFile, ASaveAsksBeforeWritingOverWhatAnotherProgramPutThere) {
    struct Case {
        const char* how;
        void (*change)(const fs::path& file, const std::string& text);
        AlertChoice answer;
    };
    const Case cases[] = {
        {"edited in place", [](const fs::path& f, const std::string& t) { std::ofstream(f, std::ios::trunc) << t; },
         AlertChoice::Confirm},
        {"saved by rename",
         [](const fs::path& f, const std::string& t) {
             std::ofstream(f.string() + ".new") << t;
             fs::rename(f.string() + ".new", f);
         },
         AlertChoice::Second},
        {"replaced keeping size and time",
         [](const fs::path& f, const std::string& t) {
             const auto time = fs::last_write_time(f);
             fs::remove(f);
             std::ofstream(f) << t;
             fs::last_write_time(f, time);
         },
         AlertChoice::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        asked.clear();
        const fs::path file = temp.path / "show.tvproject";
        std::ofstream(file, std::ios::trunc) << show_text("Opening");
        open(file);
        edit("Desk1");
        ASSERT_TRUE(save()) << "the desk's own file: no question";
        edit("Desk2");
        ASSERT_TRUE(save()) << "the desk's own save: no question";
        const std::string outside = show_text("Other");  // as long as the desk's text
        c.change(file, outside);

        edit("Desk3");
        const fs::path elsewhere = temp.path / "elsewhere.tvproject";
        if (c.answer == AlertChoice::Second) h.dialog.answers.push_back(elsewhere);
        EXPECT_EQ(save({c.answer}), c.answer != AlertChoice::Cancel);
        EXPECT_EQ(asked, std::vector<std::string>{"Project Changed on Disk"});
        const std::string desk = test_support::read_file(c.answer == AlertChoice::Second ? elsewhere : file);
        switch (c.answer) {
            case AlertChoice::Confirm: EXPECT_NE(desk.find("Desk3"), std::string::npos) << desk; break;
            case AlertChoice::Second:
                EXPECT_NE(desk.find("Desk3"), std::string::npos) << desk;
                EXPECT_EQ(test_support::read_file(file), outside);
                break;
            case AlertChoice::Cancel: EXPECT_EQ(test_support::read_file(file), outside); break;
        }
        fs::remove(elsewhere);
    }
}

TEST_F(ShowFile, AShowOpenedThroughALinkIsSavedThroughIt) {
    fs::create_directories(temp.path / "shared");
    fs::create_directories(temp.path / "shows");
    std::ofstream(temp.path / "shared/x.tvproject") << show_text("Opening");
    const fs::path link = temp.path / "shows/x.tvproject";
    fs::create_symlink("../shared/x.tvproject", link);
    open(link);
    edit("Changed");
    ASSERT_TRUE(save());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), "../shared/x.tvproject");
    EXPECT_NE(test_support::read_file(temp.path / "shared/x.tvproject").find("Changed"), std::string::npos);
    for (const char* folder : {"shared", "shows"})
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path / folder), {}), 1) << folder << ": nothing left beside";
    // The next save through the link finds the desk's own content there: no question.
    edit("Again");
    EXPECT_TRUE(save());
    EXPECT_TRUE(asked.empty()) << testing::PrintToString(asked);
}

TEST_F(ShowFile, AReadOnlyShowIsRefusedAndSaveAsIsOffered) {
    const fs::path file = temp.path / "locked.tvproject";
    const std::string text = show_text("Opening");
    std::ofstream(file) << text;
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    open(file);
    edit("Changed");
    EXPECT_FALSE(save({AlertChoice::Cancel}));
    EXPECT_EQ(asked, std::vector<std::string>{"Read-Only Project"});
    EXPECT_EQ(test_support::read_file(file), text);
    EXPECT_EQ(notices().back(), "Saving the project failed: " + file.string() + " is read-only");

    const fs::path copy = temp.path / "copy.tvproject";
    h.dialog.answers.push_back(copy);
    EXPECT_TRUE(save({AlertChoice::Confirm}));
    EXPECT_EQ(test_support::read_file(file), text);
    EXPECT_NE(test_support::read_file(copy).find("Changed"), std::string::npos);
    EXPECT_EQ((*h).peek().project_path, copy);
}

// While nothing is unsaved, a change made outside is told once, at the next look; the desk's own
// saves and a change while edits are unsaved (the save asks then) are not.
TEST_F(ShowFile, AChangeOutsideIsToldOnceWhileNothingIsUnsaved) {
    const fs::path file = temp.path / "show.tvproject";
    std::ofstream(file) << show_text("Opening");
    open(file);
    auto watch = h.executor.spawn(watch_show_file(*h, 1s));
    // A few looks, each given real time for its job on the pool.
    const auto looks = [&](int count) {
        for (int i = 0; i < count * 20; ++i) {
            h.settle(50ms);
            std::this_thread::sleep_for(5ms);
        }
    };
    looks(2);
    EXPECT_TRUE(notices().empty()) << testing::PrintToString(notices());

    std::ofstream(file, std::ios::trunc) << show_text("Outside1");
    looks(3);
    EXPECT_EQ(notices(), std::vector<std::string>{show_changed_outside_text(file)});

    std::ofstream(file, std::ios::trunc) << show_text("Outside2");
    looks(3);
    EXPECT_EQ(notices().size(), 2u) << "another change is told again";

    (*h).field(&GlobalStore::unsaved_changes, StoreField::unsaved_changes).write(true);
    std::ofstream(file, std::ios::trunc) << show_text("Outside3");
    looks(3);
    EXPECT_EQ(notices().size(), 2u) << "with unsaved edits the save asks instead";

    (*h).notifications().write({});
    edit("Desk");
    EXPECT_TRUE(save({AlertChoice::Confirm}));
    looks(3);
    EXPECT_EQ(notices(), std::vector<std::string>{"Project saved"}) << "the desk's own save is not told";
}

}  // namespace
}  // namespace state_test
