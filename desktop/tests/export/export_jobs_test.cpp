/*
 * Runs whole export and send jobs against a fake host and checks the notices, log lines and files
 * they leave behind. A typical test queues a dialog answer or starts a scripted server, runs the
 * job through run_long, then reads the outcome from the host. The job occupies the host's running
 * slot while it works and empties it at the end, so the host keeps a second pointer for checks
 * made afterwards. The quit test instead builds its job by hand and drives only the cancel and
 * wait steps. The send tests reuse the same fixture with a local HTTP server.
 */
#include <gtest/gtest.h>

#include "engine/export/export_jobs.hpp"
#include "engine/export/file_names.hpp"
#include "engine/export/store_job_host.hpp"
#include "export_fixture.hpp"
#include "send/scripted_server.hpp"
#include "state/state_harness.hpp"
#include "support/recording_sink.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::exporting;

// A host with its own project, path and preset dialog; `on_copy` runs when the job takes its
// copy of the project (the moment the job is handed to the pool).
class FakeHost final : public JobHost {
public:
    std::shared_ptr<JobProgress> running_job() const override { return job; }
    void set_running_job(std::shared_ptr<JobProgress> j) override {
        job = std::move(j);
        // Clearing the slot passes null, and the null check keeps the last real job here, so its
        // label and finished flag can still be read after the slot is empty.
        if (job) ever_running = job;
    }
    void notify(NoticeLevel level, std::string text) override { notices.push_back({level, std::move(text)}); }
    project::Project project_copy() const override {
        // The hook is unset in most tests, and calling an empty std::function throws, hence the
        // check.
        if (on_copy) on_copy();
        return project;
    }
    fs::path project_path() const override { return path; }
    platform::FileDialog* file_dialog() override { return &dialog; }

    std::shared_ptr<JobProgress> job;
    std::shared_ptr<JobProgress> ever_running;
    std::vector<std::pair<NoticeLevel, std::string>> notices;
    project::Project project;
    fs::path path;
    std::function<void()> on_copy;
    platform::testing::PresetFileDialog dialog;
};

struct JobsTest : ::testing::Test {
    Scratch s;
    state_test::Harness h;
    FakeHost host;
    test_support::RecordedLog log;

