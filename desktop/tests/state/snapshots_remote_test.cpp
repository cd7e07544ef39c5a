/*
 * Checks when unsaved work is handed to the autosave writer and how the web remote's server
 * follows its settings and password. The tests call state functions on a harness store, then
 * compare the store with what the doubles recorded. The server double runs on a real thread and
 * blocks until its stop is cancelled, so a test that has started it cancels the stop and waits for
 * the thread at its end. A restart is a task and moves on only while the harness runs it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/state/remote_server.hpp"
#include "engine/state/snapshots.hpp"
#include "state_harness.hpp"
#include "support/recording_sink.hpp"

namespace state_test {
namespace {

using std::chrono::milliseconds;

TEST(Snapshots, AnEditAndItsUndoEndWithTheAutosaveDiscarded) {
    Harness h;
    // Takes the show as it stands, with no cues, as the saved content. Emptying the cue list later
    // brings back that content, which is what clears unsaved_changes and discards the autosave.
    mark_project_saved(*h);
    h.set_cues({make_cue("edit")});
    schedule_autosave(*h);
    EXPECT_TRUE((*h).peek().unsaved_changes);
    ASSERT_EQ(h.autosave.handed.size(), 1u);
    // The double notes a handed fingerprint as written at once, so this call finds its own content
    // already there.
    schedule_autosave(*h);
    EXPECT_EQ(h.autosave.handed.size(), 1u) << "the same content is not handed over twice";
    h.set_cues({});
    schedule_autosave(*h);
    EXPECT_FALSE((*h).peek().unsaved_changes);
    EXPECT_EQ(h.autosave.discards, 1);
}

TEST(Snapshots, UnsavedChangesAreKeptWithoutAutosave) {
    Harness h;
    // The comparison with the saved show still has to run when no writer is available; just the
    // handing over is left out.
    h.autosave.is_available = false;
    mark_project_saved(*h);
    h.set_cues({make_cue("edit")});
    schedule_autosave(*h);
    EXPECT_TRUE((*h).peek().unsaved_changes);
    EXPECT_TRUE(h.autosave.handed.empty());
}

TEST(Snapshots, TheUnreadableAutosaveIsReportedOnce) {
    Harness h;
    h.autosave.unreadable = "/cfg/autosave.bad";
    report_unreadable_autosave(*h);
    // Taking the note also empties it, so the second call finds nothing to report.
    report_unreadable_autosave(*h);
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text,
              "Unsaved changes from the last run could not be read; the file was kept as /cfg/autosave.bad");
}

TEST(Snapshots, FingerprintCoversPathAndText) {
    auto a = autosave_fingerprint("/shows/a.tvproject", "text");
    EXPECT_EQ(a, autosave_fingerprint("/shows/a.tvproject", "text"));
    EXPECT_NE(a, autosave_fingerprint("/shows/b.tvproject", "text"));
    EXPECT_NE(a, autosave_fingerprint("/shows/a.tvproject", "text2"));
    // Both pairs join to the same "/abc": a fingerprint of path and text simply run together would
    // be equal here, so the boundary between them has to count.
    EXPECT_NE(autosave_fingerprint("/ab", "c"), autosave_fingerprint("/a", "bc"));
}

// Stands in for the remote server and records what it was started with. `running` goes up on entry
// and down on exit, so a server that enters while another is still inside gets 1 back from
// fetch_add and sets `overlapped`. The server thread writes while the test reads: the counters are
// atomic, and the port list and password pointer are changed under the mutex.
struct ServerProbe {
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::uint16_t> ports;
    std::mutex mutex;
    std::shared_ptr<RemotePassword> password;

    // The returned function holds `this`, so the probe must outlive the threads that run it.
    RemoteServerRunner runner() {
        return [this](RemoteServerShared parts) {
            if (running.fetch_add(1) != 0) overlapped = true;
            {
                std::lock_guard lock(mutex);
                ports.push_back(parts.port);
                password = parts.password;
            }
            // Raised after the port and password are stored: a test that has seen the count move
            // finds both in place.
            ++started;
            while (!parts.stop.is_cancelled()) std::this_thread::sleep_for(milliseconds(1));
            // Letting go of the port takes a while.
            std::this_thread::sleep_for(milliseconds(30));
            // Lowered after the pause, so a restart that did not wait for the old thread to end
            // would be caught as an overlap.
            --running;
        };
    }
};

TEST(RemoteServer, RestartWaitsForTheOldServerAndRecordsThePort) {
    Harness h;
    ServerProbe probe;
    (*h).settings().update([](auto& s) { s.server_port = 8080; });
    start_initial_remote_server(*h, probe.runner(), std::nullopt);
    while (probe.started.load() < 1) std::this_thread::sleep_for(milliseconds(1));
    (*h).settings().update([](auto& s) { s.server_port = 9090; });
    // The wait above makes sure there is an old server to stop. A restart that came before the
    // first runner had begun could not show whether the two overlap.
    h.run(restart_remote_server(*h));
    while (probe.started.load() < 2) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_FALSE(probe.overlapped) << "two servers ran at once";
    EXPECT_EQ((*h).peek().remote_server_port, 9090);
    (*h).peek().remote.server.stop.cancel();
    (*h).peek().remote.server.thread->wait_for(milliseconds(2000));
}

// With the server disabled neither the first start nor the restart calls the runner, yet the store
// holds a thread that ends without a cancel, so waiting on it needs no special case.
TEST(RemoteServer, DisabledRestartStillHoldsAHandleAndThePort) {
    Harness h;
    test_support::RecordedLog log;
    ServerProbe probe;
    (*h).settings().update([](auto& s) {
        s.server_enabled = false;
        s.server_port = 81;
    });
    start_initial_remote_server(*h, probe.runner(), std::nullopt);
    h.run(restart_remote_server(*h));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "remote server disabled in settings"));
    ASSERT_TRUE((*h).peek().remote.server.thread);
    EXPECT_TRUE((*h).peek().remote.server.thread->wait_for(milliseconds(2000)));
    EXPECT_EQ((*h).peek().remote_server_port, 81);
    EXPECT_EQ(probe.started.load(), 0);
}

TEST(RemoteServer, PasswordChangesReachTheRunningServerAndNeverTheLog) {
    Harness h;
    test_support::RecordedLog log;
    ServerProbe probe;
    (*h).settings().update([](auto& s) { s.remote_password = "first-secret"; });
    start_initial_remote_server(*h, probe.runner(), std::nullopt);
    while (probe.started.load() < 1) std::this_thread::sleep_for(milliseconds(1));
    // The probe keeps the password object it was given at the start. The new value shows up in
    // that same object, so a running server needs no restart to ask for it.
    set_remote_password(*h, "second-secret");
    {
        std::lock_guard lock(probe.mutex);
        EXPECT_EQ(probe.password->get(), "second-secret");
    }
    EXPECT_EQ(h.saved_settings.back().remote_password, "second-secret");
    reset_remote_settings(*h);
    {
        std::lock_guard lock(probe.mutex);
        EXPECT_EQ(probe.password->get(), "") << "the reset goes through the same path";
    }
    const auto& s = (*h).peek().settings;
    EXPECT_TRUE(s.server_enabled);
    EXPECT_EQ(s.server_port, 80);
    EXPECT_TRUE(s.broadcast_discovery);
    EXPECT_FALSE(s.osc_enabled);
    EXPECT_EQ(s.osc_port, 8000);
    EXPECT_TRUE(s.dezuvodo_dir.empty());
    // Both passwords contain "secret", so this one search finds either of them in the log.
    EXPECT_FALSE(log->mentions("secret"));
    (*h).peek().remote.server.stop.cancel();
    (*h).peek().remote.server.thread->wait_for(milliseconds(2000));
}

// An emptied password field opens the running remote to everyone: told at once, and told again
// when a password closes it; a change from one password to another, or while the server is off,
// is not.
TEST(RemoteServer, AnEmptiedPasswordThatOpensTheRemoteIsTold) {
    // No server is started in this test: server_enabled alone decides whether the remote counts as
    // open.
    Harness h;
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
        return texts;
    };
    const std::string opened = "Remote password removed: anyone on the network can now control the desk from a browser";
    const std::string closed = "Remote password set: the web remote asks for it again";
    (*h).settings().update([](auto& s) { s.server_enabled = true; });
    // From the empty password, "first" closes the remote and is told; "second" is silent; "" opens
    // it and is told; the repeated "" changes nothing; "third" closes it and is told. The last
    // emptying comes with the server off, which leaves closed, opened, closed.
    set_remote_password(*h, "first");
    set_remote_password(*h, "second");
    set_remote_password(*h, "");
    set_remote_password(*h, "");
    set_remote_password(*h, "third");
    (*h).settings().update([](auto& s) { s.server_enabled = false; });
    set_remote_password(*h, "");
    EXPECT_EQ(notices(), (std::vector<std::string>{closed, opened, closed}));
}

// A password that could not be read would leave the remote open to anyone: the server stays off,
// in the record that a save writes, until a password is set, which switches it on again. A user
// who switches the server meanwhile decides for themselves.
TEST(RemoteServer, AnUnreadPasswordKeepsTheServerOffUntilOneIsSet) {
    Harness h;
    test_support::RecordedLog log;
    ServerProbe probe;
    // True means that the server was on and is now kept off. This has to come before the start
    // below, which then finds the server disabled and never calls the runner.
    ASSERT_TRUE(keep_remote_off_until_password(*h));
    start_initial_remote_server(*h, probe.runner(), std::nullopt);
    EXPECT_TRUE((*h).peek().remote.server.thread->wait_for(milliseconds(2000)));
    EXPECT_EQ(probe.started.load(), 0);
    EXPECT_FALSE((*h).peek().settings.server_enabled);
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "remote password unreadable"));

    // A password is what ends the keeping off: server_enabled comes back on both in the store and
    // in the saved record. The restart after it then brings up the first server of this test.
    set_remote_password(*h, "new-secret");
    EXPECT_TRUE((*h).peek().settings.server_enabled);
    ASSERT_FALSE(h.saved_settings.empty());
    EXPECT_TRUE(h.saved_settings.back().server_enabled);
    h.run(restart_remote_server(*h));
    // A bounded wait: a server that never comes up fails the check after 10 s instead of hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (probe.started.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(probe.started.load(), 1) << "the server runs once a password is set";
    (*h).peek().remote.server.stop.cancel();
    (*h).peek().remote.server.thread->wait_for(milliseconds(2000));

    Harness other;
    ASSERT_TRUE(keep_remote_off_until_password(*other));
    // The two switches go on and off again, so the setting ends as it began. What has changed is
    // that the user has decided, and a password set afterwards no longer switches the server on.
    toggle_server_enabled(*other);
    toggle_server_enabled(*other);
    set_remote_password(*other, "later");
    EXPECT_FALSE((*other).peek().settings.server_enabled) << "switched off by the user, it stays off";
    (*other).settings().update([](auto& s) { s.server_enabled = false; });
    EXPECT_FALSE(keep_remote_off_until_password(*other)) << "a server that is off needs no keeping off";
}

TEST(RemoteServer, DiscoverySwitchesActAtOnce) {
    Harness h;
    // Discovery is on by default, so one switch turns it off, in the setting and in the shared
    // atomic flag alike.
    toggle_broadcast_discovery(*h);
    EXPECT_FALSE((*h).peek().settings.broadcast_discovery);
    EXPECT_EQ((*h).peek().discovery->enabled.load(), 0);
    request_discovery_restart(*h);
    // The exchange reads the request and clears it in one step, so one request is taken once.
    EXPECT_EQ((*h).peek().discovery->restart_requested.exchange(0), 1);
    // Filled by the callback below, which holds it by reference. The folder has to reach both this
    // service and the saved settings.
    std::filesystem::path handed;
    (*h).services().set_upload_folder = [&](const std::filesystem::path& p) { handed = p; };
    set_dezuvodo_folder(*h, "/uploads");
    EXPECT_EQ(handed, "/uploads");
    EXPECT_EQ(h.saved_settings.back().dezuvodo_dir, "/uploads");
}

}  // namespace
}  // namespace state_test
