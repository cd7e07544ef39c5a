/*
 * Exercises opening, saving, replacing and clearing a project, and the questions asked before work
 * is lost. The fixture gives each test a temporary folder, a Harness with its store, and an alert
 * store through which the questions are read and answered. Opens and saves run as tasks on the
 * harness executor while their file work runs on pool threads, so the tests alternate between
 * turning the executor and sleeping in real time. Writing goes through a service that the fixture
 * replaces with a plain stream write; tests may swap in failing or slow writers, or clear it to
 * get the real one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/project_files.hpp"
#include "engine/state/snapshots.hpp"
#include "state_harness.hpp"
#include "support/read_file.hpp"
#include "support/recording_sink.hpp"
#include "support/small_disk.hpp"
#include "support/temp_folder.hpp"

namespace state_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using test_support::TempFolder;

// A project file whose version attribute is `version` (and whose display text is "9.9").
fs::path write_project(const fs::path& folder, const std::string& name, const std::string& version,
                       const std::string& cue_name = "Intro") {
    // The file comes from the real serializer and only its two version attributes are patched, so
    // it stays readable as the format changes.
    project::Project p;
    p.cues.push_back(make_cue("c1"));
    p.cues[0].name = cue_name;
    std::string text = project::project_to_xml(p, std::nullopt);
    // Puts a value into an attribute of the finished text as it stands, without escaping it. Both
    // attributes must be present, since the positions found are used unchecked.
    auto replace = [&](std::string_view attr, const std::string& value) {
        std::string key = " " + std::string(attr) + "=\"";
        // The search starts behind the XML declaration, which has a version attribute of its own.
        // The key holds the leading space and the equals sign with its quote, so looking for
        // version cannot hit versiondisplay.
        auto at = text.find(key, text.find("?>"));
        auto end = text.find('"', at + key.size());
        text.replace(at + key.size(), end - at - key.size(), value);
    };
    replace("versiondisplay", "9.9");
    replace("version", version);
    fs::path file = folder / name;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before its path is returned.
    std::ofstream(file) << text;
    return file;
}

// Members are destroyed in reverse order, so the temporary folder, declared first, outlives the
// harness and whatever in it still refers to files there. The lens is taken from the alert store
// and has to come after it.
struct ProjectFiles : ::testing::Test {
    TempFolder temp;
    Harness h;
    reactive::Store<AlertStore> alerts;
    AlertLens alert = alerts.lens();

    ProjectFiles() {
        (*h).services().write_file = [](const fs::path& target, std::string_view bytes)
            -> core::expected<void, std::error_code> {
            // Reports success whatever the stream did, so tests about failing writes have to bring
            // their own writer.
            std::ofstream(target) << bytes;
            return {};
        };
    }
    // Runs an open in the background and answers the version question (none: no question).
    void open(const fs::path& file, std::optional<AlertChoice> answer = std::nullopt) {
        auto handle = h.executor.spawn(open_project_file(*h, alert, file));
        // The reading and measuring run on real threads of the blocking pool: a busy machine
        // can take seconds there, so each turn waits 5 ms of real time too (10 s in all).
        for (int i = 0; i < 2000 && !handle.is_finished(); ++i) {
            h.settle(milliseconds(5));
            // The question only appears once the file has been read, so each turn looks for it,
            // and the answer is given when it is open. Without an answer an unexpected question
            // keeps the open waiting, and the check below fails.
            if (answer && alert.peek().open) alert_respond(alert, *answer);
            std::this_thread::sleep_for(milliseconds(5));
        }
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(handle.is_finished()) << "the open did not end within 10 s";
    }
};

TEST_F(ProjectFiles, VersionTest) {
    // 1795892072 itself is not newer, one more is, with or without a plus sign. Whatever does not
    // read as a whole number counts as not newer, so no question is asked about it; that takes in
    // the empty text, a lone sign, trailing letters and the 25 digits that overflow 64 bits.
    const std::pair<const char*, bool> cases[] = {
        {"1795892072", false}, {"1795892073", true}, {"+1795892073", true}, {"-1", false},
        {"", false}, {"+", false}, {"12a", false}, {"1234567890123456789012345", false},
    };
    for (auto [text, newer] : cases) EXPECT_EQ(is_newer_project_version(text), newer) << text;
}

TEST_F(ProjectFiles, OpeningInstallsTheProjectAndRemembersIt) {
    auto file = write_project(temp.path, "Gala.tvproject", "1795892072");
    // The show being replaced has a playing cue, which the open has to stop before its own cues
    // take the place.
    auto cue = make_cue("playing");
    h.set_cues({cue});
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([](auto& l) { l.live_cues["playing"]; });
    (*h).selected_index().write(0);
    // The version equals the highest one that is not newer, so no question may come up and no
    // answer is given.
    open(file);
    EXPECT_EQ((*h).peek().project_path, file);
    ASSERT_EQ((*h).peek().project.cues.size(), 1u);
    EXPECT_EQ((*h).peek().project.cues[0].name, "Intro");
    EXPECT_EQ(h.playback.stop_alls.size(), 1u);
    // Locked cues are stopped as well: they belong to the show that is going away.
    EXPECT_TRUE(h.playback.stop_alls[0].include_locked);
    EXPECT_EQ((*h).peek().settings.last_project, file);
    // The project as it was opened is the state later edits are compared with, so a fresh open has
    // nothing to save.
    EXPECT_FALSE(has_unsaved_changes(*h));
    EXPECT_FALSE(alert.peek().open);
}

// An opened show tells what the reader changed of it and what will not play as the operator may
// expect, once each, after the show is in place.
TEST_F(ProjectFiles, OpeningADamagedShowSaysWhatItChangedAndWhatWillNotPlay) {
    const fs::path file = temp.path / "damaged.tvproject";
    // Written by hand to hold two faults at once: a volume that is no number, and a cue whose go
    // track plays the cue itself, a circle of one. There is no version attribute, which must not
    // raise the version question.
    std::ofstream(file) << "<project><outputs><output id=\"o\" name=\"Main\" volume=\"NaN\"/></outputs><cues>"
                           "<cue id=\"a\" name=\"A\" number=\"1\"><tracks><go mode=\"PlayCue\" target=\"a\"/>"
                           "</tracks></cue></cues></project>";
    open(file);
    ASSERT_EQ((*h).peek().project.cues.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
    // Comparing the whole list fixes the order, the limited values before the circle, and shows
    // that neither is told twice.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Some values of this show were beyond what the desk plays and are limited: 1 output volume "
                         "(output Main). Saving the show keeps the limited values.",
                         "Go tracks of this show play in a circle with no time passing: 001 A \u2192 001 A. A cue of "
                         "such a circle is not started again at the moment it started."}));
    // The volume that was no number has become 1.0, the value the next save would write.
    EXPECT_EQ((*h).peek().project.outputs[0].volume, 1.0);
}

// A stored analysis is the desk's own work, done again from the file: one that does not read is
// dropped and named, and the show opens; a value of the show itself that does not read refuses it.
TEST_F(ProjectFiles, AStoredAnalysisThatDoesNotReadIsDroppedAndTheShowOpens) {
    // The first text goes into the audio element and the second into its sourceinfo, so the same
    // unreadable value can be placed in the show or in the stored analysis. Each call writes over
    // the same file.
    const auto show = [&](const std::string& audio_attributes, const std::string& sourceinfo) {
        const fs::path file = temp.path / "analysed.tvproject";
        std::ofstream(file) << "<project><outputs><output id=\"o\" name=\"Main\"/></outputs><cues>"
                               "<cue id=\"a\" name=\"A\" number=\"1\"><tracks><audio id=\"t\" name=\"Kick\" output=\"o\" "
                            << audio_attributes << "><sourceinfo " << sourceinfo
                            << "/></audio></tracks></cue></cues></project>";
        return file;
    };
    // The bpm is written in full-width digits, which look like a number but are not the ASCII
    // digits the reader takes.
    open(show("", "loudness=\"-20\" bpm=\"\uFF11\uFF12\""));
    ASSERT_EQ((*h).peek().project.cues.size(), 1u);
    // The analysis is dropped as a whole, although its loudness would have read.
    EXPECT_FALSE((*h).peek().project.cues[0].tracks[0].audio()->sourceinfo);
    std::vector<std::string> texts;
    for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"The stored analysis of 1 audio track did not read (Kick in cue 001 A): "
                                               "its file is analyzed again."}));

    // The same full-width digits now stand in the track's volume, which no analysis can bring
    // back, so the open is refused.
    open(show("volume=\"\uFF11\uFF12\"", "loudness=\"-20\""));
    ASSERT_FALSE((*h).peek().notifications.empty());
    EXPECT_NE((*h).peek().notifications.back().text.find("Failed to open"), std::string::npos)
        << (*h).peek().notifications.back().text;
}

TEST_F(ProjectFiles, NewerFilesAskFirst) {
    // The plus sign must not hide that the version is newer, and the markup in the cue name gives
    // the show content that would do something if it were taken for HTML.
    auto file = write_project(temp.path, "new.tvproject", "+1795892073", "<img src=x onerror=alert(1)>");
    (*h).settings().update([&](auto& s) { s.last_project = file; });
    // The file is also the remembered last project, so declining has to clear that entry too.
    open(file, AlertChoice::Cancel);
    EXPECT_TRUE((*h).peek().project.cues.empty()) << "declined";
    EXPECT_FALSE((*h).peek().settings.last_project) << "a declined last project is not reopened";
    EXPECT_EQ(alert.peek().title, "Newer Project Version");
    EXPECT_FALSE(alert.peek().message_html);
    // The question names the display text from the file, here 9.9, and not the number that was
    // compared.
    EXPECT_NE(alert.peek().message.find("was saved by Tolvane 9.9, this is 2026.11.28-1954"), std::string::npos);
    // Declining leaves no lasting mark on the file: asked again and confirmed, it opens as usual.
    open(file, AlertChoice::Confirm);
    EXPECT_EQ((*h).peek().project.cues.size(), 1u);
}

TEST_F(ProjectFiles, AFailedOpenClearsOnlyItsOwnLastProject) {
    auto other = temp.path / "other.tvproject";
    (*h).settings().update([&](auto& s) { s.last_project = other; });
    open(temp.path / "missing.tvproject");
    // The remembered project is a different file from the one that failed, so it stays. The second
    // half sets it to the missing file itself, and then the failed open clears it.
    EXPECT_EQ((*h).peek().settings.last_project, other);
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    // rfind from position 0 tests for a beginning; the reason that follows the path is left open
    // here.
    EXPECT_EQ((*h).peek().notifications[0].text.rfind("Failed to open " + (temp.path / "missing.tvproject").string(), 0), 0u);
    (*h).settings().update([&](auto& s) { s.last_project = temp.path / "missing.tvproject"; });
    open(temp.path / "missing.tvproject");
    EXPECT_FALSE((*h).peek().settings.last_project);
}

// What a second start hands over may be named as a show without being a file; opening it says so
// and leaves the open show, and a FIFO nobody writes to does not hold the open.
TEST_F(ProjectFiles, OpeningWhatIsNoFileSaysItIsNotAProjectFile) {
    // A plain open of a FIFO for reading blocks until a writer comes, so the kind of file has to
    // be found out without waiting on it.
    ASSERT_EQ(::mkfifo((temp.path / "pipe.tvproject").c_str(), 0600), 0);
    fs::create_directories(temp.path / "folder.tvproject");
    // The link points to its own name, so following it never reaches a file.
    fs::create_symlink("loop.tvproject", temp.path / "loop.tvproject");
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.tvproject", "not a project file: it is a named pipe"},
        {"folder.tvproject", "not a project file: it is a folder"},
        {"loop.tvproject", "not a project file: its links lead round in a loop"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        open(temp.path / name);
        ASSERT_FALSE((*h).peek().notifications.empty());
        // The notices of the earlier cases are still in the list, so only the last one belongs to
        // this case.
        EXPECT_EQ((*h).peek().notifications.back().text, "Failed to open " + (temp.path / name).string() + ": " + reason);
        EXPECT_EQ((*h).peek().project_path, fs::path());
    }
}

// A settings file that could not be read whole is not written over by what the desk changes on
// its own, as opening a show puts it into the recent list; the user's next change writes the
// record in use, with the values that were read and the shows opened since.
TEST_F(ProjectFiles, AHeldSettingsFileIsWrittenOnlyOnceTheUserChangesASetting) {
    auto file = write_project(temp.path, "Gala.tvproject", "1795892072");
    (*h).settings().update([](auto& s) { s.osc_port = 9100; });
    (*h).hold_settings_file();
    open(file);
    // An open, a new project and a failed open are changes the desk makes to its settings on its
    // own; none of them may reach the held file.
    h.run(new_project_step(*h));
    open(temp.path / "missing.tvproject");
    EXPECT_TRUE(h.saved_settings.empty()) << "nothing is written over the held file";

    (*h).settings().update([](auto& s) { s.dark_mode = true; });
    (*h).save_settings();
    // The user's save ends the hold and writes one record, which joins the port set before the
    // hold, the dark mode just chosen and the show opened in between. The file that failed to open
    // is not among the recent ones.
    ASSERT_EQ(h.saved_settings.size(), 1u);
    EXPECT_EQ(h.saved_settings[0].osc_port, 9100);
    EXPECT_TRUE(h.saved_settings[0].dark_mode);
    EXPECT_EQ(h.saved_settings[0].recent_projects, std::vector<fs::path>{file});
    open(file);
    // This open saves the settings by itself, as the ones during the hold could not.
    EXPECT_EQ(h.saved_settings.size(), 2u) << "the hold has ended";
}

TEST_F(ProjectFiles, TheNewestOpenWins) {
    auto slow = write_project(temp.path, "slow.tvproject", "1");
    auto fast = write_project(temp.path, "fast.tvproject", "1");
    (*h).services().load_project = [slow](const fs::path& p) -> ProjectLoad {
        // The delay lets the later open finish first. The slow one then comes back with a good
        // project and has to notice that a newer request has overtaken it.
        if (p == slow) std::this_thread::sleep_for(milliseconds(100));
        auto read = project::read_project_file(p);
        if (!read) return core::unexpected(read.error().message);
        return std::move(*read);
    };
    test_support::RecordedLog log;
    // Both are started before the executor takes a turn, and their order here decides which counts
    // as the newest.
    auto first = h.executor.spawn(open_project_file(*h, alert, slow));
    auto second = h.executor.spawn(open_project_file(*h, alert, fast));
    // The sleeps alone add up to at least 600 ms of real time, well beyond the 100 ms of the slow
    // read.
    for (int i = 0; i < 3000 && !(first.is_finished() && second.is_finished()); ++i) {
        h.settle(milliseconds(5));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ((*h).peek().project_path, fast);
    EXPECT_TRUE(log->contains(core::log::Level::Info, "superseded by a newer open"));
}

TEST_F(ProjectFiles, OpenDialogStartsInTheProjectsFolderAfterItsDelay) {
    auto file = write_project(temp.path, "Gala.tvproject", "1");
    (*h).root().update([&](GlobalStore& g) { g.project_path = file; });
    h.run(open_project_dialog(*h, alert, std::nullopt));
    ASSERT_EQ(h.dialog.requests.size(), 1u);
    // The folder offered has its links resolved, so the temporary path, which may itself run
    // through a link, is resolved before comparing.
    EXPECT_EQ(h.dialog.requests[0].request.start_folder, fs::canonical(temp.path));
    EXPECT_EQ(h.dialog.requests[0].request.filters[0].extensions[0], "tvproject");
    (*h).root().update([&](GlobalStore& g) { g.project_path.clear(); });
    h.run(open_project_dialog(*h, alert, std::nullopt));
    // Without an open project there is no folder to offer, and the field stays empty rather than
    // holding an empty path.
    EXPECT_FALSE(h.dialog.requests[1].request.start_folder);
}

TEST_F(ProjectFiles, NewProjectStopsFirstAndGetsTheDefaultOutput) {
    h.set_cues({make_cue("a")});
    (*h).services().default_output_device = [] { return std::optional<std::string>("wasapi:out0"); };
    // Stopping takes a while here, so the new project has to wait for it and still end up
    // complete.
    h.playback.stop_all_delay = milliseconds(50);
    (*h).root().update([&](GlobalStore& g) { g.project_path = "/shows/x.tvproject"; });
    h.run(new_project(*h));
    // This refers into the store, so it is used only up to the second new_project, which replaces
    // the project there.
    const auto& p = (*h).peek().project;
    EXPECT_EQ(h.playback.stop_alls.size(), 1u);
    EXPECT_TRUE(p.cues.empty());
    ASSERT_EQ(p.outputs.size(), 1u);
    EXPECT_EQ(p.outputs[0].name, "Default Output");
    EXPECT_EQ(p.outputs[0].device, "wasapi:out0");
    // The new output is also named as the project's default by its id, so the two must agree.
    EXPECT_EQ(p.settings.defaultoutput, p.outputs[0].id);
    EXPECT_TRUE((*h).peek().project_path.empty());
    EXPECT_FALSE(has_unsaved_changes(*h));
    auto first_id = p.outputs[0].id;
    (*h).services().default_output_device = [] { return std::optional<std::string>(); };
    // Without a default device no output is made up, and the default is left empty instead of
    // naming an output that does not exist.
    h.run(new_project(*h));
    EXPECT_TRUE((*h).peek().project.outputs.empty());
    EXPECT_TRUE((*h).peek().project.settings.defaultoutput.empty());
}

TEST_F(ProjectFiles, SaveAsOffersTheStemAndTheFolder) {
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path / "Gala.tvproject"; });
    h.run(save_project_as(*h, alert));
    // The name is put together again from the stem and the extension, and the folder is the one
    // the project lies in.
    EXPECT_EQ(h.dialog.requests[0].request.default_name, "Gala.tvproject");
    EXPECT_EQ(h.dialog.requests[0].request.start_folder, temp.path);
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path; });
    h.run(save_project_as(*h, alert));
    // The path is now a folder. Its own name is not offered as a file name, and the dialog starts
    // inside it instead of in its parent.
    EXPECT_EQ(h.dialog.requests[1].request.default_name, "project.tvproject");
    EXPECT_EQ(h.dialog.requests[1].request.start_folder, temp.path);
}

TEST_F(ProjectFiles, SaveWithoutAPathAsksAndACancelChangesNothing) {
    test_support::RecordedLog log;
    // No answer is queued for the dialog, which stands for a cancel. The save returns false and
    // ends before any notice or log line about saving.
    EXPECT_FALSE(h.run(save_project(*h, alert)));
    EXPECT_EQ(h.dialog.requests.size(), 1u);
    EXPECT_TRUE((*h).peek().notifications.empty());
    EXPECT_FALSE(log->mentions("saving project"));
    auto target = temp.path / "chosen";
    // The queued answer goes to the next dialog. Its name has no extension, to show that the path
    // is taken as it was chosen.
    h.dialog.answers.push_back(target);
    h.set_cues({make_cue("a")});
    EXPECT_TRUE(h.run(save_project(*h, alert)));
    EXPECT_TRUE(fs::exists(target)) << "written as chosen, no extension added";
    // A save under a chosen name makes that file the project's own, so the next save need not ask.
    EXPECT_EQ((*h).peek().project_path, target);
    EXPECT_FALSE(has_unsaved_changes(*h));
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text, "Project saved");
    EXPECT_TRUE((*h).peek().notifications[0].silent);
}

TEST_F(ProjectFiles, AFailedWriteLeavesTheStoreAsItWas) {
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path / "x.tvproject"; });
    h.set_cues({make_cue("a")});
    (*h).services().write_file = [](const fs::path&, std::string_view) -> core::expected<void, std::error_code> {
        return core::unexpected(std::make_error_code(std::errc::no_space_on_device));
    };
    // The state is compared with what it was and not with a fixed value: a failed write must not
    // mark the project as saved.
    bool before = has_unsaved_changes(*h);
    EXPECT_FALSE(h.run(save_project(*h, alert)));
    EXPECT_EQ(has_unsaved_changes(*h), before);
    EXPECT_EQ((*h).peek().notifications.back().text, "Saving the project failed: No space left on device");
}

// The real write on a disk that is full, then read-only: the notice carries the system's reason.
TEST_F(ProjectFiles, ASaveOnAFullOrReadOnlyDiskSaysWhy) {
    if (!test_support::run_on_small_disk()) return;
    // The folder is taken without a check, which holds only once run_on_small_disk has said yes.
    const fs::path disk = *test_support::small_disk_folder();
    (*h).services().write_file = nullptr;
    (*h).root().update([&](GlobalStore& g) { g.project_path = disk / "show.tvproject"; });
    h.set_cues({make_cue("a")});
    test_support::fill_small_disk(disk);
    EXPECT_FALSE(h.run(save_project(*h, alert)));
    EXPECT_EQ((*h).peek().notifications.back().text, "Saving the project failed: No space left on device");
    // The filler has to go before the disk turns read-only, since it could not be removed
    // afterwards. With room on the disk again, the second save can only fail for being read-only.
    fs::remove(disk / "filler");
    ASSERT_TRUE(test_support::make_small_disk_read_only(disk));
    EXPECT_FALSE(h.run(save_project(*h, alert)));
    EXPECT_EQ((*h).peek().notifications.back().text, "Saving the project failed: Read-only file system");
    // Checked after both failures, so it covers a temporary file of either save: one left by the
    // full disk could not have been cleared on the read-only one.
    EXPECT_TRUE(fs::is_empty(disk)) << "no temporary file is left behind";
}

TEST_F(ProjectFiles, ATextTheReaderWouldRefuseIsNeverWritten) {
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path / "x.tvproject"; });
    h.set_cues({make_cue("a")});
    bool written = false;
    (*h).services().write_file = [&](const fs::path&, std::string_view) -> core::expected<void, std::error_code> {
        // The writer reports success, so a save that reached it would set the flag and also return
        // true.
        written = true;
        return {};
    };
    (*h).services().render_project = [](const project::Project&, const std::optional<std::string>&)
        -> core::expected<std::string, std::string> { return std::string(project::max_project_file_size + 1, ' '); };
    // The rendered text is one byte over the limit, and the length has to be checked between
    // rendering and writing.
    EXPECT_FALSE(h.run(save_project(*h, alert)));
    EXPECT_FALSE(written);
    EXPECT_EQ((*h).peek().notifications.back().text,
              "Saving the project failed: the project is larger than 256 MiB, more than a project file may hold");
}

// A file within the reader's size cap can still save as a text larger than a project file may
// be (the desk writes every attribute a terse file leaves out): opened, it could never be saved,
// and every edit would be lost. It does not open, and says why.
TEST_F(ProjectFiles, AShowThatCouldNeverBeSavedDoesNotOpen) {
    const auto file = write_project(temp.path, "terse.tvproject", "1795892072");
    std::optional<std::string> rendered_for;
    (*h).services().render_project = [&](const project::Project&, const std::optional<std::string>& base)
        -> core::expected<std::string, std::string> {
        // The open renders the project only to measure it. The base is kept because paths written
        // relative to it can change the length of the text.
        rendered_for = base;
        return std::string(project::max_project_file_size + 1, ' ');
    };
    open(file);
    EXPECT_EQ(rendered_for, temp.path.string()) << "measured as a save to the same file would write it";
    EXPECT_TRUE((*h).peek().project_path.empty());
    ASSERT_FALSE((*h).peek().notifications.empty());
    EXPECT_EQ((*h).peek().notifications.back().text,
              "Failed to open " + file.string() +
                  ": saved, the project would be larger than 256 MiB, more than a project file may hold");

    (*h).services().render_project = [](const project::Project& p, const std::optional<std::string>& base) {
        // The real serializer is put back, and the same file that was refused now opens, so the
        // refusal came from the measured size alone.
        return project::project_to_xml(p, base);
    };
    open(file);
    EXPECT_EQ((*h).peek().project_path, file) << "a show that fits opens";
}

TEST_F(ProjectFiles, SaveGenerationsInReverseOrder) {
    struct Case {
        const char* name;
        bool newer_write_fails;
        // What the older save must come to when it arrives after the newer one.
        SaveOutcome older;
        const char* on_disk;
    };
    const Case cases[] = {
        {"the newer wrote: the older is skipped", false, SaveOutcome::Skipped, "new"},
        {"the newer failed: the older still writes", true, SaveOutcome::Written, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table and a removed file for each case, so that neither the remembered generation
        // nor the text of the case before can decide the outcome.
        SaveGenerations table;
        auto file = temp.path / "g.tvproject";
        fs::remove(file);
        WriteFile ok = [](const fs::path& t, std::string_view b) -> core::expected<void, std::error_code> {
            std::ofstream(t) << b;
            return {};
        };
        WriteFile failing = [](const fs::path&, std::string_view) -> core::expected<void, std::error_code> {
            return core::unexpected(std::make_error_code(std::errc::io_error));
        };
        // Generation 1 is saved before generation 0. Only a write that succeeded may block older
        // ones: if the failed one did too, neither text would reach the disk.
        const SaveResult newer = table.save(file, "new", 1, c.newer_write_fails ? failing : ok);
        EXPECT_EQ(newer.outcome, c.newer_write_fails ? SaveOutcome::Failed : SaveOutcome::Written);
        EXPECT_EQ(newer.error, c.newer_write_fails ? std::make_error_code(std::errc::io_error) : std::error_code());
        // The dot in the path spells the same file differently. The table has to recognize it, or
        // the old text would be written over the new one in the first case.
        EXPECT_EQ(table.save(temp.path / "." / "g.tvproject", "old", 0, ok).outcome, c.older);
        EXPECT_EQ(test_support::read_file(file), c.on_disk);
    }
}

TEST_F(ProjectFiles, ASaveThatOutlivesItsProjectLeavesTheNewOneAlone) {
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path / "old.tvproject"; });
    (*h).services().write_file = [](const fs::path& t, std::string_view b) -> core::expected<void, std::error_code> {
        // Keeps the write under way long enough for the test to exchange the project behind it.
        std::this_thread::sleep_for(milliseconds(50));
        std::ofstream(t) << b;
        return {};
    };
    auto save = h.executor.spawn(save_project(*h, alert));
    // Lets the save take its path and text from the old project before that is replaced.
    h.settle();
    (*h).counters().project_epoch.fetch_add(1);  // another project came in meanwhile
    (*h).root().update([&](GlobalStore& g) { g.project_path.clear(); });
    for (int i = 0; i < 1000 && !save.is_finished(); ++i) {
        h.settle(milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The write still goes to the old file and is reported. What must not happen is that the
    // finished save puts its path back into the store, where it would name the old file for the
    // new project.
    EXPECT_TRUE(fs::exists(temp.path / "old.tvproject"));
    EXPECT_TRUE((*h).peek().project_path.empty());
    EXPECT_EQ((*h).peek().notifications.back().text, "Project saved");
}

TEST_F(ProjectFiles, ASlowSaveEndsWithAnAutosaveCheck) {
    (*h).root().update([&](GlobalStore& g) { g.project_path = temp.path / "slow.tvproject"; });
    (*h).services().write_file = [this](const fs::path& t, std::string_view b) -> core::expected<void, std::error_code> {
        // The pool thread moves the harness clock itself, so the save looks slow to the desk
        // without the test waiting that long.
        h.clock.advance(milliseconds(900));  // the write takes 900 ms of the desk's clock
        std::ofstream(t) << b;
        return {};
    };
    auto save = h.executor.spawn(save_project(*h, alert));
    h.settle();
    // The edit comes after the save was started, so the finished save must not declare the project
    // saved as it stands now.
    h.set_cues({make_cue("edited meanwhile")});
    for (int i = 0; i < 1000 && !save.is_finished(); ++i) {
        h.executor.run_ready();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE((*h).peek().unsaved_changes);
    // No later edit follows that would lead to an autosave, so the save itself has to look again
    // when it ends and hand the changed project over.
    EXPECT_EQ(h.autosave.handed.size(), 1u);
}

// The real write: a save keeps the mode of the file it replaces, and opening or saving a project
// removes what a killed save of that file left beside it (its writer is gone), and nothing else.
TEST_F(ProjectFiles, OpenAndSaveClearKilledSavesLeftoversAndTheSaveKeepsTheMode) {
    (*h).services().write_file = nullptr;
    const fs::path file = write_project(temp.path, "show.tvproject", "1");
    // A newly created file would usually not be writable by the group, so this mode only survives
    // if the save carries it over from the file it replaces.
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    // Yields a process id whose process has certainly ended. The child leaves through _exit so
    // that it runs none of the test program's exit handlers, and waiting for it removes the last
    // trace of it from the process table.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const fs::path leftover = temp.path / ("show.tvproject." + std::to_string(gone) + ".0.tmp");
    // Carries the same ended process id but another project's name, so it shows that the clearing
    // goes by the file as well as by the writer.
    const fs::path other = temp.path / ("other.tvproject." + std::to_string(gone) + ".0.tmp");
    for (const auto& step : {"open", "save"}) {
        SCOPED_TRACE(step);
        // Written anew in each step, since the open has already removed the first one when the
        // save's turn comes.
        std::ofstream(leftover) << "half a show";
        std::ofstream(other) << "another show's";
        // The step is a plain character pointer; the view makes this a comparison of the text and
        // not of addresses.
        if (std::string_view(step) == "open") {
            open(file);
        } else {
            auto save = h.executor.spawn(write_project_file(*h, alert, file));
            // The write runs on a pool thread: wait for it in real time (a loaded machine is slow).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!save.is_finished() && std::chrono::steady_clock::now() < deadline) {
                h.settle(milliseconds(1));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            ASSERT_TRUE(save.is_finished());
            EXPECT_EQ((*h).peek().notifications.back().text, "Project saved");
        }
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(other));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits that stat returns along with the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0664u) << std::oct << (st.st_mode & 0777);
    }
}

TEST_F(ProjectFiles, CueNamesReachTheDeleteQuestionAsPlainText) {
    auto cue = make_cue("x");
    cue.number = 7;
    cue.name = "<img src=x onerror=alert(1)>";
    h.set_cues({cue});
    // Started in the background because the flow waits for the answer, which this test gives only
    // after reading the question.
    auto flow = h.executor.spawn(confirm_delete_cues(*h, alert, 0));
    h.settle();
    EXPECT_EQ(alert.peek().title, "Delete Cue");
    // The number is filled up to three digits, 7 becoming 007, and the markup in the name arrives
    // unchanged because the message is not shown as HTML.
    EXPECT_EQ(alert.peek().message, "Are you sure you want to delete 007 <img src=x onerror=alert(1)>?");
    EXPECT_FALSE(alert.peek().message_html);
    alert_respond(alert, AlertChoice::Cancel);
    h.settle();
    EXPECT_EQ((*h).peek().project.cues.size(), 1u);
}

TEST_F(ProjectFiles, DeletingCuesStopsPlayingOnesAndSkipsVanishedIds) {
    h.set_cues({make_cue("a"), make_cue("b"), make_cue("c")});
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([](auto& l) { l.live_cues["c"]; });
    (*h).multi_selection().write({0, 2});
    // Cue 2 is part of the selection of 0 and 2, so the question is about both selected cues and
    // counts them instead of naming one.
    auto flow = h.executor.spawn(confirm_delete_cues(*h, alert, 2));
    h.settle();
    EXPECT_EQ(alert.peek().message, "Are you sure you want to delete 2 cues?");
    // With "a" gone, "c" has moved from index 2 to 1 and "b" to 0. Deleting by the old positions
    // would remove "b" and miss "c", so the cues have to be found again by id after the answer.
    h.set_cues({make_cue("b"), make_cue("c")});  // "a" vanished while the question was up
    alert_respond(alert, AlertChoice::Confirm);
    h.settle();
    ASSERT_EQ((*h).peek().project.cues.size(), 1u);
    EXPECT_EQ((*h).peek().project.cues[0].id, "b");
    ASSERT_EQ(h.playback.stops.size(), 1u);
    // The stop names the index "c" has now, and "b", which was not selected, gets none.
    EXPECT_EQ(h.playback.stops[0].index, 1u);
    // An index past the list has no cue to name, so the question falls back to a general wording.
    auto past = h.executor.spawn(confirm_delete_cues(*h, alert, 9));
    h.settle();
    EXPECT_EQ(alert.peek().message, "Are you sure you want to delete this cue?");
}

TEST_F(ProjectFiles, SaveQuestionBeforeNew) {
    // No changes: no question.
    mark_project_saved(*h);
    h.run(confirm_save_before_new(*h, alert));
    EXPECT_FALSE(alert.peek().open);
    // The recorded stop shows that the new project was made at once, without an answer.
    EXPECT_EQ(h.playback.stop_alls.size(), 1u);

    for (auto [choice, new_project_ran, discarded] :
         {std::tuple{AlertChoice::Cancel, false, 0}, std::tuple{AlertChoice::Second, true, 1}}) {
        // Puts an unsaved change into the project again, as the round before may have left an
        // empty one.
        h.set_cues({make_cue("edit")});
        h.autosave.discards = 0;
        // The stops add up over the whole test, so a new project shows as a rise above this count.
        auto before = h.playback.stop_alls.size();
        auto flow = h.executor.spawn(confirm_save_before_new(*h, alert));
        h.settle();
        EXPECT_EQ(alert.peek().title, "New Project");
        EXPECT_EQ(alert.peek().second_label, "Don't Save");
        alert_respond(alert, choice);
        // Gives the new project 500 ms of turns to run through, and after a cancel the same time
        // to show that nothing follows.
        for (int i = 0; i < 50; ++i) h.settle(milliseconds(10));
        EXPECT_EQ(h.playback.stop_alls.size() > before, new_project_ran);
        EXPECT_EQ(h.autosave.discards >= discarded, true);
        EXPECT_EQ((*h).peek().project.cues.empty(), new_project_ran);
    }
}

TEST_F(ProjectFiles, ARenderFailureCountsAsUnsavedAndIsLogged) {
    test_support::RecordedLog log;
    // Marked as saved while rendering still works, so the changed answer below comes from the
    // failure alone.
    mark_project_saved(*h);
    (*h).services().render_project = [](const project::Project&, const std::optional<std::string>&)
        -> core::expected<std::string, std::string> { return core::unexpected(std::string("boom")); };
    // Without a rendered text there is nothing to compare with the saved one. Taking that as
    // unsaved costs a needless question at worst; the other way round a show could be lost.
    EXPECT_TRUE(has_unsaved_changes(*h));
    EXPECT_TRUE(log->contains(core::log::Level::Error, "project serialization failed: boom"));
    auto flow = h.executor.spawn(confirm_save_before_new(*h, alert));
    h.settle();
    EXPECT_TRUE(alert.peek().open) << "New asks instead of replacing the show unasked";
}

}  // namespace
}  // namespace state_test