    void add_tracks(const std::vector<std::string>& paths) {
        std::vector<Track> tracks;
        for (const auto& p : paths) tracks.push_back(audio_track(p, p));
        // The cue id comes from the count before the push, so successive calls give c0, c1 and so
        // on. Earlier cues stay in the project, which lets one test build up several exports.
        host.project.cues.push_back(cue_of("c" + std::to_string(host.project.cues.size()), std::move(tracks)));
    }
    // Jobs on the real pool and network get up to a minute or so of real time.
    void run_long(runtime::Task<void> task) { h.run(std::move(task), std::chrono::milliseconds(10), 600'000); }
    // An empty string stands for no notice, so a failed expectation prints a difference instead of
    // reading the back of an empty vector.
    std::string last_notice() const { return host.notices.empty() ? std::string() : host.notices.back().second; }
};

// No answer is queued for the dialog, so each start ends as a cancelled choice: one request is
// recorded, but no job enters the slot and no notice appears.
TEST_F(JobsTest, UnsavedProjectOffersProjectZipAndCancelDoesNothing) {
    run_long(start_project_export(host));
    ASSERT_EQ(host.dialog.requests.size(), 1u);
    const auto& request = host.dialog.requests[0].request;
    EXPECT_EQ(request.default_name, "project.zip");
    EXPECT_FALSE(request.start_folder);
    EXPECT_EQ(request.filters, (std::vector<platform::FileFilter>{{"Zip archive", {"zip"}}}));
    EXPECT_TRUE(host.notices.empty());
    EXPECT_FALSE(host.ever_running);

    // With a saved project the suggestion takes the file's stem and its folder: shows/My
    // Show.tvproject gives My Show.zip, starting in shows.
    host.path = s.file("shows/My Show.tvproject", "x");
    run_long(start_project_export(host));
    EXPECT_EQ(host.dialog.requests[1].request.default_name, "My Show.zip");
    EXPECT_EQ(host.dialog.requests[1].request.start_folder, s / "shows");
    // The path stays set while the file is gone, and the name falls back to "project". The
    // suggestion therefore depends on the file existing, not just on a non-empty path.
    fs::remove(host.path);
    EXPECT_EQ(default_export_name(host.path), "project");
}

TEST_F(JobsTest, NoticesForCompleteAndMissingFiles) {
    add_tracks({s.file("a/Intro.wav", "1").string()});
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(host.notices.back(), std::make_pair(NoticeLevel::Info, std::string("Exported Show.zip.")));
    EXPECT_FALSE(host.job) << "the running job is emptied at the end";
    EXPECT_TRUE(host.ever_running->finished.load());
    EXPECT_EQ(host.ever_running->label, "Exporting Show.zip");
    EXPECT_TRUE(log->contains(core::log::Level::Info, "exporting project to " + (s / "Show.zip").string()));
    // The count covers the one audio file and its single byte, not the project text. The expected
    // string stops before the duration, which differs from run to run.
    EXPECT_TRUE(log->contains(core::log::Level::Info, "exported Show.zip: 1 files, 1 bytes in "));

    // Tracks add up in the host's project. This export has one missing file and the next has two,
    // which moves the wording from "1 audio file was" to "2 audio files were". Both also write
    // over the Show.zip of the run before, so an existing target is no error.
    add_tracks({(s / "gone/a.wav").string()});
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(host.notices.back(), std::make_pair(NoticeLevel::Warning,
                                                  std::string("Exported Show.zip. 1 audio file was not found and left out: a.wav")));
    add_tracks({(s / "gone/b.wav").string()});
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(last_notice(), "Exported Show.zip. 2 audio files were not found and left out: a.wav, b.wav");
}

TEST_F(JobsTest, ReservedNameRunningJobAndFailure) {
    add_tracks({s.file("a/Intro.wav", "1").string()});
    // The archive keeps the reserved name the user chose, while the project entry inside it is
    // renamed to _con.tvproject.
    host.dialog.answers.push_back(s / "con.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(last_notice(), "Exported con.zip.");
    // unzip -Z1 prints bare entry names one per line, and the UTF-8 locale keeps the output
    // independent of the machine's settings.
    EXPECT_NE(run_command("LC_ALL=C.UTF-8 unzip -Z1 " + shell_quote((s / "con.zip").string())).find("_con.tvproject"),
              std::string::npos);

    // A job that this host did not start occupies the slot. The answers queued here and for the
    // export further down name the same path, so that export gets Show.zip whether or not the
    // refused start used one up.
    auto other = std::make_shared<JobProgress>();
    host.job = other;
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(host.notices.back(), std::make_pair(NoticeLevel::Info, std::string("An export is already running.")));
    EXPECT_EQ(host.job, other) << "a refused start leaves the running job alone";
    // The slot has to be emptied by hand, since no worker belongs to this job, or the next export
    // would be refused as well.
    host.job.reset();

    // Even an empty leftover at the part path stops the export. The job reports it and leaves the
    // decision to the user instead of overwriting it.
    s.file("Show.zip.part", "");
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(host.notices.back().first, NoticeLevel::Error);
    EXPECT_EQ(last_notice(), "Export failed: " + (s / "Show.zip.part").string() +
                                 " is left from an interrupted export: delete it or choose another name");
    EXPECT_TRUE(log->contains(core::log::Level::Error, "export failed: "));
}

TEST_F(JobsTest, CancelFromTheStatusBarLeavesNothing) {
    add_tracks({s.file("a/Intro.wav", content(100'000, 1)).string()});
    // The hook dereferences host.job, so it relies on the job being put in the slot before the
    // project is copied. Raising the flag at that moment cancels before any audio is written,
    // which is why the log below reports 0 bytes.
    host.on_copy = [this] { host.job->cancel = true; };
    host.dialog.answers.push_back(s / "Show.zip");
    run_long(start_project_export(host));
    EXPECT_EQ(last_notice(), "Export cancelled.");
    EXPECT_FALSE(fs::exists(s / "Show.zip"));
    EXPECT_FALSE(fs::exists(s / "Show.zip.part"));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "export of Show.zip cancelled after 0 bytes in "));
}

TEST_F(JobsTest, QuitCancelsAndWaitsABoundedTime) {
    // With no job running cancel_export returns an empty value, and the wait accepts it, so
    // quitting can call the two in sequence without asking first.
    EXPECT_FALSE(cancel_export(host));
    wait_export_finished(std::nullopt);

    // No worker stands behind this job, so its finished flag changes only when the test sets it.
    auto job = std::make_shared<JobProgress>();
    job->label = "Exporting Show.zip";
    job->part_path = s / "Show.zip.part";
    host.job = job;
    auto cancelled = cancel_export(host);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(job->cancel.load());
    EXPECT_TRUE(log->contains(core::log::Level::Info, "quit: cancelling: Exporting Show.zip"));
    // Finished is raised before the wait starts, so the wait ends without the "did not stop"
    // warning.
    job->finished = true;
    wait_export_finished(cancelled);
    EXPECT_FALSE(log->mentions("did not stop"));

    // Now nothing ever finishes the job, so the wait runs into its limit and logs the part file
    // that may remain. The cancel flag is still up from before, and cancel_export still hands the
    // job back for waiting.
    job->finished = false;
    wait_export_finished(cancel_export(host));
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "quit: Exporting Show.zip did not stop within 2 s; " +
                                                             (s / "Show.zip.part").string() + " may be left"));
}

TEST_F(JobsTest, StoreHostNotifiesThroughTheStore) {
    // Uses the real store-backed host, so the dialog answer goes to the harness and the notice is
    // read from the store. The project has no tracks, and such an export still completes.
    StoreJobHost store_host(*h);
    h.dialog.answers.push_back(s / "Empty.zip");
    run_long(start_project_export(store_host));
    const auto& list = (*h).peek().notifications;
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().text, "Exported Empty.zip.");
    EXPECT_FALSE(store_host.running_job());
}

}  // namespace

namespace {

using send_test::Exchange;
using send_test::reply;
using send_test::ScriptedServer;

// Answers every request at once, whatever its position. The folder reply holds a control
// character, and the notices expect "Show 2", so the sender has to drop it before showing the
// name.
std::optional<std::string> stores_everything(std::size_t, const Exchange& e) {
    if (e.route() == "/api/login") return reply(204);
    if (e.route() == "/api/dezuvodo/folder") return reply(200, "Show\x01 2");
    if (e.route() == "/api/dezuvodo/upload") {
        // 13 is the length of "X-File-Name: ". The value up to the line end is echoed back, so the
        // server reports storing each file under the name it was sent with.
        const auto at = e.head.find("X-File-Name: ") + 13;
        return reply(200, e.head.substr(at, e.head.find("\r\n", at) - at));
    }
    return reply(200);
}

SendRequest request_to(const ScriptedServer& server, std::string password = {}) {
    return {"Stage Left", {"127.0.0.1", server.port()}, std::move(password)};
}

TEST_F(JobsTest, SendNotices) {
    ScriptedServer server(stores_everything);
    host.path = s.file("Show.tvproject", "x");
    add_tracks({s.file("a/a.wav", "1").string()});
    send::SendOptions options;
    // A rate this high keeps the pacing from slowing the test.
    options.pace_bytes_per_second = 1e12;
    run_long(start_project_send(host, request_to(server, "pw"), options));
    EXPECT_EQ(host.notices.back(),
              std::make_pair(NoticeLevel::Info, std::string("Sent to Stage Left: folder Show 2 in its DeZuVodo folder.")));
    EXPECT_EQ(host.ever_running->label, "Sending Show to Stage Left");
    EXPECT_TRUE(host.ever_running->finished.load());
    EXPECT_FALSE(host.job);
    EXPECT_FALSE(log->mentions("pw\"")) << "the password is never logged";
    EXPECT_TRUE(log->contains(core::log::Level::Info, "sending project Show to Stage Left at 127.0.0.1:"));

    // Five more tracks point at files that do not exist, while a.wav is still there. The notice
    // names three of them and counts the rest: 5 - 3 = 2 more.
    for (const char* name : {"b", "c", "d", "e", "f"}) add_tracks({(s / "gone" / (std::string(name) + ".wav")).string()});
    run_long(start_project_send(host, request_to(server), options));
    EXPECT_EQ(host.notices.back(),
              std::make_pair(NoticeLevel::Warning,
                             std::string("Sent to Stage Left: folder Show 2 in its DeZuVodo folder. 5 audio files were "
                                         "not found and left out: b.wav, c.wav, d.wav and 2 more")));

    // Every request gets 401, and the job has to turn that status into the readable reason in the
    // notice.
    ScriptedServer refuses([](std::size_t, const Exchange&) { return std::optional(reply(401)); });
    run_long(start_project_send(host, request_to(refuses), options));
    EXPECT_EQ(host.notices.back(), std::make_pair(NoticeLevel::Error, std::string("Sending to Stage Left failed: Wrong password")));

    // Sends and exports share one slot, so any job in it refuses a send.
    host.job = std::make_shared<JobProgress>();
    run_long(start_project_send(host, request_to(server), options));
    EXPECT_EQ(last_notice(), "An export or send is already running.");
    host.job.reset();

    // An unsaved project goes as "project"; a cancelled upload leaves the files already sent.
    host.path.clear();
    // Requests 0 and 1 are answered as usual, but request 2 gets no reply, which holds the send
    // open until it is cancelled.
    ScriptedServer holds([](std::size_t i, const Exchange& e) { return i == 2 ? std::nullopt : stores_everything(i, e); });
    // run_long blocks this thread, so the cancel must come from another one. It waits until the
    // server has seen the third request, so the send is surely under way, and gives up waiting
    // after 60 s so that a send that stalls earlier cannot keep it looping.
    std::thread canceller([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (holds.exchanges().size() < 3 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host.ever_running->cancel = true;
    });
    run_long(start_project_send(host, request_to(holds), options));
    // The thread uses the server and the host by reference, and destroying a std::thread that is
    // still joinable ends the program, so it is joined before anything else is checked.
    canceller.join();
    EXPECT_EQ(host.ever_running->name, "project");
    EXPECT_EQ(last_notice(), "Sending cancelled. Files already sent stay on Stage Left, without the project.");
}

}  // namespace
