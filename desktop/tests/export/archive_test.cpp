/*
 * Exports small shows to zip archives, reads them back with the system's unzip, and then disturbs
 * the export by cancelling, by spoiling its sources, by a file size limit and by killing the
 * process. A test builds a show with its media, turns it into a package and writes that with a set
 * of counters. The archive grows in a ".part" file beside the target and is moved into place when
 * complete, so after a failure the old target must be unchanged and the ".part" gone. A killed
 * export cannot clean up: its ".part" makes the next export refuse, unless a notes folder recorded
 * it. The tests need POSIX processes, unzip and the C.UTF-8 locale.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "core/testing/hostile_files.hpp"
#include "engine/export/export_archive.hpp"
#include "engine/export/file_names.hpp"
#include "engine/project/project_reader.hpp"
#include "export_fixture.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::exporting;
using Kind = ArchiveResult::Kind;

// `progress` hands the export these very atomics, not copies, so a test can cancel through them
// and read the counts afterwards. The counters must therefore outlive the export.
struct Counters {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    CopyProgress progress() { return {cancel, done, total}; }
};

// `media` holds the files in the order they were written: the two Intro.wav, the non-ASCII name,
// the empty file. Tests spoil `media[1]`, the second Intro.wav, to make an export fail after its
// first file.
struct Show {
    project::Project project;
    std::vector<fs::path> media;
};

// Shared files, two Intro.wav, a missing file and non-ASCII names.
Show make_show(const Scratch& s, std::size_t size = 300'000) {
    Show show;
    // The two Intro.wav differ in seed and in length, so a mix-up of the files with the same name
    // shows in the comparison of bytes.
    show.media = {s.file("media/a/Intro.wav", content(size, 1)), s.file("media/b/Intro.wav", content(size + 7, 2)),
                  s.file("media/Größe 東京.flac", content(1234, 3)), s.file("media/empty.wav", "")};
    auto& p = show.project;
    p.cues.push_back(cue_of("1", {audio_track("t1", show.media[0].string()), audio_track("t2", show.media[1].string())}));
    // t3 plays the same file as t1, which must be packed once, and t4 names a file that is never
    // written, so it is already missing when the package is prepared.
    p.cues.push_back(cue_of("2", {audio_track("t3", show.media[0].string()), audio_track("t4", (s / "nowhere.wav").string()),
                                  audio_track("t5", show.media[2].string()), audio_track("t6", show.media[3].string())}));
    return show;
}

// Packing rewrites the tracks' paths, so they are blanked on both sides before two projects are
// compared. The project is taken by value, which leaves the caller's paths in place.
project::Project without_paths(project::Project p) {
    for (auto& cue : p.cues)
        for (auto& track : cue.tracks)
            if (auto* a = track.audio()) a->path = a->relpath = "";
    return p;
}

// Looks at the name itself without following a link, so a dangling link also counts as present.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The ".part" beside it leaves no name unwritable: a name as long as the folder takes is exported.
TEST(ExportArchive, ANameAsLongAsTheFolderTakesIsWritten) {
    Scratch s;
    const Show show = make_show(s);
    const auto package = prepare_project_package(show.project, "Show");
    Counters c;
    // 251 characters and ".zip" make 255 bytes, the usual limit for one name. Adding ".part" would
    // need 260, so `part_file_path` has to shorten the name, which the last check confirms.
    const fs::path target = s / (std::string(251, 'x') + ".zip");
    auto result = write_export_archive(target, package, "Show", c.progress());
    ASSERT_EQ(result.kind, Kind::Completed) << result.message;
    EXPECT_TRUE(present(target));
    EXPECT_FALSE(present(part_file_path(target)));
    EXPECT_LE(part_file_path(target).filename().string().size(), 255u);
}

TEST(ExportArchive, RoundTripThroughUnzip) {
    Scratch s;
    const Show show = make_show(s);
    const auto package = prepare_project_package(show.project, "Show");
    Counters c;
    const fs::path target = s / "out/Show.zip";
    // The export does not create the target's folder; without this line it would fail with "No
    // such file or directory".
    fs::create_directories(target.parent_path());
    auto result = write_export_archive(target, package, "Show", c.progress());
    ASSERT_EQ(result.kind, Kind::Completed) << result.message;
    // Both counters are in bytes of the package, so a finished export ends with done equal to
    // total.
    EXPECT_EQ(c.total.load(), package.total_bytes);
    EXPECT_EQ(c.done.load(), package.total_bytes);
    EXPECT_FALSE(present(part_file_path(target)));

    // `unzip -t` reads every entry and checks it against its stored checksum, which makes this a
    // test by a reader independent of the exporter.
    EXPECT_NE(run_command("LC_ALL=C.UTF-8 unzip -t " + shell_quote(target.string()) + " 2>&1").find("No errors detected"),
              std::string::npos);
    // Unpacking away from the sources shows that the relative paths lead to the copies in the
    // archive.
    const fs::path unpacked = s / "elsewhere";
    run_command("LC_ALL=C.UTF-8 unzip -q " + shell_quote(target.string()) + " -d " + shell_quote(unpacked.string()));
    // Every entry stays under the folder it was unpacked to.
    const std::string listing = run_command("LC_ALL=C.UTF-8 unzip -Z1 " + shell_quote(target.string()));
    std::istringstream lines(listing);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line);
        // Resolving the path turns any ".." in an entry into the place it really leads to. The
        // slash added to the folder's name keeps a neighbour such as "elsewhere2" from passing as
        // inside.
        const auto resolved = fs::weakly_canonical(unpacked / line);
        EXPECT_TRUE(resolved.string().starts_with(fs::canonical(unpacked).string() + "/")) << line;
    }
    // The project comes first, then the media in the order the tracks first use them. The shared
    // Intro.wav appears once, the second file of that name becomes "Intro 2.wav", and nowhere.wav
    // has no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Show.tvproject", "Show-audio_files/Intro.wav",
                                               "Show-audio_files/Intro 2.wav", "Show-audio_files/Größe 東京.flac",
                                               "Show-audio_files/empty.wav"}));

    auto read = project::read_project_file(unpacked / "Show.tvproject");
    ASSERT_TRUE(read);
    EXPECT_EQ(without_paths(*read).cues, without_paths(show.project).cues);
    // Each track leads to a byte-identical copy of its file; the missing one keeps its path.
    for (std::size_t ci = 0; ci < show.project.cues.size(); ++ci) {
        for (std::size_t ti = 0; ti < show.project.cues[ci].tracks.size(); ++ti) {
            const auto* original = show.project.cues[ci].tracks[ti].audio();
            const auto* copy = read->cues[ci].tracks[ti].audio();
            if (!present(original->path)) {
                EXPECT_EQ(copy->path, original->path);
                EXPECT_EQ(copy->relpath, "");
                continue;
            }
            // `relpath` is relative to the folder of the project file, so it is joined to the
            // unpacked folder. The original is still read from its own absolute path.
            EXPECT_EQ(test_support::read_file(unpacked / copy->relpath), test_support::read_file(original->path))
                << copy->relpath;
        }
    }
}

TEST(ExportArchive, HostileExportAndFileNamesStayInside) {
    Scratch s;
    project::Project p;
    // Names that Linux accepts but Windows does not: "con" is a reserved device name there, and
    // the colon and question mark are forbidden. The listing shows them as _con.wav and a_b_.wav.
    for (std::string name : {"x.wav", "con.wav", "a:b?.wav"})
        p.cues.push_back(cue_of(name, {audio_track(name, s.file("deep/" + name, name).string())}));
    // "..", as a component, is not resolved: the same file reached that way is copied again.
    p.cues.push_back(cue_of("up", {audio_track("up", (s / "deep/../deep/x.wav").string())}));
    // An export called ".." would otherwise name entries outside the folder; the listing below
    // shows that it becomes "audio", for the project and the media folder alike.
    const std::string export_name = sanitize_file_name("..");
    const auto package = prepare_project_package(p, export_name);
    Counters c;
    const fs::path target = s / "out.zip";
    ASSERT_EQ(write_export_archive(target, package, export_name, c.progress()).kind, Kind::Completed);
    const std::string listing = run_command("LC_ALL=C.UTF-8 unzip -Z1 " + shell_quote(target.string()));
    EXPECT_EQ(listing, "audio.tvproject\naudio-audio_files/x.wav\naudio-audio_files/_con.wav\naudio-audio_files/a_b_.wav\n"
                       "audio-audio_files/x 2.wav\n");
}

TEST(ExportArchive, LeftPartFileRefusesAndStaysUntouched) {
    Scratch s;
    const Show show = make_show(s, 1000);
    const auto package = prepare_project_package(show.project, "Show");
    const fs::path target = s / "Show.zip";
    // For a name this short the ".part" is simply the target's name with the suffix added. Its
    // content is recognisable, so the check below can tell that the refused export did not write
    // into it.
    s.file("Show.zip.part", "half");
    Counters c;
    auto result = write_export_archive(target, package, "Show", c.progress());
    EXPECT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.message,
              (s / "Show.zip.part").string() + " is left from an interrupted export: delete it or choose another name");
    EXPECT_EQ(test_support::read_file(s / "Show.zip.part"), "half");
    EXPECT_FALSE(present(target));

    // The ".part" is the first file the export tries to create, so a missing folder is reported
    // with that name and not with the target's.
    auto missing_folder = write_export_archive(s / "no/such/Show.zip", package, "Show", c.progress());
    EXPECT_EQ(missing_folder.message, (s / "no/such/Show.zip.part").string() + ": No such file or directory");
}

TEST(ExportArchive, CancelAndFailureLeaveTheGoodArchive) {
    Scratch s;
    const Show show = make_show(s, 5000);
    const auto package = prepare_project_package(show.project, "Show");
    const fs::path target = s / "Show.zip";
    const std::string good = "a good archive from before";
    s.file("Show.zip", good);

    Counters cancelled;
    // The flag is set before the export starts, so the outcome does not depend on timing. It stays
    // set, which lets the same counters serve for the second cancelled export below.
    cancelled.cancel = true;
    EXPECT_EQ(write_export_archive(target, package, "Show", cancelled.progress()).kind, Kind::Cancelled);
    EXPECT_EQ(test_support::read_file(target), good);
    EXPECT_FALSE(present(part_file_path(target)));

    // The file goes after the package was prepared, so the package still counts on it and the
    // export fails. A file already missing at that point, like nowhere.wav, is left out instead
    // and does no harm.
    fs::remove(show.media[1]);
    Counters c;
    auto failed = write_export_archive(target, package, "Show", c.progress());
    EXPECT_EQ(failed.kind, Kind::Failed);
    EXPECT_EQ(failed.message, show.media[1].string() + ": No such file or directory");
    EXPECT_EQ(test_support::read_file(target), good);
    EXPECT_FALSE(present(part_file_path(target)));

    // With no good archive at the target, cancelling leaves nothing at all.
    fs::remove(target);
    EXPECT_EQ(write_export_archive(target, package, "Show", cancelled.progress()).kind, Kind::Cancelled);
    EXPECT_FALSE(present(target));
    EXPECT_FALSE(present(part_file_path(target)));
}

// Runs `body` in a child process and returns its exit status (or -signal).
template <class F>
int in_child(F body) {
    // The child leaves by `_exit`, which skips the exit handlers and buffered output it inherited
    // from the test process; an ordinary exit would run and print them a second time.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit status is 0 or more and a signal comes back negative, so a child killed by signal 9
    // gives -9 and cannot be taken for one that returned 9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ExportArchive, FileSizeLimitFailsWithoutTouchingTheTarget) {
    Scratch s;
    const Show show = make_show(s, 600'000);
    const auto package = prepare_project_package(show.project, "Show");
    const fs::path target = s / "Show.zip";
    const std::string good = content(10'000, 9);
    s.file("Show.zip", good);
    // The limit is set in a child because it applies to the whole process, and the lowered hard
    // limit could not in general be raised again. A failed expectation in the child would not
    // reach the parent, so its verdict travels as the exit status, 0 for the expected failure.
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // 256 KiB is 262,144 bytes, while the two large files alone hold 1,200,007 of
        // pseudo-random content that compression could not shrink enough. SIGXFSZ has to be
        // ignored first: by default it would kill the child, whereas ignored it lets the write
        // return the error the export reports.
        rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Counters c;
        auto r = write_export_archive(target, package, "Show", c.progress());
        return r.kind == Kind::Failed && r.message == "File too large" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test_support::read_file(target), good);
    EXPECT_FALSE(present(part_file_path(target)));
}

TEST(ExportArchive, KilledExportNeverReplacesTheGoodArchive) {
    Scratch s;
    // The media add up to about 8 MB, so that writing them takes long enough for a kill to land at
    // different points of the export.
    const Show show = make_show(s, 4'000'000);
    const auto package = prepare_project_package(show.project, "Show");
    const fs::path target = s / "Show.zip";
    const std::string good = content(10'000, 11);
    // The fixed seed gives the same delays on every run, though where in the export each kill
    // lands still depends on the machine.
    std::mt19937 random(26);
    for (int round = 0; round < 6; ++round) {
        s.file("Show.zip", good);
        // From 0 to 39,999 microseconds, so a round may be killed before the export has begun, in
        // the middle of it, or after it has finished.
        const auto delay = std::chrono::microseconds(random() % 40'000);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Counters c;
            auto r = write_export_archive(target, package, "Show", c.progress());
            ::_exit(r.kind == Kind::Completed ? 0 : 1);
        }
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Either the good archive is untouched, or the new one was complete when it was moved
        // into place (the kill may land after the move).
        if (test_support::read_file(target) != good) {
            // The target no longer holds the old bytes, so it must be a whole new archive; a
            // half-written one would fail unzip's check.
            EXPECT_NE(run_command("LC_ALL=C.UTF-8 unzip -t " + shell_quote(target.string()) + " 2>&1")
                          .find("No errors detected"),
                      std::string::npos)
                << "round " << round << ", exit status " << status;
        }
        // No notes folder was given, so the next export cannot know the ".part" as its own and
        // must refuse. The file is then removed, or the later rounds would be refused before
        // writing anything.
        if (present(part_file_path(target))) {
            Counters c;
            auto refused = write_export_archive(target, package, "Show", c.progress());
            EXPECT_NE(refused.message.find("is left from an interrupted export"), std::string::npos);
            fs::remove(part_file_path(target));
        }
    }
}

// A source that is no file (a pipe nobody writes to would hold the export for ever, a link to
// /dev/zero fill the disk) fails the export at once, naming it, and the good archive stays.
TEST(ExportArchive, ASourceThatIsNoFileFailsAtOnceNamingIt) {
    Scratch s;
    const Show show = make_show(s, 5000);
    const auto package = prepare_project_package(show.project, "Show");
    const fs::path target = s / "Show.zip";
    const std::string good = "a good archive from before";
    s.file("Show.zip", good);
    const std::pair<core::testing::Hostile, std::string> cases[] = {
        {core::testing::Hostile::Fifo, "it is a named pipe"},
        {core::testing::Hostile::LinkToDevZero, "it is a device"},
        {core::testing::Hostile::Folder, "Is a directory"},
    };
    for (const auto& [kind, reason] : cases) {
        // The package was prepared while this was still a regular file, so its kind has to be
        // checked again when the export opens it.
        core::testing::make_hostile(show.media[1], kind, 0);
        // The export runs under a deadline, so one that blocks on the pipe comes back as an empty
        // result and a failed test instead of hanging the whole run.
        const auto failed = core::testing::within_deadline(
            [&] {
                Counters c;
                return write_export_archive(target, package, "Show", c.progress());
            },
            show.media[1]);
        ASSERT_TRUE(failed) << "the export of " << core::testing::name_of(kind) << " waited";
        EXPECT_EQ(failed->kind, Kind::Failed) << core::testing::name_of(kind);
        EXPECT_EQ(failed->message, show.media[1].string() + ": " + reason);
        EXPECT_EQ(test_support::read_file(target), good);
        EXPECT_FALSE(present(part_file_path(target)));
    }
}

// A killed export leaves its ".part"; noted, it goes at the next export, which then completes
// instead of refusing. The export kills itself once its first bytes are copied, so the kill lands
// while the ".part" is open (a source of 32 MiB leaves it 31 more copies to spare).
TEST(ExportArchive, AKilledExportsPartGoesAtTheNextExport) {
    Scratch s;
    const Show show = make_show(s, std::size_t{32} << 20);
    const auto package = prepare_project_package(show.project, "Show");
    // The export notes its ".part" in this folder. It is passed to both exports, because the
    // second learns from the note that the file is left over and may be removed.
    const fs::path notes = s / "config/unfinished";
    const fs::path target = s / "out/Show.zip";
    fs::create_directories(notes);
    fs::create_directories(target.parent_path());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Counters c;
        // The thread is started after the fork, since a child inherits only the thread that called
        // it. It waits for the first bytes to be counted, and SIGKILL then ends the child with no
        // chance to clean up.
        std::thread killer([&c] {
            while (c.done.load() == 0) std::this_thread::yield();
            ::kill(::getpid(), SIGKILL);
        });
        (void)write_export_archive(target, package, "Show", c.progress(), notes);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);  // the export ends either way: killed, or done
    // The three checks establish the starting point: killed and not finished, a note written, a
    // ".part" left behind. Without them the second export could succeed with nothing to clear
    // away.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was killed";
    ASSERT_FALSE(fs::is_empty(notes)) << "the export did not note its .part";
    ASSERT_TRUE(present(part_file_path(target)));

    Counters c;
    const auto again = write_export_archive(target, package, "Show", c.progress(), notes);
    EXPECT_EQ(again.kind, Kind::Completed) << again.message;
    EXPECT_FALSE(present(part_file_path(target)));
    EXPECT_NE(run_command("LC_ALL=C.UTF-8 unzip -t " + shell_quote(target.string()) + " 2>&1").find("No errors detected"),
              std::string::npos);
    // Both notes must be gone, the one left by the killed export and the one the second export
    // made for its own ".part".
    EXPECT_TRUE(fs::is_empty(notes)) << "no note outlives its export";
}

}  // namespace
