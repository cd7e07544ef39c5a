/*
 * Drives a RemoteApp against a scripted host and checks what the page would show afterwards. The
 * first two tests walk a table of cases, each with a fresh host and app, spawn the app's coroutine
 * on a UiExecutor and read the result straight after the spawn. The last test needs no host: it
 * merges snapshots into the app's store and calls observe_snapshot, the step that carries the
 * desk's selection over to the page.
 */
#include "web_remote/remote_app.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/executor.hpp"
#include "support/recording_host.hpp"
#include "web_remote/remote_cue_rows.hpp"

namespace web_remote {
namespace {

using ScriptedHost = test_support::RecordingHost;

RemoteCue cue(std::string id, std::uint64_t length_ms) {
    RemoteCue c;
    c.id = std::move(id);
    c.length_ms = length_ms;
    return c;
}

// The answer to an action decides what the page shows: a notice, the prompt, a console line or nothing.
TEST(RemoteApp, AnActionsAnswerShowsWhatItAsksFor) {
    struct Case {
        remote_protocol::RemoteAction action;
        int status;
        std::string notice;
        bool prompt;
        std::size_t console_lines;
    };
    // A 409 or 503 becomes a notice, 401 opens the prompt, 422 and 0 leave one console line each,
    // and 204 leaves no trace.
    const Case cases[] = {
        {remote_protocol::StopCue{"a", false}, 204, "", false, 0},
        {remote_protocol::StopCue{"a", false}, 409, "not stopped", false, 0},
        {remote_protocol::PlayCue{"a", false}, 503, "desk busy", false, 0},
        {remote_protocol::StopAll{}, 401, "", true, 0},
        {remote_protocol::PlayCue{"a", true}, 422, "", false, 1},
        {remote_protocol::StopAll{}, 0, "", false, 1},
    };
    runtime::UiExecutor executor;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        ScriptedHost host;
        host.status = c.status;
        RemoteApp app;
        app.host = &host;
        // -1 is no status in the table, so a coroutine that did not finish cannot pass for the
        // case answered with 0.
        int answered = -1;
        (void)executor.spawn_now([](RemoteApp& a, remote_protocol::RemoteAction action, int& out) -> runtime::Task<void> {
            // The lambda takes its values as parameters because those live in the coroutine's
            // frame; captures would go with the temporary closure at the end of the statement.
            out = co_await a.act(std::move(action));
        }(app, c.action, answered));
        EXPECT_EQ(answered, c.status);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent.front(), c.action);
        EXPECT_EQ(app.notice.peek(), c.notice);
        EXPECT_EQ(app.password_prompt.peek(), c.prompt);
        EXPECT_EQ(host.console.size(), c.console_lines);
    }
}

// Opening the page logs in with what the browser kept (nothing: an empty password), so a locked
// desk asks at once rather than at the user's first GO.
TEST(RemoteApp, OpeningThePageAsksForAPasswordOnlyWhenTheDeskRefuses) {
    struct Case {
        std::optional<std::string> kept;
        int status;
        bool prompt;
        bool notice;
    };
    const Case cases[] = {
        {std::nullopt, 204, false, false},
        {std::nullopt, 401, true, false},
        {"sesam", 204, false, false},
        {"old", 401, true, false},
        {"old", 429, false, true},
    };
    runtime::UiExecutor executor;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        ScriptedHost host;
        // Without a kept password the key stays absent, so the lookup itself comes back empty.
        if (c.kept) host.storage[std::string(password_storage_key)] = *c.kept;
        host.login_answers = {c.status};
        RemoteApp app;
        app.host = &host;
        (void)executor.spawn_now(app.check_password());
        // One element is expected, so a second login attempt would fail here too.
        EXPECT_EQ(host.logins, std::vector<std::string>{c.kept.value_or("")});
        EXPECT_EQ(app.password_prompt.peek(), c.prompt);
        EXPECT_EQ(!app.notice.peek().empty(), c.notice);
    }
}

// The page's choice holds until the desk's selection moves; a cue that is not playing shows the
// length the snapshot gives.
TEST(RemoteApp, SelectionFollowsTheDeskOnlyWhenTheDeskMoves) {
    RemoteApp app;
    RemoteSnapshot s;
    s.cues = {cue("a", 1'000), cue("b", 2'000), cue("c", 3'000)};
    s.selected_cue = 0;
    merge_snapshot(app.snapshot, s);
    app.observe_snapshot();
    EXPECT_EQ(app.selected.peek(), std::optional<std::string>("a"));
    app.select("c");
    app.observe_snapshot();
    EXPECT_EQ(app.selected.peek(), std::optional<std::string>("c"));
    // The desk moves from index 0 to 1, which overrides the page's own "c".
    s.selected_cue = 1;
    merge_snapshot(app.snapshot, s);
    app.observe_snapshot();
    EXPECT_EQ(app.selected.peek(), std::optional<std::string>("b"));

    SnapshotRowPlayback playback(app.snapshot, [] { return std::int64_t{0}; });
    // An idle cue has a live length of zero in SnapshotRowPlayback, so the 3 s must come from the
    // cue's own length_ms.
    const auto view = RemoteCueRows::playback_view(s.cues[2], playback);
    EXPECT_FALSE(view.active);
    EXPECT_EQ(view.length, core::Duration::from_millis(3'000));
    EXPECT_EQ(view.length_text, "00:00:03");
}

}  // namespace
}  // namespace web_remote
